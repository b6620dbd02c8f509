// The compiler's reading of ParGen.xml: see general_view.h.
#include "compiler/general_view.h"

#include "common/error.h"
#include "common/gateway_interface.h"
#include "common/int_text.h"

namespace gatecraft::compiler {

GeneralView::GeneralView(std::filesystem::path file, bool exists, GeneralParameters params)
    : file_(std::move(file)), exists_(exists), params_(std::move(params)) {}

GeneralView GeneralView::load(const std::filesystem::path& file, int profile) {
    std::error_code ec;
    const bool exists = std::filesystem::exists(file, ec);
    return GeneralView(file, exists, load_general_parameters(file, profile));
}

int32_t GeneralView::required(std::string_view element) const {
    const std::string t = params_.value(element);
    auto v = parse_int(t);
    if (!v) {
        throw Error(file_.string() + ": element \"" + std::string(element) + "\" holds \"" + t +
                    "\", which is not a number");
    }
    return *v;
}

int32_t GeneralView::int_or(std::string_view element, int32_t fallback) const {
    return gatecraft::int_or(params_.value(element), fallback);
}

bool GeneralView::flag(std::string_view element) const { return params_.value(element) == "1"; }

std::string GeneralView::text(std::string_view element) const { return params_.value(element); }

Octets read_octets(const GeneralView& general, std::string_view prefix) {
    Octets o{};
    for (int i = 0; i < 4; ++i) {
        o.b[i] = static_cast<uint8_t>(general.required(std::string(prefix) + "_" + std::to_string(i + 1)));
    }
    return o;
}

uint32_t c_field_options(const GeneralView& g) {
    uint32_t c_field = g.text("Use_Fix_C_Field_Value") == "0" ? gateway::kReqUd2FcbClear : gateway::kReqUd2FcbSet;
    if (g.flag("Enable_Use_Fix_C_Field")) c_field |= gateway::kUseFixedCField;
    return c_field;
}

uint32_t connection_timeout_ms(const GeneralView& g) {
    return static_cast<uint32_t>(int64_t{g.int_or("TCP_Conn_TimeOut", 2)} * 60000);
}

TailSettings read_tail_settings(const GeneralView& g, std::optional<uint16_t> fixed_port,
                                bool polling_configurable) {
    TailSettings s;
    s.ip = read_octets(g, "IP");
    s.mask = read_octets(g, "SM");
    s.gateway = read_octets(g, "GA");
    s.gat_enable = g.required("Gat_Enable");
    s.tcp_port = fixed_port ? *fixed_port : g.required("TCP_Port");
    s.meter_baud = g.required("Meter_Baud");
    s.meter_par = g.required("Meter_Par");
    s.meter_req_type = polling_configurable ? g.required("Meter_Req_Type") : 0;
    s.meter_req_delay = g.required("Meter_Req_Delay");
    s.node_state = g.int_or("Node_State", 255);
    return s;
}

void put_tail_settings(ImageBuffer& img, const TailSettings& s) {
    for (uint8_t b : s.ip.b) img.put_u8(b);       // 0
    for (uint8_t b : s.mask.b) img.put_u8(b);     // 4
    for (uint8_t b : s.gateway.b) img.put_u8(b);  // 8
    img.put_u8(s.gat_enable);                     // 12
    img.put_u16le(s.tcp_port);                    // 13
    img.put_u8(s.meter_baud);                     // 15
    img.put_u8(s.meter_par);                      // 16
    img.put_u8(s.meter_req_type);                 // 17
    img.put_u16le(s.meter_req_delay);             // 18
}

}  // namespace gatecraft::compiler
