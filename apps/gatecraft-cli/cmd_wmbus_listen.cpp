// gatecraft-cli wmbus-listen: the wireless capture headless. Sets the
// converter's radio module up for a mode and channel (its progress on
// standard error), lists every telegram as it arrives, loads the keys given
// (one by one with --key, or a utility's list with --keys) for meters once they
// are heard, and at the end prints the meters (tree lines or JSON) and
// optionally saves them as the network file of a model with wireless meters.
// A key is never printed: messages name the meter or the place of a mistake.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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
#include "common/platform_console.h"
#include "common/progress_line.h"
#include "common/utf8_path.h"
#include "localisation/text_table.h"
#include "scan/save_conf.h"
#include "scan/scan_window_rules.h"
#include "scan/scan_worker.h"
#include "scan/wireless_capture.h"
#include "scan/wmbus_key_list.h"
#include "scan_json.h"

namespace gatecraft::cli {
namespace {

constexpr int kTextNoAnalyzer = 429;  // "Error! Device Analyzer not found"

// Telegram lines waiting for the main thread. A flood of telegrams outruns any
// terminal: past this many the lines are counted, not kept.
constexpr size_t kMostLinesWaiting = 500;
constexpr auto kTurn = std::chrono::milliseconds(20);
constexpr auto kProgressEvery = std::chrono::milliseconds(500);

struct ListenArgs {
    std::string ip;
    uint16_t port = gateway::kDefaultWirelessPort;
    std::string mode = "T";
    int channel = 0;
    int seconds = 10;
    std::vector<std::string> keys;  // ID=HEX
    std::string keys_file;
    bool remote = false;
    bool json = false;
    std::string save;
    int start = 1;
    bool append = false;
    int profile = 0;
};

std::atomic<bool> g_interrupted{false};
extern "C" void on_listen_interrupt(int) {
    g_interrupted.store(true);
    // A second Ctrl+C ends the program at once.
    std::signal(SIGINT, SIG_DFL);
}

int mode_value(const std::string& m) {
    if (m == "S") return scan::kModeS;
    if (m == "T") return scan::kModeT;
    if (m == "N1") return scan::kModeN1;
    if (m == "N2") return scan::kModeN2;
    if (m == "C") return scan::kModeC;
    throw Error("--mode \"" + m + "\" is not S, T, N1, N2 or C");
}

using KeysById = std::map<std::string, scan::WirelessKey>;

// --key ID=KEY, the n-th given: what is wrong is named by its place in the
// argument; neither the key nor a text that may be one is echoed.
void add_key_option(const std::string& entry, size_t number, const TextSource& texts, KeysById& keys) {
    const std::string which = "--key number " + std::to_string(number);
    const size_t eq = entry.find('=');
    if (eq == std::string::npos)
        throw Error(which + ": no \"=\": give the meter's identification, then = and the key (ID=KEY)");
    std::string id;
    if (const auto wrong = scan::read_identification_cell(entry.substr(0, eq), id))
        throw Error(which + ", character " + std::to_string(wrong->offset + 1) + ": " +
                    scan::key_problem_text(wrong->problem, texts));
    scan::WirelessKey key{};
    if (const auto wrong = scan::read_key_cell(std::string_view(entry).substr(eq + 1), key))
        throw Error(which + " (meter " + id + "), character " + std::to_string(eq + 2 + wrong->offset) +
                    ": " + scan::key_problem_text(wrong->problem, texts));
    if (const auto known = keys.find(id); known != keys.end() && known->second != key)
        throw Error(which + ": meter " + id + " is given another key before");
    keys[id] = key;
}

// --keys FILE: every mistake of the list, by line and column.
void add_key_list(const std::string& file, const TextSource& texts, KeysById& keys) {
    const scan::KeyList list = scan::read_key_list_file(path_from_utf8(file));
    if (!list.errors.empty()) {
        std::string message = file + ":";
        for (const auto& e : list.errors) message += "\n  " + scan::key_list_error_text(e, texts);
        throw Error(message);
    }
    for (const auto& e : list.entries) {
        if (const auto known = keys.find(e.identification); known != keys.end() && known->second != e.key)
            throw Error(file + ", line " + std::to_string(e.line) + ": meter " + e.identification +
                        " has another key given with --key");
        keys[e.identification] = e.key;
    }
}

KeysById keys_of(const ListenArgs& a) {
    const TextTable english;
    KeysById keys;
    for (size_t i = 0; i < a.keys.size(); ++i) add_key_option(a.keys[i], i + 1, english, keys);
    if (!a.keys_file.empty()) add_key_list(a.keys_file, english, keys);
    return keys;
}

// Saving is for a model whose gateway has a radio module: a wired model's
// file cannot carry a meter's wireless identity.
std::optional<std::string> refuse_save_for(int profile) {
    if (capabilities(profile).wireless_meters) return std::nullopt;
    const ProfileInfo& info = profile_info(profile);
    std::string wireless;
    for (const ProfileInfo& p : all_profiles())
        if (capabilities(p.profile).wireless_meters) wireless += (wireless.empty() ? "" : ", ") + std::to_string(p.profile);
    return "The model " + std::to_string(info.model) + " (" + std::string(info.model_description) +
           ", profile " + std::to_string(profile) + ") has no wireless meters: nothing is saved. " +
           "Give --profile with a model that has them (" + wireless + ").";
}

// Telegram lines cross from the listener thread to the main thread here.
struct Arrivals {
    std::mutex mutex;
    std::deque<std::string> lines;
    size_t left_out = 0;

