// gatecraft-cli decode --wmbus: one wireless telegram through the capture's
// reception path (length rule, addresses, decryption with the given key,
// readable-telegram table, record decoder), printed as the scan window's tree
// lines or as JSON with the wired decode's record keys.
#include <iostream>
#include <sstream>

#include "decode_wmbus.h"
#include "scan_json.h"
#include "scan/tree_lines.h"
#include "scan/wired_frame.h"
#include "scan/wmbus_telegram.h"

namespace gatecraft::cli {
namespace {

// Holds the meter as it stands after the last take-in pass. It also records whether a module
// trailer supplied an RSSI, whether the first pass (without a key) found the telegram unreadable,
// and that last pass's result.
struct Decoded {
    scan::TSlave_wMBus meter;
    bool has_rssi = false;
    bool encrypted = false;  // not readable as received
    scan::TakeInResult result;
};

void print_json(const Decoded& d) {
    const auto& m = d.meter;
    std::ostringstream o;
    o << "{\n  \"meter\": {\"manufacturer\": " << json_string(m.ALA_Manu_str)
      << ", \"id\": " << json_string(scan::identification_text(m.ALA_Address))
      << ", \"version\": " << int{m.ALA_Version} << ", \"type\": " << int{m.ALA_DeviceType};
    // RSSI appears only when --radiocrafts or --telit was given; otherwise the trailer is the two
    // zero bytes appended by run_decode_wmbus.
    if (d.has_rssi) o << ", \"rssi\": " << int{m.RSSI};
    o << "},\n  \"encrypted\": " << (d.encrypted ? "true" : "false")
      << ",\n  \"decrypted\": " << (d.result.decryption == scan::DecryptOutcome::decrypted ? "true" : "false")
      << ",\n  \"stop\": " << json_string(std::string(scan::decode_stop_text(d.result.records.stop)))
      << ",\n  \"records\": [";
    for (size_t i = 0; i < m.List_Var.size(); ++i) o << (i ? ",\n" : "\n") << "    " << record_json(m.List_Var[i]);
    o << (m.List_Var.empty() ? "]\n}\n" : "\n  ]\n}\n");
    std::cout << o.str();
}

void print_tree(const Decoded& d) {
    const auto& m = d.meter;
    std::cout << "Manufacturer = " << m.ALA_Manu_str << "(" << m.ALA_Manufacturer << ") - ID = "
              << scan::identification_text(m.ALA_Address) << " - Version = " << int{m.ALA_Version}
              << " - Type = " << int{m.ALA_DeviceType};
    if (d.has_rssi) std::cout << " - RSSI = " << int{m.RSSI};
    std::cout << "\n";
    if (d.result.decryption == scan::DecryptOutcome::decrypted) std::cout << "Decrypted.\n";
    // Cripted here is the meter's state after the last pass, or the value forced by
    // run_decode_wmbus when the key proved wrong.
    if (m.Cripted) std::cout << "Encrypted: no key for this telegram, or a layer the program does not decrypt.\n";
    for (const auto& v : m.List_Var) {
        // Records not marked as real wireless variables are shown only by their DIF, as idle
        // filler.
        if (!v.Real_Wireless_Var) {
            std::cout << "  (idle filler " << v.DIF << ")\n";
            continue;
        }
        std::cout << "  " << scan::variable_line(v) << "\n";
        for (const auto& line : scan::variable_detail_lines(v)) std::cout << "    " << line << "\n";
    }
    if (d.result.records.stop != scan::DecodeStop::end_of_records)
        std::cout << "Decoding ended at record byte " << d.result.records.stop_offset << ": "
                  << scan::decode_stop_text(d.result.records.stop) << "\n";
}

}  // namespace

// Adds the wireless options to the decode subcommand. --telit excludes --radiocrafts, so at most
// one module's trailer is assumed.
void add_wmbus_decode_options(CLI::App* sub, WmbusDecodeArgs& args) {
    sub->add_option("--wmbus", args.hex,
                    "a wireless M-Bus telegram in hex from its L field (with --telit/--radiocrafts: as the "
                    "module forwards it, trailer included)");
    sub->add_option("--key", args.key, "the meter's AES-128 key, 32 hex digits (with --wmbus)");
    auto* rc = sub->add_flag("--radiocrafts", args.radiocrafts,
                             "the telegram ends with a RadioCrafts signal byte (counted in its L field)");
    sub->add_flag("--telit", args.telit, "the telegram ends with a Telit module's two trailing bytes")->excludes(rc);
}

int run_decode_wmbus(const WmbusDecodeArgs& args) {
    const auto bytes = scan::parse_hex_bytes(args.hex);
    // An empty telegram is refused here as well, because the error below and the length rule read
    // its first byte as the L field.
    if (!bytes || bytes->empty()) {
        std::cerr << "Not a telegram in hex: write bytes as pairs of hex digits, e.g. 2E 44 2D 2C ...\n";
        return 1;
    }
    scan::WirelessKey key{};
    if (!args.key.empty()) {
        const auto k = scan::parse_hex_bytes(args.key);
        // Both unreadable hex and a length other than the key's 16 bytes are refused with the same
        // message.
        if (!k || k->size() != key.size()) {
            // The key itself is not repeated: it may be a real one with a typo.
            std::cerr << "The key must be 16 bytes written as 32 hex digits.\n";
            return 1;
        }
        std::copy(k->begin(), k->end(), key.begin());
    }
    // Without a module the telegram is carried as a Telit module would, with
    // an empty trailer, so it takes the capture's own path.
    const auto module = args.radiocrafts ? scan::TRadioModule::rmRadioCrafts : scan::TRadioModule::rmTelit;
    std::vector<uint8_t> datagram = *bytes;
    // Appending two zero bytes lets a bare telegram pass is_module_telegram as a Telit module's
    // datagram.
    if (!args.radiocrafts && !args.telit) datagram.insert(datagram.end(), {0x00, 0x00});
    if (!scan::is_module_telegram(datagram, module)) {
        // The expected length is L plus one in general. A plain telegram with L = 46 calls for 47
        // bytes (46 + 3 - 2), with --telit for 49 (46 + 3), and with --radiocrafts for 47 (46 + 1,
        // the signal byte being counted in L).
        const size_t extra = args.radiocrafts ? 1 : 3;
        std::cerr << "Not a telegram: " << bytes->size() << " bytes, but its L field (" << int{(*bytes)[0]}
                  << ") calls for " << size_t{(*bytes)[0]} + extra - (args.radiocrafts || args.telit ? 0 : 2)
                  << (args.radiocrafts ? " with the RadioCrafts signal byte" : args.telit ? " with the Telit trailer" : "")
                  << ".\n";
        return 1;
    }
    std::vector<scan::TSlave_wMBus> meters;
    Decoded d;
    d.has_rssi = args.radiocrafts || args.telit;
    // The first pass runs without a key. It only establishes the meter entry and whether the
    // telegram is readable as received.
    d.result = scan::take_in_telegram(datagram, module, meters, std::chrono::system_clock::now());
    if (d.result.outcome == scan::TakeIn::dropped_length) {
        std::cerr << "Not a telegram: too short for its addresses.\n";
        return 1;
    }
    // meters starts empty and receives only this telegram, so its first entry is the meter the
    // first pass added.
    d.encrypted = meters[0].Cripted;
    // With a key, the same datagram is taken in a second time against the now-known meter with its
    // key enabled. d.encrypted keeps the first pass's answer.
    if (!args.key.empty()) {
        meters[0].Enable_Key = true;
        meters[0].Key = key;
        d.result = scan::take_in_telegram(datagram, module, meters, std::chrono::system_clock::now());
    }
    d.meter = meters[0];
    const auto outcome = d.result.decryption;
    // A failed decryption is still printed, with the meter's variables cancelled and shown as
    // encrypted. The error and exit code 1 follow the output.
    const bool wrong_key = outcome == scan::DecryptOutcome::not_marked || outcome == scan::DecryptOutcome::mode7_failed;
    if (wrong_key) {
        d.meter.Cancel_Var();
        d.meter.Cripted = true;
    }
    if (args.json) print_json(d);
    else print_tree(d);
    if (wrong_key) {
        std::cerr << "Wrong key: the decrypted block does not start with 2F 2F.\n";
        return 1;
    }
    return 0;
}

}  // namespace gatecraft::cli
