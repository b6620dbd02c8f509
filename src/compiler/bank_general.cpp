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

// ---- The general block ------------------------------------------------------
// 2048 bytes, little-endian, the checksum in the last four. The offsets of its
// fields, in offset order; widths in the comments.
constexpr size_t kModbusSlaveId = 20;  // u32, the address's low 8 bits
constexpr size_t kIpAddress = 40;      // 4 octets
constexpr size_t kSubnetMask = 44;     // 4 octets
constexpr size_t kGatewayAddress = 48; // 4 octets, FF FF FF FF when unused
constexpr size_t kTcpPort = 54;        // u16
constexpr size_t kTcpPortAgain = 56;   // u16, the same port
constexpr size_t kPortMode = 59;       // u8, from the model table
// The serial lines' settings are four parallel arrays indexed by line:
// line 0 the Modbus slave, line 2 a fixed 19200 8N1 line, line 3 the M-Bus master.
constexpr size_t kLineBaud = 496;      // u32 per line
constexpr size_t kLineParity = 520;    // u8 per line
constexpr size_t kLineStopBits = 526;  // u8 per line
constexpr size_t kLineDataBits = 532;  // u8 per line
constexpr size_t kModbusLine = 0;
constexpr size_t kFixedLine = 2;
constexpr size_t kMBusLine = 3;
constexpr size_t kWirelessMeterCount = 564;  // u8
constexpr size_t kWirelessMode = 568;        // u8
constexpr size_t kRadioChannel = 582;        // u8
constexpr size_t kRadioSettings = 584;       // 3 x u8, fixed 3, 5, 5
constexpr size_t kReset24h = 594;            // u8
constexpr size_t kConnectionTimeout = 600;   // u32, milliseconds
constexpr size_t kCFieldOptions = 728;       // u32
constexpr size_t kExceptionUntilFirstRead = 736;  // u8
constexpr size_t kFloatWordOrder = 739;      // u8
constexpr size_t kExtensionTimeout = 872;    // u32
constexpr size_t kDhcpByCable = 878;         // u16
constexpr size_t kNetworkTablesAddress = 1396;  // u32, the ESP32 build only
constexpr size_t kAddressCopy = 1628;        // IP, subnet mask, gateway again (12 octets)

constexpr uint32_t octets(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return a | b << 8 | c << 16 | uint32_t{d} << 24;  // written little-endian: a first
}

struct Preset {
    size_t offset;
    int width;  // 1, 2 or 4 bytes
    uint32_t value;
};

// The record before the configuration: zero except these, in offset order.
// The unnamed fields are constants the firmware expects.
constexpr Preset kDefaults[] = {
    {0, 4, 250000},
    {4, 4, 250000},
    {8, 4, 9600},
    {kIpAddress, 4, octets(192, 168, 0, 5)},
    {kSubnetMask, 4, octets(255, 255, 255, 0)},
    {kGatewayAddress, 4, 0xFFFFFFFF},
    {52, 2, 10000},
    {kPortMode, 1, 1},
    {60, 4, 9600},
    {72, 4, octets(192, 168, 0, 10)},
    {kLineStopBits + kModbusLine, 1, 1},
    {kLineStopBits + kMBusLine, 1, 1},
    {kLineDataBits + kModbusLine, 1, 8},
    {kLineDataBits + kMBusLine, 1, 8},
    {570, 1, 0xBF},
    {590, 1, 1},
    {596, 4, 0x68800},
    {kConnectionTimeout, 4, 120000},
};
static_assert(std::is_sorted(std::begin(kDefaults), std::end(kDefaults),
                             [](const Preset& a, const Preset& b) { return a.offset < b.offset; }));
static_assert(kAddressCopy + 12 <= gateway::kParameterBlockChecksumOffset, "the fields stay before the checksum");

void put(FieldWriter& r, const Preset& p) {
    switch (p.width) {
        case 1: r.u8(p.offset, p.value); break;
        case 2: r.u16(p.offset, p.value); break;
        default: r.u32(p.offset, p.value); break;
    }
}

std::vector<uint8_t> default_general_record() {
    std::vector<uint8_t> bytes(gateway::kParameterBlockSize, 0);
    FieldWriter r(bytes);
    for (const Preset& p : kDefaults) put(r, p);
    return bytes;
}

std::optional<uint16_t> fixed_port(int profile) {
    if (configurable_tcp(profile)) return std::nullopt;
    return gateway::kFixedModbusTcpPort;
}

