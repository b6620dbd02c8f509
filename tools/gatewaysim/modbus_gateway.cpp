// The Modbus side of the simulated gateway: see modbus_gateway.h and README.md.
#include "modbus_gateway.h"

#include <cmath>

#include "common/gateway_interface.h"
#include "live/register_values.h"
#include "scan/record_decoder.h"
#include "scan/vif_tables.h"
#include "scan/wired_frame.h"

namespace gatecraft::sim {
namespace {

uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

// Bytes the loader did not fill with the image: erased flash (FF) or the
// zeros that pad the image's last block.
bool blank(const std::vector<uint8_t>& b, size_t from, size_t count) {
    bool all_ff = true, all_zero = true;
    for (size_t i = from; i < from + count && i < b.size(); ++i) {
        all_ff = all_ff && b[i] == 0xFF;
        all_zero = all_zero && b[i] == 0;
    }
    return all_ff || all_zero;
}

// The access number of a long frame: 68 L L 68 C A CI, identification (4),
// manufacturer (2), version, medium, then the access number.
constexpr size_t kAccessNumberOffset = 15;

// The records of a meter as one read gives them: its frames in turn while
// they announce more, at most `frames` of them (the node's Cut_After).
std::vector<scan::TVariable_MBus> read_meter(const VirtualMeter& meter, int frames) {
    std::vector<scan::TSlave_MBus> slaves;
    size_t index = 0;
    for (int n = 0; n < std::max(frames, 1) && index < meter.frames.size(); ++n) {
        scan::decode_wired_answer(meter.frames[index], slaves, slaves.empty() ? std::nullopt : std::optional<size_t>(0));
        if (!meter.announces_more[index]) break;
        index = meter.next_frame(index);
        if (index == 0) break;
    }
    return slaves.empty() ? std::vector<scan::TVariable_MBus>{} : slaves[0].List_Var;
}

// The record a variable is mapped onto: by position, or the first record of
// the same type, function, storage number, tariff, subunit and VIFE (and
// plain-text unit for a VIF in ASCII).
const scan::TVariable_MBus* select_record(const compiler::NodeRecord& node, const compiler::VariableRecord& v,
                                          const std::vector<scan::TVariable_MBus>& records) {
    if (node.Var_Type == 1) {
        const size_t at = v.Position;
        return at >= 1 && at <= records.size() ? &records[at - 1] : nullptr;
    }
    for (const scan::TVariable_MBus& r : records) {
        if (r.type_data != v.Type_Of_Data || r.function_fild != v.Function_Field) continue;
        if (static_cast<uint32_t>(r.storage_number) != v.Storage_Num || r.tarif != v.Tarif) continue;
        if (r.device != v.Unita || r.Type_Data_Vife != v.VIFE) continue;
        if (v.Type_Of_Data == compiler::kTypeVifAscii && r.VIF_ASCII != v.VIF_ASCII) continue;
        return &r;
    }
    return nullptr;
}

std::vector<uint8_t> data_bytes(const scan::TVariable_MBus& r) {
    return scan::parse_hex_bytes(r.totdati).value_or(std::vector<uint8_t>{});
}

// The decimal exponent of the record's VIF and VIFEs.
int exponent_of(const scan::TVariable_MBus& r) {
    std::string vifes;
    for (char c : r.VIFE) {
        if (c != '$') vifes += c;
    }
    const auto bytes = scan::parse_hex_bytes(vifes).value_or(std::vector<uint8_t>{});
    scan::Description d;
    scan::describe(r.VIF, bytes, r.dimension, d);
    return d.exponent;
}

// Year, month, day, hour, minute, second of a type F (4 bytes) or type G (2 bytes) date.
std::vector<uint16_t> time_point_fields(const std::vector<uint8_t>& b, size_t count) {
    std::vector<uint16_t> f(count, 0);
    if (b.size() == 4) {
        f[0] = static_cast<uint16_t>(2000 + (((b[2] & 0xE0) >> 5) | ((b[3] & 0xF0) >> 1)));
        f[1] = b[3] & 0x0F;
        f[2] = b[2] & 0x1F;
        f[3] = b[1] & 0x1F;
        f[4] = b[0] & 0x3F;
    } else if (b.size() == 2) {
        f[0] = static_cast<uint16_t>(2000 + (((b[0] & 0xE0) >> 5) | ((b[1] & 0xF0) >> 1)));
        f[1] = b[1] & 0x0F;
        f[2] = b[0] & 0x1F;
    }
    return f;
}

}  // namespace

std::optional<compiler::ImageContent> read_flashed_bank(const std::vector<uint8_t>& region, int profile) {
    if (region.size() < 12 || blank(region, 0, 12)) return std::nullopt;
    // Extended layout: the device parameter block, 0x40, then the table header.
    size_t header = 0;
    size_t tail_size = 24;
    if (region.size() > gateway::kParameterBlockSize + 12 && region[gateway::kParameterBlockSize] == gateway::kTableHeaderMark) {
        header = gateway::kParameterBlockSize + 1;
    }
    if (profile != 1 && profile != 1001) tail_size = 13;
    const uint32_t tail = u32_at(region, header + 8);
    size_t length = tail;
    if (tail <= region.size() && !blank(region, tail, tail_size)) length = tail + tail_size;
    if (length > region.size()) length = region.size();
    const std::vector<uint8_t> image(region.begin(), region.begin() + static_cast<std::ptrdiff_t>(length));
    return compiler::read_images({{std::string(gateway::kImageBank), image}}, profile);
}

ModbusGateway::ModbusGateway(compiler::ImageContent configuration, std::vector<VirtualMeter> meters)
    : config_(std::move(configuration)), meters_(std::move(meters)) {
    for (const auto& [element, value] : config_.general) {
        if (element == "Node_State") not_present_ = std::stoi(value) & 0xFF;
        if (element == "MBus_Convert_Float_Option_Words_Order") word_order_ = std::stoi(value);
    }
    // Until the first round every meter counts as not present.
    for (const auto* list : {&config_.wired, &config_.wireless}) {
        for (const compiler::NodeRecord& n : *list) {
            if (n.Node_State) publish(n.Node_State, {static_cast<uint16_t>(not_present_)});
        }
    }
}

void ModbusGateway::publish(uint16_t first, const std::vector<uint16_t>& words) {
    for (size_t i = 0; i < words.size(); ++i) registers_[static_cast<uint16_t>(first + i)] = words[i];
}

void ModbusGateway::poll_meters() {
    for (const compiler::NodeRecord& n : config_.wired) poll_node(n);
    // Wireless meters are heard over the radio, which this gateway does not simulate.
    for (const compiler::NodeRecord& n : config_.wireless) {
        if (n.Node_State) publish(n.Node_State, {static_cast<uint16_t>(not_present_)});
    }
}

void ModbusGateway::poll_node(const compiler::NodeRecord& n) {
    const VirtualMeter* meter = nullptr;
    for (const VirtualMeter& m : meters_) {
        const bool same = n.ID_Type == 0 ? m.primary_address == (n.ID & 0xFF)
                                         : m.identification_bcd == compiler::identifier_field(n);
        if (same) meter = &m;
    }
    const std::vector<scan::TVariable_MBus> records =
        meter ? read_meter(*meter, n.Cut_After) : std::vector<scan::TVariable_MBus>{};
    if (!meter || records.empty()) {
        // The meter did not answer: its values stay as they were.
        if (n.Node_State) publish(n.Node_State, {static_cast<uint16_t>(not_present_)});
        return;
    }
    if (n.Node_State) publish(n.Node_State, {0});
    if (n.Ident_Num) {
        publish(n.Ident_Num, live::encode_identification(meter->identification_bcd, n.BCDtoINT_IN != 0, n.Swap_IN != 0));
    }
    if (n.Access_Number && meter->frames[0].size() > kAccessNumberOffset) {
        publish(n.Access_Number, {meter->frames[0][kAccessNumberOffset]});
    }
    for (const compiler::VariableRecord& v : n.Vars) {
        const scan::TVariable_MBus* r = select_record(n, v, records);
        if (!r) continue;
        const std::vector<uint8_t> data = data_bytes(*r);
        const int exponent = exponent_of(*r);
        const long double raw = scan::raw_value(r->dimension, data, r->dimension == 13 ? r->nbyte : -1);
        const uint16_t first = v.first_register();
        if (v.split_time_point) {
            publish(first, time_point_fields(data, v.registers));
        } else if (v.Options & compiler::kOptConvFloat) {
            publish(first, live::encode_float(static_cast<float>(r->scaled_value), word_order_));
        } else if (v.Dimension == compiler::kDimVariableLength) {
            publish(first, live::encode_bytes(data, v.registers));
        } else {
            publish(first, live::encode_integer(static_cast<int64_t>(std::llround(raw)), v.registers));
        }
        if (v.published_scale()) publish(v.published_scale(), {static_cast<uint16_t>(static_cast<int16_t>(exponent))});
    }
}

}  // namespace gatecraft::sim