    void add(int index, const scan::TSlave_wMBus& m) {
        std::lock_guard lock(mutex);
        if (lines.size() >= kMostLinesWaiting) {
            ++left_out;
            return;
        }
        lines.push_back("#" + std::to_string(index) + " " + scan::wireless_meter_line(m) + " RSSI " +
                        std::to_string(m.RSSI));
    }
    void print(std::ostream& out) {
        std::deque<std::string> taken;
        size_t missed = 0;
        {
            std::lock_guard lock(mutex);
            taken.swap(lines);
            std::swap(missed, left_out);
        }
        for (const auto& line : taken) out << line << "\n";
        if (missed) out << "(" << missed << " more telegrams came faster than they could be listed)\n";
    }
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

// The scan window's wireless save, for the model chosen.
void save(const ListenArgs& a, const std::vector<scan::TSlave_wMBus>& meters) {
    scan::TSaveConfXML d;
    d.Append = a.append ? 1 : 0;
    d.XML_Code_Dev = profile_info(a.profile).scan_device_code;
    d.Mod_Start = a.start;
    d.File_Name = path_from_utf8(a.save);
    if (scan::Save_XML_Conf_Wireless(d, false, meters, a.profile))
        std::cerr << "Saved " << meters.size() << " meter(s) to " << a.save << " for profile " << a.profile << "\n";
    else
        std::cerr << "No meter heard: " << a.save << " left as it was\n";
}

// The meters heard, printed and saved: what was heard is kept whatever ended the capture.
void report_meters(const ListenArgs& a, const scan::TWirelessCapture& capture) {
    const auto meters = capture.wMBus_Slave_List();
    print_meters(meters, a.json);
    std::cout.flush();
    if (!a.save.empty()) save(a, meters);
}

// Gives each key to the module once its meter is heard, one at a time, and
// says "loading" when it starts and "loaded" only when the module confirmed.
class KeyFeeder {
public:
    explicit KeyFeeder(KeysById keys) : pending_(std::move(keys)) {}

    void turn(scan::TWirelessCapture& capture) {
        if (loading_ && !settled(capture)) return;
        if (pending_.empty() || !capture.listening()) return;
        const auto heard = first_heard(capture);
        if (!heard) return;
        const auto key = pending_.find(heard->second);
        if (!capture.Insert_Wireless_Key(heard->first, key->second)) return;
        std::cerr << "Loading the key of meter " << key->first << " into the radio module\n";
        loading_ = key->first;
        pending_.erase(key);
    }

    // After the capture: what became of the key being loaded; false when the
    // module was asked and did not confirm it.
    bool finish(const scan::TWirelessCapture& capture) {
        for (const auto& entry : pending_) std::cerr << "Meter " << entry.first << " was not heard: its key was not loaded\n";
        if (!loading_) return true;
        const auto state = capture.key_load().state;
        if (state == scan::KeyLoadState::loaded) std::cerr << "Key loaded for meter " << *loading_ << "\n";
        if (state == scan::KeyLoadState::interrupted)
            std::cerr << "The capture ended before the module confirmed the key of meter " << *loading_ << "\n";
        return state != scan::KeyLoadState::failed;
    }

    const std::optional<std::string>& loading() const { return loading_; }

private:
    bool settled(const scan::TWirelessCapture& capture) {
        const auto state = capture.key_load().state;
        if (state == scan::KeyLoadState::loading) return false;
        if (state != scan::KeyLoadState::loaded) return false;  // the capture ends; finish() tells
        std::cerr << "Key loaded for meter " << *loading_ << "\n";
        loading_.reset();
        return true;
    }

    std::optional<std::pair<int, std::string>> first_heard(scan::TWirelessCapture& capture) const {
        std::optional<std::pair<int, std::string>> found;
        capture.with_meters([&](std::vector<scan::TSlave_wMBus>& meters) {
            for (size_t i = 0; i < meters.size() && !found; ++i) {
                std::string id = scan::identification_text(meters[i].ALA_Address);
                if (pending_.count(id)) found.emplace(static_cast<int>(i), std::move(id));
            }
        });
        return found;
    }

    KeysById pending_;
    std::optional<std::string> loading_;
};

// The set-up's progress on standard error, at most twice a second.
class SetupProgress {
public:
    SetupProgress() : line_(std::cerr, platform::stderr_is_terminal()) {}