// The fields the configuration sets, in offset order.
void set_general_parameters(std::vector<uint8_t>& bytes, const GeneralView& g, int profile) {
    const ModelCapabilities& caps = capabilities(profile);
    const TailSettings t = read_tail_settings(g, fixed_port(profile), caps.polling_in_image);
    const bool slave = serial_slave(profile);
    Octets gw = t.gateway;
    if (t.gat_enable == 0) gw = Octets{{0xFF, 0xFF, 0xFF, 0xFF}};
    FieldWriter r(bytes);
    if (slave) r.u32(kModbusSlaveId, static_cast<uint8_t>(g.int_or("Mod_Id", 1)));
    r.bytes4(kIpAddress, t.ip.b);
    r.bytes4(kSubnetMask, t.mask.b);
    r.bytes4(kGatewayAddress, gw.b);
    r.u16(kTcpPort, t.tcp_port);
    r.u16(kTcpPortAgain, t.tcp_port);
    r.u8(kPortMode, caps.port_mode_code);
    if (slave) r.u32(kLineBaud + 4 * kModbusLine, modbus_baud_rate(g.int_or("Mod_Baud", -1)));
    r.u32(kLineBaud + 4 * kFixedLine, 19200);
    r.u32(kLineBaud + 4 * kMBusLine, mbus_baud_rate(t.meter_baud));
    if (slave) r.u8(kLineParity + kModbusLine, parity_code(g.int_or("Mod_Par", 0)));
    r.u8(kLineParity + kFixedLine, 0);
    r.u8(kLineParity + kMBusLine, parity_code(t.meter_par));
    if (slave) {
        const int32_t stop = g.int_or("Mod_StopBit", 0) + 1;
        r.u8(kLineStopBits + kModbusLine, stop >= 1 && stop <= 2 ? stop : 1);
    }
    r.u8(kLineStopBits + kFixedLine, 1);
    r.u8(kLineDataBits + kFixedLine, 8);
    r.u8(kWirelessMode, wmbus_mode_code(g.int_or("wMBus_Mode", -1)));
    r.u8(kRadioChannel, g.int_or("wMBus_Radio_Channel", 0));
    r.u8(kRadioSettings, 3);
    r.u8(kRadioSettings + 1, 5);
    r.u8(kRadioSettings + 2, 5);
    r.u8(kReset24h, g.flag("Reset_24H") ? 1 : 0);
    r.u32(kConnectionTimeout, configurable_tcp(profile) ? connection_timeout_ms(g) : 120000);
    r.u32(kCFieldOptions, c_field_options(g));
    if (caps.exception_until_first_read_in_image) {
        r.u8(kExceptionUntilFirstRead, t.meter_req_type == 0 && g.flag("Reply_Exception_Until_First_Read") ? 1 : 0);
    }
    r.u8(kFloatWordOrder, g.int_or("MBus_Convert_Float_Option_Words_Order", 0));
    r.u32(kExtensionTimeout, static_cast<uint32_t>(g.int_or("Meter_Extention_TimeOut", 0)));
    if (caps.ethernet_connection) r.u16(kDhcpByCable, g.flag("Eth_Conn_DHCP_Cable") ? 1 : 0);
    r.bytes4(kAddressCopy, t.ip.b);
    r.bytes4(kAddressCopy + 4, t.mask.b);
    r.bytes4(kAddressCopy + 8, gw.b);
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

// bank2's header: the 0x40 mark, then five table addresses in this order.
enum Bank2Address : size_t {
    kWiredNodeTable,
    kWiredRegisterMap,
    kGeneralTail,
    kWirelessNodeTable,
    kWirelessRegisterMap,
    kBank2HeaderAddresses
};
constexpr size_t header_address_offset(size_t slot) { return 1 + 4 * slot; }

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
    img.patch_u32le(header_address_offset(kWiredNodeTable), static_cast<uint32_t>(s.node_table));
    img.patch_u32le(header_address_offset(kWiredRegisterMap), static_cast<uint32_t>(s.register_map));
    img.patch_u32le(header_address_offset(kGeneralTail), static_cast<uint32_t>(out.tail));
    img.patch_u32le(header_address_offset(kWirelessNodeTable), static_cast<uint32_t>(s.wireless_node_table));
    img.patch_u32le(header_address_offset(kWirelessRegisterMap), static_cast<uint32_t>(s.wireless_register_map));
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
    for (size_t i = 0; i < kBank2HeaderAddresses; ++i) move_address(header_address_offset(i));
    const size_t node_size = node_record_size(NetworkRules::General);
    const size_t variable_size = variable_record_size(NetworkRules::General);
    for (size_t i = 0; i < nodes; ++i) move_address(bank2.sections.node_table + i * node_size + kNodeAddOffset);
    for (size_t i = 0; i < variables; ++i) {
        move_address(bank2.sections.variable_table + i * variable_size + kGeneralVariableTextAddressOffset);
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
    FieldWriter(record).u8(kWirelessMeterCount, static_cast<uint32_t>(net.wireless.size()));
    const std::vector<uint8_t> meters = wireless_meter_table(net.wireless);

    out.bank1.reserve(record.size() + meters.size());
    out.bank1 = record;
    seal_parameter_block(out.bank1);
    out.bank1.insert(out.bank1.end(), meters.begin(), meters.end());

    if (with_esp32) {
        std::vector<uint8_t> esp32_block = std::move(record);
        FieldWriter(esp32_block).u32(kNetworkTablesAddress, gateway::kEsp32NetworkTablesAddress);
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
