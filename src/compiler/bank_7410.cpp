// bank.bin of model 7410.
//
//   basic layout (serial variant)        extended layout (Ethernet variant)
//   0     table header (3 offsets)       0     device parameter block, 2048 bytes
//   12    node records, 20 bytes         2048  0x40
//         variable records, 31 bytes     2049  table header (3 offsets)
//         plain-text VIF area            2061  node records, 29 bytes
//         register map, 13 bytes               variable records, 30 bytes
//         general tail, 24 bytes               plain-text VIF area
//                                              register map, 14 bytes
//                                              general tail, 24 bytes
#include <algorithm>

#include "common/gateway_interface.h"
#include "common/profile.h"
#include "compiler/bank_images.h"
#include "compiler/compiler_tables.h"
#include "compiler/image_buffer.h"
#include "compiler/network_tables.h"

namespace gatecraft::compiler {
namespace {

void write_tail(ImageBuffer& img, const TailSettings& s, const std::vector<NodeRecord>& nodes) {
    const size_t start = img.size();
    put_tail_settings(img, s);                                    // 0..19
    img.put_u8(static_cast<uint32_t>(nodes.size()));              // 20
    img.put_u16le(static_cast<uint32_t>(variable_count(nodes)));  // 21
    img.put_u8(s.node_state);                                     // 23
    img.expect_size(start + 24, "the general tail");
}

uint16_t mbus_parity_code(int32_t meter_par) { return meter_par == 0 ? 0 : static_cast<uint16_t>(meter_par + 1); }

// The device parameter record at the start of the extended image (a parameter
// block of 2048 bytes with the checksum in the last four; the record uses the
// first 184), little-endian. Its
// field offsets in offset order; the serial line's settings appear twice.
constexpr size_t kMBusBaud = 12;              // u32, bit/s
constexpr size_t kMBusParity = 18;            // u16: 0 none, 2 even, 3 odd
constexpr size_t kFixedOne = 20;              // u32, 1
constexpr size_t kIpAddress = 40;             // 4 octets
constexpr size_t kSubnetMask = 44;            // 4 octets
constexpr size_t kGatewayAddress = 48;        // 4 octets, FF FF FF FF when unused
constexpr size_t kFixedTenThousand = 52;      // u16, 10000
constexpr size_t kTcpPort = 54;               // u16
constexpr size_t kTcpPortAgain = 56;          // u16
constexpr size_t kTableMark = 58;             // u16, the mark at image byte 2048
constexpr size_t kMBusBaudAgain = 60;         // u32
constexpr size_t kMBusParityAgain = 66;       // u16
constexpr size_t kFixedOneAgain = 68;         // u32, 1
constexpr size_t kConnectionTimeout = 172;    // u32, milliseconds
constexpr size_t kCFieldOptions = 176;        // u32
constexpr size_t kExceptionUntilFirstRead = 180;  // u8
static_assert(kExceptionUntilFirstRead < gateway::kDeviceParameterRecordSize, "the fields stay inside the record");

// Without ParGen.xml the record keeps its defaults: the constant fields and a
// three-minute connection time-out.
std::vector<uint8_t> device_parameter_block(const GeneralView& g, const TailSettings* s, int profile) {
    std::vector<uint8_t> bytes(gateway::kParameterBlockSize, 0);
    FieldWriter r(bytes);
    r.u32(kFixedOne, 1);
    r.u16(kFixedTenThousand, 10000);
    r.u16(kTableMark, gateway::kTableHeaderMark);
    r.u32(kFixedOneAgain, 1);
    r.u32(kConnectionTimeout, 180000);
    if (s) {
        const uint32_t baud = mbus_baud_rate(s->meter_baud);
        const uint16_t parity = mbus_parity_code(s->meter_par);
        r.u32(kMBusBaud, baud);
        r.u16(kMBusParity, parity);
        r.bytes4(kIpAddress, s->ip.b);
        r.bytes4(kSubnetMask, s->mask.b);
        if (s->gat_enable == 0) r.u32(kGatewayAddress, 0xFFFFFFFF);
        else r.bytes4(kGatewayAddress, s->gateway.b);
        r.u16(kTcpPort, s->tcp_port);
        r.u16(kTcpPortAgain, s->tcp_port);
        r.u32(kMBusBaudAgain, baud);
        r.u16(kMBusParityAgain, parity);
        r.u32(kConnectionTimeout, connection_timeout_ms(g));
        r.u32(kCFieldOptions, c_field_options(g));
        r.u8(kExceptionUntilFirstRead, capabilities(profile).exception_until_first_read_in_image &&
                                           s->meter_req_type == 0 && g.flag("Reply_Exception_Until_First_Read"));
    }
    seal_parameter_block(bytes);
    return bytes;
}

}  // namespace

void seal_parameter_block(std::vector<uint8_t>& block) {
    const uint32_t sum = byte_sum(block.data(), gateway::kParameterBlockChecksumOffset);
    FieldWriter(block).u32(gateway::kParameterBlockChecksumOffset, sum);
}

NetworkImage build_bank_7410(const CompileInput& in, bool extended, std::vector<NodeRecord> wired) {
    NetworkImage out;
    out.rules = extended ? NetworkRules::Extended7410 : NetworkRules::Basic7410;
    out.wired = std::move(wired);
    if (!extended) apply_basic_7410_rules(out.wired);

    ImageBuffer img{std::string(gateway::kImageBank)};
    if (extended) {
        img.put_zeros(gateway::kParameterBlockSize);  // filled once the settings are read
        img.put_u8(gateway::kTableHeaderMark);
    }
    const size_t header = img.size();
    img.put_u32le(static_cast<uint32_t>(header + 12));
    img.put_u32le(0);  // register map, below
    img.put_u32le(0);  // tail, below
    std::vector<NodeRecord> no_wireless;
    const Sections s = write_network_tables(img, out.wired, no_wireless, out.rules, 0);
    img.patch_u32le(header + 4, static_cast<uint32_t>(s.register_map));
    img.patch_u32le(header + 8, static_cast<uint32_t>(img.size()));

    TailSettings settings;
    const bool have_settings = in.general.exists();
    if (have_settings) {
        settings = read_tail_settings(in.general, std::nullopt, true);
        write_tail(img, settings, out.wired);
    }
    out.bytes = std::move(img).take();
    if (extended) {
        const auto block = device_parameter_block(in.general, have_settings ? &settings : nullptr, in.profile);
        std::copy(block.begin(), block.end(), out.bytes.begin());
    }
    return out;
}

}  // namespace gatecraft::compiler
