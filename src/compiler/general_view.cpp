// The compiler's reading of ParGen.xml: see general_view.h.
#include "common/utf8_path.h"
#include "compiler/general_view.h"

#include "common/error.h"
#include "common/gateway_interface.h"

namespace gatecraft::compiler {

// Copies the two values the parameters object derives itself, then caches every element in
// kGeneralElements order, so entries_[i] always belongs to kGeneralElements[i] and a
// GeneralElement's index selects it directly.
GeneralView::GeneralView(std::filesystem::path file, bool exists, const GeneralParameters& params)
    : file_(std::move(file)),
      exists_(exists),
      profile_(params.profile()),
      device_variant_(params.device_variant()) {
    // Each value once, as text and as number, so the image writers look it up by position.
    for (size_t i = 0; i < kGeneralElements.size(); ++i) {
        Entry& e = entries_[i];
        e.text = params.value(kGeneralElements[i]);
        // number stays empty when the text is not an integer; required() and int_or() each decide
        // what that means.
        e.number = parse_int_fast(e.text.c_str());
        // present tells an element absent from the file apart from one whose text is not a number,
        // which lets required() word its two errors differently.
        e.present = params.has(kGeneralElements[i]);
    }
}

GeneralView GeneralView::parse(std::optional<std::string_view> xml, const std::filesystem::path& file, int profile) {
    // Without the file the view sits on the profile's default parameters, but exists() is false,
    // so the image writers leave out the general-parameter tail.
    if (!xml) return GeneralView(file, false, default_general_parameters(profile));
    return GeneralView(file, true, parse_general_parameters(*xml, file, profile));
}

int32_t GeneralView::required(GeneralElement element) const {
    const Entry& e = entries_[element.index];
    // A present, numeric element is the only case that returns; both other cases throw an error
    // that names the file and the element.
    if (e.present && e.number) return *e.number;
    const std::string name(kGeneralElements[element.index]);
    if (!e.present) throw Error(utf8_from_path(file_) + ": element \"" + name + "\" is missing");
    throw Error(utf8_from_path(file_) + ": element \"" + name + "\" holds \"" + e.text + "\", which is not a number");
}

int32_t GeneralView::int_or(GeneralElement element, int32_t fallback) const {
    // A missing element does not fall back here: its cached text is the default from the
    // parameters table, and only a non-numeric text yields `fallback`.
    return entries_[element.index].number.value_or(fallback);
}

// Only the exact text "1" is true; "01", " 1" or "true" read as false.
bool GeneralView::flag(GeneralElement element) const { return entries_[element.index].text == "1"; }

std::string_view GeneralView::text(GeneralElement element) const { return entries_[element.index].text; }

// read_octets adds 0 to 3 to the index of the first octet, so the four elements of each address
// must stand one after another in kGeneralElements; reordering that list stops the build here.
static_assert(kGeneralIndex.find("IP_4") == kGeneralIndex.find("IP_1") + 3 &&
                  kGeneralIndex.find("SM_4") == kGeneralIndex.find("SM_1") + 3 &&
                  kGeneralIndex.find("GA_4") == kGeneralIndex.find("GA_1") + 3,
              "the octets of an address follow one another");

Octets read_octets(const GeneralView& general, GeneralElement first) {
    Octets o{};
    for (size_t i = 0; i < 4; ++i) o.b[i] = static_cast<uint8_t>(general.required(GeneralElement(first.index + i)));
    return o;
}

uint32_t c_field_options(const GeneralView& g) {
    // Any text other than exactly "0", including an empty or non-numeric one, selects the set
    // frame count bit.
    uint32_t c_field = g.text("Use_Fix_C_Field_Value") == "0" ? gateway::kReqUd2FcbClear : gateway::kReqUd2FcbSet;
    if (g.flag("Enable_Use_Fix_C_Field")) c_field |= gateway::kUseFixedCField;
    return c_field;
}

uint32_t connection_timeout_ms(const GeneralView& g) {
    // The product is formed in 64 bits and then cut to 32: 2 minutes gives 120000, and 100000
    // minutes gives 6000000000, stored as 1705032704, which minutes_of_timeout in image_reader.cpp
    // turns back into 100000.
    return static_cast<uint32_t>(int64_t{g.int_or("TCP_Conn_TimeOut", 2)} * 60000);
}

TailSettings read_tail_settings(const GeneralView& g, std::optional<uint16_t> fixed_port,
                                bool polling_configurable) {
    TailSettings s;
    s.ip = read_octets(g, "IP_1");
    s.mask = read_octets(g, "SM_1");
    s.gateway = read_octets(g, "GA_1");
    s.gat_enable = g.required("Gat_Enable");
    // With a fixed port the TCP_Port element is never read, so it may be missing or non-numeric
    // without an error.
    s.tcp_port = fixed_port ? *fixed_port : g.required("TCP_Port");
    s.meter_baud = g.required("Meter_Baud");
    s.meter_par = g.required("Meter_Par");
    s.meter_req_type = polling_configurable ? g.required("Meter_Req_Type") : 0;
    s.meter_req_delay = g.required("Meter_Req_Delay");
    s.node_state = g.int_or("Node_State", 255);
    return s;
}

// Appends exactly 20 bytes at the image's current end; the offsets on the right are relative to
// the tail's start and are the ones read_tail_settings in image_reader.cpp reads back.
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