    void show(const scan::CaptureProgress& p) {
        if (over_) return;
        const auto now = std::chrono::steady_clock::now();
        if (p.phase == scan::CapturePhase::setup) {
            total_ = p.total;
            // Counted once the module is named: its set-up's length is known then.
            if (p.total == 0 || (shown_ && now - last_ < kProgressEvery)) return;
            line_.show(text(p.done, p.total, now));
            shown_ = true;
            last_ = now;
            return;
        }
        // Listening: the set-up went through to its end. Ending: it stopped where it was.
        if (total_ > 0 && p.phase != scan::CapturePhase::ending) line_.show(text(total_, total_, now));
        line_.finish();
        over_ = p.phase != scan::CapturePhase::idle;
    }
    void finish() { line_.finish(); }

private:
    std::string text(int done, int total, std::chrono::steady_clock::time_point now) const {
        const double elapsed = std::chrono::duration<double>(now - started_).count();
        const auto d = static_cast<uint64_t>(done), t = static_cast<uint64_t>(total);
        return progress_text("Setting up the radio module", d, t, "commands", seconds_left(d, t, elapsed));
    }

    ProgressLine line_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_{};
    int total_ = 0;
    bool shown_ = false;
    bool over_ = false;
};

// How long the capture may take to end once asked: three attempts at leaving
// configuration mode, each with its time-out, and a margin.
std::chrono::milliseconds ending_allowance(bool remote) {
    const int per_attempt = scan::kControlTimeoutMs + (remote ? scan::kRemoteTimeoutMs : 0);
    return std::chrono::milliseconds(scan::kDisableAnalyzerAttempts * per_attempt + 3000);
}

int run_listen(const ListenArgs& a) {
    const int mode = mode_value(a.mode);
    if (a.channel < 0 || a.channel > 8) throw Error("--channel must be 0 to 8");
    if (a.seconds < 0) throw Error("--seconds must not be negative");
    if (!a.save.empty()) {
        if (const auto refusal = refuse_save_for(a.profile)) {
            std::cerr << *refusal << "\n";
            return 1;
        }
    }
    KeyFeeder keys(keys_of(a));

    UdpEngine udp;
    scan::TMBusScanDecode& engine = udp.engine;
    scan::TWirelessCapture& capture = scan::attach_wireless_capture(engine);
    Arrivals arrivals;
    scan::ScanWorker worker(engine);
    engine.Event_Run().set();
    const bool started = capture.Start_Scan_Wireless(
        scan::TSelectHard::shEthernet, a.ip, a.port, mode, a.channel, a.remote,
        [&arrivals](int index, const scan::TSlave_wMBus& m) { arrivals.add(index, m); });
    if (!started && capture.failure() == scan::CaptureFailure::channel) {
        std::cerr << "The capture's port " << a.port << " could not be opened: " << engine.channel_error() << "\n";
        return 2;
    }
    if (!started) throw Error("the capture did not start");

    auto previous = std::signal(SIGINT, on_listen_interrupt);
    SetupProgress setup;
    bool full_said = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(a.seconds);
    std::optional<std::chrono::steady_clock::time_point> stop_sent;
    while (engine.FInScan()) {
        const scan::CaptureProgress progress = capture.progress();
        setup.show(progress);
        arrivals.print(std::cerr);
        if (progress.list_full && !full_said) {
            std::cerr << "The meter list is full at " << scan::kMostMetersHeard
                      << " meters: telegrams of further meters are not taken in\n";
            full_said = true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!stop_sent && (g_interrupted.load() || now >= end)) {
            engine.Stop_Scan();
            stop_sent = now;
        }
        if (!stop_sent) keys.turn(capture);
        // The last word when the converter's channel never lets the capture
        // end: what was heard is printed and saved, and the program ends.
        if (stop_sent && now - *stop_sent > ending_allowance(a.remote)) {
            setup.finish();
            report_meters(a, capture);
            std::cerr << "The capture did not end within its time-outs: the converter may still be in "
                         "configuration mode\n";
            std::cerr.flush();
            std::_Exit(1);
        }
        std::this_thread::sleep_for(kTurn);
    }
    std::signal(SIGINT, previous);
    setup.finish();
    arrivals.print(std::cerr);

    if (capture.failure() == scan::CaptureFailure::no_analyzer) {
        std::cerr << default_text(kTextNoAnalyzer) << "\n";
        return 2;
    }
    const bool keys_ok = keys.finish(capture);
    report_meters(a, capture);
    if (!keys_ok) {
        std::cerr << "The radio module did not confirm the key of meter " << *keys.loading()
                  << ": the capture ended there\n";
        return 1;
    }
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
        sub->add_option("--keys", a->keys_file,
                        "A key list: a line per meter, its identification and its key, separated by , or ;");
        sub->add_flag("--remote", a->remote, "Allow 10 s more for every answer (remote converter)");
        sub->add_flag("--json", a->json, "Print the meters as JSON");
        sub->add_option("--save", a->save, "Save the meters heard as this M_Bus.xml");
        sub->add_option("--start", a->start, "First Modbus register of the saved meters")->capture_default_str();
        sub->add_flag("--append", a->append, "Append to the file given with --save");
        add_profile_option(sub, a->profile, context);
        return [a] {
            if (a->save.empty() && a->append) throw Error("--append goes with --save");
            return run_listen(*a);
        };
    }};

}  // namespace
}  // namespace gatecraft::cli
