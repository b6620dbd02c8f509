// gatecraft-cli scan: scans a wired M-Bus through the converter with the
// same engine as the scan window, on the real clock and a UDP socket.
// Progress goes to standard error: the window's list lines, and how far the
// scan has got (one updating line on a terminal, plain lines otherwise); the
// meters found go to standard output as the window's tree lines or as JSON;
// --save writes them as the project's network file.
#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "command_registry.h"
#include "udp_engine.h"
#include "common/error.h"
#include "common/int_text.h"
#include "common/platform_console.h"
#include "common/progress_line.h"
#include "common/utf8_path.h"
#include "localisation/text_table.h"
#include "scan/save_conf.h"
#include "scan/scan_engine.h"
#include "scan/scan_window_rules.h"
#include "scan/scan_worker.h"
#include "scan_json.h"

namespace gatecraft::cli {
namespace {

constexpr int kTextNoAnalyzer = 429;      // "Error! Device Analyzer not found"

// parity stays as text and is turned into an index both before the scan and when saving. An empty
// range means the scan's default primary range.
struct ScanArgs {
    std::string ip;
    bool primary = false;
    bool secondary = false;
    std::string range;
    int baud = 2400;
    std::string parity = "even";
    int cut_after = 3;
    std::optional<std::string> app_reset;  // present: reset; value: its byte
    bool snd_nke = false;
    int fix_c = 0;  // 0: not fixed; 5 or 7
    bool remote = false;
    bool quick = false;
    bool json = false;
    bool check_bcd = false;
    std::string save;
    int start = 1;
    bool append = false;
    std::vector<std::string> node_start;
    bool node_state = false;
    bool ident_num = false;
};

// Set only by the SIGINT handler and read by the main thread's loop. Being atomic, the handler's
// store is seen by that loop.
std::atomic<bool> g_interrupted{false};

// Declared extern "C" because it is given to std::signal. It only sets the flag; the loop does the
// stopping.
extern "C" void on_interrupt(int) { g_interrupted.store(true); }

// The text "what" names the option in the error, for example: --range "x" is not a number.
int number(const std::string& text, const std::string& what) {
    const auto n = parse_int(text);
    if (!n) throw Error(what + " \"" + text + "\" is not a number");
    return *n;
}

// Splits at the first '-'. "5-20" gives {5, 20}, while "20-5" is refused because first is above
// last. last may be at most scan::kHighestPrimaryAddress.
scan::PrimaryRange parse_range(const std::string& text) {
    const size_t dash = text.find('-');
    if (dash == std::string::npos) throw Error("--range \"" + text + "\" is not FIRST-LAST");
    const int first = number(text.substr(0, dash), "--range");
    const int last = number(text.substr(dash + 1), "--range");
    if (first < 0 || last > scan::kHighestPrimaryAddress || first > last)
        throw Error("--range \"" + text + "\" must lie within 0-250, first not above last");
    return {first, last};
}

// The same index goes to the engine and, on --save, into Index_Par: none 0, even 1, odd 2.
int parity_index(const std::string& parity) {
    if (parity == "none") return 0;
    if (parity == "even") return 1;
    if (parity == "odd") return 2;
    throw Error("--parity \"" + parity + "\" is not none, even or odd");
}

// The window's progress list, one line per notification that shows one. The
// engine notifies on its worker thread; the lines are printed on the main
// thread, between the updates of the progress line.
class ListLines {
public:
    // Keeps a reference to texts, so the TextSource must outlive this object. In run_scan, texts
    // is declared before list.
    explicit ListLines(const TextSource& texts) : texts_(texts) {}
    void add(int kind, int value, int found, int scan_type) {
        // Runs on the engine's worker thread. progress_line gives nothing for notifications the
        // window's list does not show, and those are dropped.
        auto line = scan::progress_line(kind, value, found, scan_type, texts_);
        if (!line) return;
        // The window's column tab ends a found line; a terminal needs none.
        while (!line->empty() && line->back() == '\t') line->pop_back();
        // Only the push is locked, so building the line does not hold up the main thread's take().
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(*line));
    }
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        // Swaps the lines out under the lock and leaves an empty list, so each line is printed
        // once.
        return std::exchange(lines_, {});
    }

private:
    const TextSource& texts_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

void print_list_lines(ListLines& list, ProgressLine& progress) {
    for (const std::string& line : list.take()) {
        // The updating progress line is closed before each list line, so the list line is not
        // written over it.
        progress.finish();
        std::cerr << line + "\n" << std::flush;
    }
}

// An identification as the tree shows it: no leading zeros, at least two digits.
std::string without_leading_zeros(const std::string& id) {
    // At least two characters are kept. "00001234" gives "1234" and "00000005" gives "05". A text
    // of two characters or fewer is returned as it is.
    size_t first = 0;
    while (first + 2 < id.size() && id[first] == '0') ++first;
    return id.substr(first);
}

// --node-start ID=R: the node's start register, ID a primary address or an
// identification as the tree shows it.
std::vector<int> node_start_registers(const ScanArgs& a, const std::vector<scan::TSlave_MBus>& slaves) {
    // One register per meter, in the order of slaves, all starting at --start. Each entry
    // overwrites the registers of every meter it matches, so a later entry for the same meter
    // wins.
    std::vector<int> registers(slaves.size(), a.start);
    for (const std::string& entry : a.node_start) {
        const size_t eq = entry.find('=');
        if (eq == std::string::npos) throw Error("--node-start \"" + entry + "\" is not ID=REGISTER");
        const std::string id = entry.substr(0, eq);
        const int reg = number(entry.substr(eq + 1), "--node-start register");
        // An entry is checked as ID=REGISTER with REGISTER from 1 to 59999 before any meter is
        // compared.
        if (reg < 1 || reg > 59999) throw Error("--node-start \"" + entry + "\": the register must be 1 to 59999");
        bool matched = false;
        for (size_t i = 0; i < slaves.size(); ++i) {
            const auto& s = slaves[i];
            // Only the kind of address that was scanned is compared. The given identification is
            // reduced the same way the tree shows it, so "00000005" matches a meter stored as
            // "05".
            const bool by_secondary = a.secondary && s.Secondary_Addresss == without_leading_zeros(id);
            // The primary address is compared as plain decimal text, so "7" matches address 7 but
            // "007" does not.
            const bool by_primary = a.primary && std::to_string(s.Primary_Addresss) == id;
            if (by_secondary || by_primary) {
                registers[i] = reg;
                matched = true;
            }
        }
        // An entry that matches no meter only warns; the save goes on with the default register
        // for the rest.
        if (!matched) std::cerr << "--node-start " << entry << ": no meter " << id << " was found\n";
    }
    return registers;
}

// Fills the save record from the options. Node start registers are added only with --node-start.
// When Save_XML_Conf_Wired reports nothing saved, the file stays as it was and the unscaled-value
// notice is skipped.
void save(const ScanArgs& a, const std::vector<scan::TSlave_MBus>& slaves, int profile) {
    scan::TSaveConfXML d;
    d.Append = a.append ? 1 : 0;
    d.XML_Code_Dev = profile_info(profile).scan_device_code;
    d.Mod_Start = a.start;
    d.Index_Par = parity_index(a.parity);
    d.Node_ID_Type = a.secondary ? 1 : 0;
    d.SND_NKE = a.snd_nke ? 1 : 0;
    d.Reset_App = a.app_reset ? 1 : 0;
    d.Cut_After = a.cut_after;
    d.StartModnode = a.node_start.empty() ? 0 : 1;
    if (d.StartModnode) d.SMN_Array = node_start_registers(a, slaves);
    d.En_NodeState = a.node_state;
    d.En_IdeNum = a.ident_num;
    d.File_Name = path_from_utf8(a.save);
    if (!scan::Save_XML_Conf_Wired(d, a.check_bcd, slaves, profile)) {
        std::cerr << "No meter found: " << a.save << " left as it was\n";
        return;
    }
    std::cerr << "Saved " << slaves.size() << " meter(s) to " << a.save << "\n";
    const std::string unscaled = scan::unscaled_values_text(scan::unscaled_variables(slaves), TextTable());
    if (!unscaled.empty()) std::cerr << unscaled << "\n";
}

// Every option is checked before the engine is built, so a bad argument fails at once. Then the
// scan runs, leftover lines are printed and the result is read. The meters are printed on standard
// output and, with --save, saved.
int run_scan(const ScanArgs& a, const Context& context) {
    // Exactly one scan kind is required: both flags or neither are refused.
    if (a.primary == a.secondary) throw Error("give one of --primary and --secondary");
    if (!a.range.empty() && !a.primary) throw Error("--range goes with --primary");
    const scan::PrimaryRange range = a.range.empty() ? scan::PrimaryRange{} : parse_range(a.range);
    if (a.baud <= 0) throw Error("--baud must be a positive number");
    const int parity = parity_index(a.parity);
    // -1 means no explicit byte. Whether a reset is sent at all depends only on app_reset being
    // present.
    int reset_byte = -1;
    if (a.app_reset && !a.app_reset->empty()) {
        reset_byte = number(*a.app_reset, "--app-reset byte");
        if (reset_byte < 0 || reset_byte > 255) throw Error("--app-reset byte must be 0 to 255");
    }
    // 0 is the default and means no fixed C field.
    if (a.fix_c != 0 && a.fix_c != 5 && a.fix_c != 7) throw Error("--fix-c must be 5 or 7");
    if (a.save.empty() && (a.append || !a.node_start.empty()))
        throw Error("--append and --node-start go with --save");
    // Before minutes of scanning, not after.
    if (!a.save.empty()) scan::check_save_target(path_from_utf8(a.save));

    UdpEngine udp;
    scan::TMBusScanDecode& engine = udp.engine;
    std::vector<scan::TSlave_MBus> slaves;
    const TextTable texts;
    // The callback below captures list by reference. list is declared outside the block, so it
    // outlives the worker that calls it.
    ListLines list(texts);
    {
        scan::ScanWorker worker(engine);
        engine.Event_Run().set();
        engine.Set_Quick_Scan(a.quick);
        // --fix-c becomes two engine arguments: fixed or not, and 1 for 7 or 0 for 5. For example,
        // --fix-c 5 gives true, 0.
        engine.Start_Scan(a.primary ? scan::TScanType::saPrimaryAddress : scan::TScanType::saSecondaryAddress,
                          scan::TSelectHard::shEthernet, a.ip, a.baud, parity, a.app_reset.has_value(), a.snd_nke,
                          a.cut_after, a.fix_c != 0, a.fix_c == 7 ? 1 : 0, a.remote, reset_byte,
                          [&list](int kind, int value, int found, int scan_type) {
                              list.add(kind, value, found, scan_type);
                          },
                          range);
        // Ctrl+C stops the scan cleanly, so the converter leaves analyzer mode.
        auto previous = std::signal(SIGINT, on_interrupt);
        // Stop_Scan is sent once. The loop keeps running until the engine reports the scan over.
        bool stop_sent = false;
        ProgressLine progress(std::cerr, platform::stderr_is_terminal());
        const auto began = std::chrono::steady_clock::now();
        while (engine.FInScan()) {
            if (g_interrupted.load() && !stop_sent) {
                engine.Stop_Scan();
                stop_sent = true;
            }
            // Lines are printed every turn, about every 20 ms, so the list keeps up with the scan.
            print_list_lines(list, progress);
            const scan::ScanProgress p = engine.Progress();
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - began;
            // Only once the converter answered and the probing began.
            if (p.running && (p.secondary ? p.digit() > 0 : p.address >= p.range.first))
                progress.show(scan::scan_progress_text(p, texts, elapsed.count()));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The previous handler comes back before results are printed, so a Ctrl+C after the scan
        // acts as it did before it.
        std::signal(SIGINT, previous);
        progress.finish();
    }  // the worker ends here, after the scan's last notification
    {
        // A non-terminal progress line prints plainly the lines added between the loop's last turn
        // and the worker's end.
        ProgressLine after(std::cerr, false);
        print_list_lines(list, after);
    }
    // No meters are printed or saved in this case, and the exit code is 2 (the text number carries
    // its own comment above).
    if (engine.FResult() == scan::kResultNoAnalyzer) {
        std::cerr << default_text(kTextNoAnalyzer) << "\n";
        return 2;
    }
    // Read only after the worker's block has ended, so no notification arrives while the list is
    // copied.
    slaves = engine.MBus_Slave_List();
    const auto stopped_early = scan::scan_stopped_early_text(engine.FResult(), texts);
    // The meters found before the stop are still printed and saved.
    if (stopped_early) std::cerr << *stopped_early << "\n";

    if (a.json) {
        // The JSON is built by hand. With no meters it is {"slaves": []}, and a meter without
        // records gets "records": [].
        std::string out = "{\"slaves\": [";
        for (size_t i = 0; i < slaves.size(); ++i) {
            out += i ? ",\n  " : "\n  ";
            out += "{\"slave\": " + slave_json(slaves[i]) + ", \"records\": [";
            for (size_t k = 0; k < slaves[i].List_Var.size(); ++k)
                out += (k ? ",\n    " : "\n    ") + record_json(slaves[i].List_Var[k]);
            out += slaves[i].List_Var.empty() ? "]}" : "\n  ]}";
        }
        out += slaves.empty() ? "]}\n" : "\n]}\n";
        std::cout << out;
    } else {
        for (const auto& s : slaves) std::cout << slave_tree_text(s);
    }
    // The save uses the build's profile from the context, not a command-line option.
    if (!a.save.empty()) save(a, slaves, context.build_profile);
    // A converter that acknowledges what no meter answers is a fault; a full
    // gateway is not.
    return engine.FResult() == scan::kResultUnreadableSelections ? 1 : 0;
}

// The lambda copies the context, so run_scan still has it after registration returns.
const CommandRegistration kRegistration{
    "scan", [](CLI::App& app, const Context& context) -> std::function<int()> {
        auto a = std::make_shared<ScanArgs>();
        auto* sub = app.add_subcommand("scan", "Scan a wired M-Bus through the converter's analyzer mode");
        sub->add_option("--ip", a->ip, "IPv4 address of the converter")->required();
        sub->add_flag("--primary", a->primary, "Probe primary addresses (0-250 unless --range)");
        sub->add_flag("--secondary", a->secondary, "Search secondary addresses with wildcards");
        sub->add_option("--range", a->range, "Primary addresses FIRST-LAST to probe");
        sub->add_option("--baud", a->baud, "M-Bus baud rate (default 2400)");
        sub->add_option("--parity", a->parity, "none, even or odd (default even)");
        sub->add_option("--cut-after", a->cut_after, "Frames read per meter at most (default 3)");
        // expected(0, 1) allows --app-reset with no value. run_scan reads a present but empty
        // value as a reset without a byte.
        sub->add_option("--app-reset", a->app_reset, "Send an application reset, with this byte when given")
            ->expected(0, 1);
        sub->add_flag("--snd-nke", a->snd_nke, "Send SND_NKE before reading a meter");
        sub->add_option("--fix-c", a->fix_c, "Fixed C field: 5 (0x5X) or 7 (0x7X)");
        sub->add_flag("--remote", a->remote, "Remote scan: 10 s more for every answer");
        sub->add_flag("--quick", a->quick,
                      "Quick scan (line timing): wait the line's answer window instead of the design's pauses");
        sub->add_flag("--json", a->json, "Print the meters as JSON");
        sub->add_flag("--check-bcd", a->check_bcd, "Saving: BCD values converted to integers");
        sub->add_option("--save", a->save, "Save the meters found as this network file (M_Bus.xml)");
        sub->add_option("--start", a->start, "Saving: first Modbus register (default 1)");
        sub->add_flag("--append", a->append, "Saving: add the meters to the file's nodes");
        sub->add_option("--node-start", a->node_start, "Saving: ID=REGISTER, a node's own start register");
        sub->add_flag("--node-state", a->node_state, "Saving with --node-start: a node state register per node");
        sub->add_flag("--ident-num", a->ident_num, "Saving with --node-start: identification registers per node");
        return [a, context] { return run_scan(*a, context); };
    }};

}  // namespace
}  // namespace gatecraft::cli
