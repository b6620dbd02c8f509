// The general block and network image of the newer device generations.
//
//   bank1.bin        general block (2048 bytes, checksum in the last 4)
//                    wireless meter table (32 entries of 32 bytes)
//   bank2.bin        from S: 0x40, five addresses (wired node table, wired
//                    register map, tail, wireless node table, wireless
//                    register map), node records (31 bytes, wired then
//                    wireless), variable records (31 bytes), plain-text VIF
//                    area, register maps (14 bytes), tail (31 bytes)
//   bank1_ESP32.bin  general block only
//   bank2_ESP32.bin  the wireless meter table, then bank2 from S = 1024 with
//                    every address a device address (base 0x310000)
#include <algorithm>

#include "common/gateway_interface.h"
#include "common/profile.h"
#include "compiler/bank_images.h"
#include "compiler/compiler_tables.h"
#include "compiler/image_buffer.h"
#include "compiler/network_tables.h"

namespace gatecraft::compiler {
namespace {

// Models serving Modbus TCP configure its port and connection time-out.
bool configurable_tcp(int profile) { return capabilities(profile).modbus == ModbusSide::Tcp; }
// The other models of the newer generation describe their Modbus serial
// slave port in the general block.
bool serial_slave(int profile) { return capabilities(profile).modbus == ModbusSide::Serial; }

uint8_t parity_code(int32_t index) {
    switch (index) {
        case 1: return 2;  // even
        case 2: return 1;  // odd
        default: return 0;  // none
    }
}

// The general record's defaults; the constant fields are fixed by the firmware.
std::vector<uint8_t> default_general_record() {
    std::vector<uint8_t> bytes(gateway::kParameterBlockSize, 0);
    FieldWriter r(bytes);
    const uint8_t ip[4] = {192, 168, 0, 5};
    const uint8_t mask[4] = {255, 255, 255, 0};
    const uint8_t second_ip[4] = {192, 168, 0, 10};
    r.u32(0, 250000);
    r.u32(4, 250000);
    r.u32(8, 9600);
    r.bytes4(40, ip);
    r.bytes4(44, mask);
    r.u32(48, 0xFFFFFFFF);
    r.u16(52, 10000);
    r.u8(59, 1);
    r.u32(60, 9600);
    r.bytes4(72, second_ip);
    r.u8(526, 1);
    r.u8(529, 1);
    r.u8(532, 8);
    r.u8(535, 8);
    r.u8(570, 0xBF);
    r.u8(590, 1);
    r.u32(596, 0x68800);
    r.u32(600, 120000);
    return bytes;
}

std::optional<uint16_t> fixed_port(int profile) {
    if (configurable_tcp(profile)) return std::nullopt;
    return gateway::kFixedModbusTcpPort;
}

void set_general_parameters(std::vector<uint8_t>& bytes, const GeneralView& g, int profile) {
    const TailSettings t = read_tail_settings(g, fixed_port(profile), capabilities(profile).polling_in_image);
    FieldWriter r(bytes);
    if (serial_slave(profile)) r.u32(20, static_cast<uint8_t>(g.int_or("Mod_Id", 1)));
    Octets gw = t.gateway;
    if (t.gat_enable == 0) gw = Octets{{0xFF, 0xFF, 0xFF, 0xFF}};
    r.bytes4(40, t.ip.b);
    r.bytes4(44, t.mask.b);
    r.bytes4(48, gw.b);
    r.u16(54, t.tcp_port);
    r.u16(56, t.tcp_port);
    r.u8(59, capabilities(profile).port_mode_code);
    if (serial_slave(profile)) r.u32(496, modbus_baud_rate(g.int_or("Mod_Baud", -1)));
    r.u32(504, 19200);
    r.u32(508, mbus_baud_rate(t.meter_baud));
    if (serial_slave(profile)) r.u8(520, parity_code(g.int_or("Mod_Par", 0)));
    r.u8(522, 0);
    r.u8(523, parity_code(t.meter_par));
    if (serial_slave(profile)) {
        const int32_t stop = g.int_or("Mod_StopBit", 0) + 1;
        r.u8(526, stop >= 1 && stop <= 2 ? stop : 1);
    }
    r.u8(528, 1);
    r.u8(534, 8);
    r.u8(568, wmbus_mode_code(g.int_or("wMBus_Mode", -1)));
    r.u8(582, g.int_or("wMBus_Radio_Channel", 0));
    r.u8(584, 3);
    r.u8(585, 5);
    r.u8(586, 5);
    r.u8(594, g.flag("Reset_24H") ? 1 : 0);
    r.u32(600, configurable_tcp(profile)
                   ? connection_timeout_ms(g)
                   : 120000);
    r.u32(728, c_field_options(g));
    if (capabilities(profile).exception_until_first_read_in_image) {
        r.u8(736, t.meter_req_type == 0 && g.flag("Reply_Exception_Until_First_Read") ? 1 : 0);
    }
    r.u8(739, g.int_or("MBus_Convert_Float_Option_Words_Order", 0));
    r.u32(872, static_cast<uint32_t>(g.int_or("Meter_Extention_TimeOut", 0)));
    if (capabilities(profile).ethernet_connection) r.u16(878, g.flag("Eth_Conn_DHCP_Cable") ? 1 : 0);
    r.bytes4(1628, t.ip.b);
    r.bytes4(1632, t.mask.b);
    r.bytes4(1636, gw.b);
}

std::vector<uint8_t> wireless_meter_table(const std::vector<NodeRecord>& wireless) {
    std::vector<uint8_t> bytes(gateway::kWirelessMeterTableSize, 0);
    FieldWriter w(bytes);
    for (size_t i = 0; i < wireless.size(); ++i) {
        const NodeRecord& n = wireless[i];
        const size_t at = i * gateway::kWirelessMeterEntrySize;
        w.u16(at + 0, n.wmbus_man_id);
        w.u32(at + 2, n.ID);
        w.u8(at + 6, n.wmbus_version);
        w.u8(at + 7, n.wmbus_device_type);
        for (int k = 0; k < 16; ++k) w.u8(at + 8 + k, n.wmbus_key[k]);
        w.u8(at + 24, n.wmbus_en_key);
        // 25..31 stay 0
    }
    return bytes;
}

void write_tail(ImageBuffer& img, const GeneralView& g, int profile, const std::vector<NodeRecord>& wired,
                const std::vector<NodeRecord>& wireless) {
    const TailSettings s = read_tail_settings(g, fixed_port(profile), capabilities(profile).polling_in_image);
    const size_t start = img.size();
    put_tail_settings(img, s);                                       // 0..19
    img.put_u8(static_cast<uint32_t>(wired.size()));                 // 20
    img.put_u16le(static_cast<uint32_t>(variable_count(wired)));     // 21
    img.put_u8(s.node_state);                                        // 23
    img.put_u8(static_cast<uint32_t>(wireless.size()));              // 24
    img.put_u16le(static_cast<uint32_t>(variable_count(wireless)));  // 25
    img.put_u32le(static_cast<uint32_t>(s.meter_req_delay));         // 27
    img.expect_size(start + 31, "the general tail");
}

struct Bank2 {
    std::vector<uint8_t> bytes;
    Sections sections;
    size_t tail = 0;
};

// The five table addresses after the 0x40 mark.
constexpr size_t kBank2HeaderAddresses = 5;

// bank2 from offset 0, every address its file offset.
Bank2 build_bank2(const CompileInput& in, std::vector<NodeRecord>& wired, std::vector<NodeRecord>& wireless) {
    ImageBuffer img{std::string(gateway::kImageBank2)};
    img.put_u8(gateway::kTableHeaderMark);
    for (size_t i = 0; i < kBank2HeaderAddresses; ++i) img.put_u32le(0);  // below
    Bank2 out;
    out.sections = write_network_tables(img, wired, wireless, NetworkRules::General, 0);
    out.tail = img.size();
    if (in.general.exists()) write_tail(img, in.general, in.profile, wired, wireless);
    const Sections& s = out.sections;
    img.patch_u32le(1, static_cast<uint32_t>(s.node_table));
    img.patch_u32le(5, static_cast<uint32_t>(s.register_map));
    img.patch_u32le(9, static_cast<uint32_t>(out.tail));
    img.patch_u32le(13, static_cast<uint32_t>(s.wireless_node_table));
    img.patch_u32le(17, static_cast<uint32_t>(s.wireless_register_map));
    out.bytes = std::move(img).take();
    return out;
}

// bank2 laid out from offset `start` with every address `base` + file offset:
// the same bytes moved up by `start`, with each stored address (the header's,
// each node's Add, each variable's Address_VIF_ASCII) moved by base + start.
// Data-area offsets, counts and the register map do not change. The bytes
// before `start` are left zero for the caller.
std::vector<uint8_t> relocate_bank2(const Bank2& bank2, size_t nodes, size_t variables, uint32_t base,
                                    size_t start, std::string_view name) {
    ImageBuffer img{std::string(name)};
    img.reserve(start + bank2.bytes.size());
    img.put_zeros(start);
    img.put_bytes(bank2.bytes.data(), bank2.bytes.size());
    const uint32_t delta = base + static_cast<uint32_t>(start);
    std::vector<uint8_t> bytes = std::move(img).take();
    auto move_address = [&](size_t offset) {
        uint8_t* p = bytes.data() + start + offset;
        const uint32_t a = (p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24) + delta;
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(a >> (8 * i));
    };
    for (size_t i = 0; i < kBank2HeaderAddresses; ++i) move_address(1 + 4 * i);
    const size_t node_size = node_record_size(NetworkRules::General);
    const size_t variable_size = variable_record_size(NetworkRules::General);
    for (size_t i = 0; i < nodes; ++i) move_address(bank2.sections.node_table + i * node_size + 7);  // Add
    for (size_t i = 0; i < variables; ++i) {
        move_address(bank2.sections.variable_table + i * variable_size + 23);  // Address_VIF_ASCII
    }
    return bytes;
}

}  // namespace

NetworkRead read_general_network(const CompileInput& in) {
    ReadOptions options{NetworkRules::General, in.profile, true};
    // The older models always have their wired M-Bus; the wireless ones say so.
    if (capabilities(in.profile).wired_meters_optional) {
        options.wired_present = in.general.int_or("Sel_Dev_MBus_Present", 0) == 1;
    }
    return read_network(in.mbus, in.mbus_file, options);
}

GeneralImages build_general_images(const CompileInput& in, bool with_esp32, NetworkRead net) {
    GeneralImages out;
    out.bank2.rules = NetworkRules::General;
    Bank2 bank2 = build_bank2(in, net.wired, net.wireless);

    std::vector<uint8_t> record = default_general_record();
    if (in.general.exists()) set_general_parameters(record, in.general, in.profile);
    FieldWriter(record).u8(564, static_cast<uint32_t>(net.wireless.size()));
    const std::vector<uint8_t> meters = wireless_meter_table(net.wireless);

    out.bank1.reserve(record.size() + meters.size());
    out.bank1 = record;
    seal_parameter_block(out.bank1);
    out.bank1.insert(out.bank1.end(), meters.begin(), meters.end());

    if (with_esp32) {
        std::vector<uint8_t> esp32_block = std::move(record);
        FieldWriter(esp32_block).u32(1396, gateway::kEsp32NetworkTablesAddress);
        seal_parameter_block(esp32_block);
        out.bank1_esp32 = std::move(esp32_block);
        out.bank2_esp32 = relocate_bank2(bank2, net.wired.size() + net.wireless.size(),
                                         variable_count(net.wired) + variable_count(net.wireless),
                                         gateway::kEsp32Bank2Base, gateway::kEsp32NetworkTablesOffset,
                                         gateway::kImageBank2Esp32);
        std::copy(meters.begin(), meters.end(), out.bank2_esp32.begin());
    }
    out.bank2.bytes = std::move(bank2.bytes);
    out.bank2.wired = std::move(net.wired);
    out.bank2.wireless = std::move(net.wireless);
    return out;
}

}  // namespace gatecraft::compiler
