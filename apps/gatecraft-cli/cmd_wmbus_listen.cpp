// gatecraft-cli wmbus-listen: the wireless capture headless. Sets the
// converter's radio module up for a mode and channel, lists every telegram as
// it arrives, loads the keys given for meters once they are heard, and at the
// end prints the meters (tree lines or JSON) and optionally saves them as the
// project's network file.
#include <atomic>
#include <chrono>
#include <csignal>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command_registry.h"
#include "udp_engine.h"
#include "common/error.h"
#include "common/gateway_interface.h"
#include "localisation/text_table.h"
#include "scan/save_conf.h"
#include "scan/scan_window_rules.h"
#include "scan/scan_worker.h"
#include "scan/wired_frame.h"
#include "scan/wireless_capture.h"
#include "scan_json.h"

namespace gatecraft::cli {
namespace {

constexpr int kTextNoAnalyzer = 429;  // "Error! Device Analyzer not found"

struct ListenArgs {
    std::string ip;
    uint16_t port = gateway::kDefaultWirelessPort;
    std::string mode = "T";
    int channel = 0;
    int seconds = 10;
    std::vector<std::string> keys;  // ID=HEX
    bool remote = false;
    bool json = false;
    std::string save;
    int start = 1;
    bool append = false;
};

std::atomic<bool> g_interrupted{false};
extern "C" void on_listen_interrupt(int) { g_interrupted.store(true); }

int mode_value(const std::string& m) {
    if (m == "S") return scan::kModeS;
    if (m == "T") return scan::kModeT;
    if (m == "N1") return scan::kModeN1;
    if (m == "N2") return scan::kModeN2;
    if (m == "C") return scan::kModeC;
    throw Error("--mode \"" + m + "\" is not S, T, N1, N2 or C");
}

// --key 12345678=00112233...: the meter's eight identification digits and its key.
std::map<std::string, scan::WirelessKey> parse_keys(const std::vector<std::string>& entries) {
    std::map<std::string, scan::WirelessKey> keys;
    for (const std::string& e : entries) {
        const size_t eq = e.find('=');
        const std::string id = e.substr(0, eq);
        const auto bytes = eq == std::string::npos ? std::nullopt : scan::parse_hex_bytes(e.substr(eq + 1));
        // The key is not echoed back: only the meter it was meant for.
        if (id.size() != 8 || id.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
            throw Error("--key for \"" + id + "\": give the meter's eight identification digits, then = and the key");
        if (!bytes || bytes->size() != 16) throw Error("--key for " + id + ": the key must be 32 hex digits");
        scan::WirelessKey k{};
        std::copy(bytes->begin(), bytes->end(), k.begin());
        std::string upper = id;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        keys[upper] = k;
    }
    return keys;
}

// Telegram lines cross from the listener thread to the main thread here.
struct Arrivals {
    std::mutex mutex;
    std::deque<std::string> lines;
};

std::string meter_json(const scan::TSlave_wMBus& m) {
    std::string out = "{\"meter\": {\"manufacturer\": " + json_string(m.ALA_Manu_str) +
                      ", \"id\": " + json_string(scan::identification_text(m.ALA_Address)) +
                      ", \"version\": " + std::to_string(m.ALA_Version) +
                      ", \"type\": " + std::to_string(m.ALA_DeviceType) + ", \"rssi\": " + std::to_string(m.RSSI) +
                      "}, \"encrypted\": " + (m.Cripted ? "true" : "false") +
                      ", \"key_entered\": " + (m.Enable_Key ? "true" : "false") + ", \"records\": [";
    for (size_t k = 0; k < m.List_Var.size(); ++k)
        out += (k ? ",\n    " : "\n    ") + record_json(m.List_Var[k]);
    return out + (m.List_Var.empty() ? "]}" : "\n  ]}");
}

void print_meters(const std::vector<scan::TSlave_wMBus>& meters, bool json) {
    if (json) {
        std::string out = "{\"meters\": [";
        for (size_t i = 0; i < meters.size(); ++i) out += (i ? ",\n  " : "\n  ") + meter_json(meters[i]);
        std::cout << out + (meters.empty() ? "]}\n" : "\n]}\n");
        return;
    }
    for (const auto& m : meters) {
        std::cout << scan::wireless_meter_line(m) << "\n";
        for (const auto& v : m.List_Var) std::cout << "  " << scan::wireless_variable_line(v) << "\n";
    }
}

void save(const ListenArgs& a, const std::vector<scan::TSlave_wMBus>& meters, int profile) {
    scan::TSaveConfXML d;
    d.Append = a.append ? 1 : 0;
    d.XML_Code_Dev = profile_info(profile).scan_device_code;
    d.Mod_Start = a.start;
    d.File_Name = a.save;
    if (scan::Save_XML_Conf_Wireless(d, false, meters, profile))
        std::cerr << "Saved " << meters.size() << " meter(s) to " << a.save << "\n";
    else
        std::cerr << "No meter heard: " << a.save << " left as it was\n";
}

int run_listen(const ListenArgs& a, const Context& context) {
    const int mode = mode_value(a.mode);
    if (a.channel < 0 || a.channel > 8) throw Error("--channel must be 0 to 8");
    if (a.seconds < 0) throw Error("--seconds must not be negative");
    auto pending_keys = parse_keys(a.keys);

    UdpEngine udp;
    scan::TMBusScanDecode& engine = udp.engine;
    scan::TWirelessCapture& capture = scan::attach_wireless_capture(engine);
    Arrivals arrivals;
    {
        scan::ScanWorker worker(engine);
        engine.Event_Run().set();
        capture.Start_Scan_Wireless(scan::TSelectHard::shEthernet, a.ip, a.port, mode, a.channel, a.remote,
                                    [&arrivals](int index, const scan::TSlave_wMBus& m) {
                                        std::lock_guard lock(arrivals.mutex);
                                        arrivals.lines.push_back("#" + std::to_string(index) + " " +
                                                                 scan::wireless_meter_line(m) + " RSSI " +
                                                                 std::to_string(m.RSSI));
                                    });
        auto previous = std::signal(SIGINT, on_listen_interrupt);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(a.seconds);
        bool stop_sent = false;
        while (engine.FInScan()) {
            {
                std::lock_guard lock(arrivals.mutex);
                for (const auto& line : arrivals.lines) std::cerr << line << "\n";
                arrivals.lines.clear();
            }
            if (!stop_sent && (g_interrupted.load() || std::chrono::steady_clock::now() >= end)) {
                engine.Stop_Scan();
                stop_sent = true;
            }
            // A key goes into the module once its meter is heard and the capture listens.
            if (!stop_sent && !pending_keys.empty() && capture.listening()) {
                const auto meters = capture.wMBus_Slave_List();
                for (size_t i = 0; i < meters.size(); ++i) {
                    const auto key = pending_keys.find(scan::identification_text(meters[i].ALA_Address));
                    if (key == pending_keys.end()) continue;
                    if (capture.Insert_Wireless_Key(static_cast<int>(i), key->second)) {
                        std::cerr << "Key loaded for meter " << key->first << "\n";
                        pending_keys.erase(key);
                    }
                    break;  // one key at a time: loading it leaves the listening step
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::signal(SIGINT, previous);
    }
    if (engine.FResult() == scan::kResultNoAnalyzer) {
        std::cerr << default_text(kTextNoAnalyzer) << "\n";
        return 2;
    }
    for (const auto& [id, key] : pending_keys) std::cerr << "Meter " << id << " was not heard: its key was not loaded\n";
    const auto meters = capture.wMBus_Slave_List();
    print_meters(meters, a.json);
    if (!a.save.empty()) save(a, meters, context.build_profile);
    return 0;
}

const CommandRegistration kRegistration{
    "wmbus-listen", [](CLI::App& app, const Context& context) -> std::function<int()> {
        auto a = std::make_shared<ListenArgs>();
        auto* sub = app.add_subcommand("wmbus-listen",
                                       "Capture wireless M-Bus telegrams through the converter's radio module");
        sub->add_option("--ip", a->ip, "The converter's IPv4 address")->required();
        sub->add_option("--port", a->port, "UDP port of the converter's wireless channel")->capture_default_str();
        sub->add_option("--mode", a->mode, "Wireless M-Bus mode: S, T, N1, N2 or C")->capture_default_str();
        sub->add_option("--channel", a->channel, "Radio channel 0-8 (Telit modules)")->capture_default_str();
        sub->add_option("--seconds", a->seconds, "How long to listen")->capture_default_str();
        sub->add_option("--key", a->keys, "ID=KEY: the AES key (32 hex digits) of the meter with this identification");
        sub->add_flag("--remote", a->remote, "Allow 10 s more for every answer (remote converter)");
        sub->add_flag("--json", a->json, "Print the meters as JSON");
        sub->add_option("--save", a->save, "Save the meters heard as this M_Bus.xml");
        sub->add_option("--start", a->start, "First Modbus register of the saved meters")->capture_default_str();
        sub->add_flag("--append", a->append, "Append to the file given with --save");
        return [a, context] {
            if (a->save.empty() && a->append) throw Error("--append goes with --save");
            return run_listen(*a, context);
        };
    }};

}  // namespace
}  // namespace gatecraft::cli
