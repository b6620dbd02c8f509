// bank.bin of the serial Modbus models (profiles 2 to 5):
//
//   0     table header (3 offsets)
//   12    node records, 27 bytes
//         variable records, 30 bytes
//         plain-text VIF area
//         register map, 14 bytes
//         tail, 13 bytes: the Modbus slave port and M-Bus settings
#include "common/gateway_interface.h"
#include "common/profile.h"
#include "compiler/bank_images.h"
#include "compiler/image_buffer.h"
#include "compiler/network_tables.h"

namespace gatecraft::compiler {
namespace {

// Which serial line serves the Modbus slave: the 7450 has only RS232; the 7440
// chooses from its two ports (0 RS485, 1 RS232 each).
uint8_t serial_port_choice(const GeneralView& g, int profile) {
    const SlaveSerialLine line = capabilities(profile).slave_serial;
    if (line == SlaveSerialLine::Rs232Only) return 1;
    const int32_t mod_ser = g.required("Mod_Ser");
    if (line != SlaveSerialLine::SharedWithMBus) return static_cast<uint8_t>(mod_ser);
    const int32_t mbus_ser = g.required("MBUS_Ser");
    if (mod_ser == 0 && mbus_ser == 1) return 1;
    if (mod_ser == 0 && mbus_ser == 0) return 2;
    return 0;
}

void write_tail(ImageBuffer& img, const GeneralView& g, int profile, const std::vector<NodeRecord>& nodes) {
    const uint8_t port = serial_port_choice(g, profile);
    const int32_t mod_baud = g.required("Mod_Baud");
    const int32_t mod_par = g.required("Mod_Par");
    const int32_t mod_id = g.required("Mod_Id");
    const int32_t protocol = g.required("Mod_Protocol");
    const int32_t meter_baud = g.required("Meter_Baud");
    const int32_t meter_par = g.required("Meter_Par");
    const int32_t req_type = g.required("Meter_Req_Type");
    const int32_t req_delay = g.required("Meter_Req_Delay");

    const size_t start = img.size();
    img.put_u8(port);      // 0
    img.put_u8(mod_baud);  // 1
    img.put_u8(mod_par);   // 2
    img.put_u8(mod_id);    // 3
    // The ASCII framings ("Modbus ASCII", "ASCII") against the binary ones.
    img.put_u8(protocol == 1 || protocol == 4 ? 1 : 0);  // 4
    img.put_u8(meter_baud);  // 5
    img.put_u8(meter_par);   // 6
    img.put_u8(req_type);    // 7
    img.put_u16le(req_delay);  // 8
    img.put_u8(static_cast<uint32_t>(nodes.size()));              // 10
    img.put_u16le(static_cast<uint32_t>(variable_count(nodes)));  // 11
    img.expect_size(start + 13, "the serial tail");
}

}  // namespace

NetworkImage build_bank_serial(const CompileInput& in) {
    NetworkImage out;
    out.rules = NetworkRules::SerialModbus;
    out.wired = read_network(in.mbus, in.mbus_file, {out.rules, in.profile, true}).wired;

    ImageBuffer img{std::string(gateway::kImageBank)};
    img.put_u32le(12);
    img.put_u32le(0);  // register map, below
    img.put_u32le(0);  // tail, below
    std::vector<NodeRecord> no_wireless;
    const Sections s = write_network_tables(img, out.wired, no_wireless, out.rules, 0);
    img.patch_u32le(4, static_cast<uint32_t>(s.register_map));
    img.patch_u32le(8, static_cast<uint32_t>(img.size()));
    if (in.general.exists()) write_tail(img, in.general, in.profile, out.wired);
    out.bytes = std::move(img).take();
    return out;
}

}  // namespace gatecraft::compiler
