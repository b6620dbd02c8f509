// gatecraft-cli monitor: reads the registers a project's gateway publishes and
// shows them by the project's register map: one table per poll (register,
// node, variable, raw words, value, unit, status), or one JSON document per
// poll; with --csv every poll is also appended to a record file. Ctrl+C ends
// it between polls, the record file holding every poll taken. Exit code 0
// when every register answered, 1 when some did not (or answered what was
// not asked), 2 when the gateway could not be reached (or on any other error).
#ifdef GATECRAFT_HAVE_MODBUS

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "command_registry.h"
#include "common/error.h"
#include "common/utf8_path.h"
#include "compiler/compile_bin.h"
#include "json_text.h"
#include "live/live_log.h"
#include "live/modbus_client_qt.h"
#include "live/register_values.h"
#include "modbus_target_options.h"
#include "parameters/pargen.h"

namespace gatecraft::cli {
namespace {

// The defaults read holding registers (function 3) in a single poll, with one second between polls
// when --count asks for more.
struct MonitorOptions {
    std::string project_folder;
    ModbusTargetOptions target;
    int function = 3;
    double every = 1.0;
    int count = 1;
    bool json = false;
    std::string csv;
    int profile = 1;
};

// printf pads each column to its width but does not cut longer texts, so a long node or variable
// description widens its row instead of being truncated.
void print_table(const std::vector<live::LiveRegister>& map, const std::vector<live::LiveValue>& values) {
    std::printf("%-11s %-28s %-28s %-20s %-16s %-12s %s\n", "register", "node", "variable", "raw", "value", "unit",
                "status");
    for (size_t i = 0; i < map.size(); ++i) {
        const auto& r = map[i].range;
        // A one-register range prints as "100", a longer one as "100-101".
        const std::string reg = std::to_string(r.first) + (r.last != r.first ? "-" + std::to_string(r.last) : "");
        const std::string node = std::to_string(r.node_position) + " " + r.node_description;
        // Ranges without a variable, such as node state registers, show their register kind in the
        // variable column.
        const std::string var = r.variable_description.empty() ? compiler::register_kind_text(r.kind)
                                                               : r.variable_description;
        std::printf("%-11s %-28s %-28s %-20s %-16s %-12s %s\n", reg.c_str(), node.c_str(), var.c_str(),
                    live::words_text(values[i].raw).c_str(), values[i].text.c_str(), live::shown_unit(map[i]).c_str(),
                    live::status_text(values[i]).c_str());
    }
    std::printf("\n");
}

// Each poll is a single line of JSON. std::endl flushes it, so a program reading the pipe sees
// every poll as soon as it is taken.
void print_json(const std::vector<live::LiveRegister>& map, const std::vector<live::LiveValue>& values) {
    std::cout << "{\"registers\": [";
    for (size_t i = 0; i < map.size(); ++i) {
        const auto& r = map[i].range;
        const auto& v = values[i];
        std::cout << (i ? ", " : "") << "{\"first\": " << r.first << ", \"last\": " << r.last
                  << ", \"kind\": " << json_string(compiler::register_kind_text(r.kind))
                  << ", \"node\": " << r.node_position << ", \"variable\": " << json_string(r.variable_description)
                  << ", \"raw\": [";
        for (size_t k = 0; k < v.raw.size(); ++k) std::cout << (k ? ", " : "") << v.raw[k];
        std::cout << "], \"value\": ";
        // A numeric value is written as a JSON number, otherwise as its text, and as null when
        // there is neither.
        if (v.number) std::cout << json_number(*v.number);
        else if (!v.text.empty()) std::cout << json_string(v.text);
        else std::cout << "null";
        // exact: the value is the meter's value in `unit` (false: the gateway
        // publishes the mantissa without its exponent).
        const bool exact = v.answered ? v.exact : map[i].exact;
        std::cout << ", \"unit\": " << json_string(map[i].unit) << ", \"exact\": " << (exact ? "true" : "false")
                  << ", \"status\": " << json_string(live::status_text(v)) << "}";
    }
    std::cout << "]}" << std::endl;
}

// The connection comes from the shared Modbus target options and the project; the function code is
// then set from --function.
live::ModbusTarget target_of(const MonitorOptions& o) {
    live::ModbusTarget t = modbus_target(o.target, path_from_utf8(o.project_folder), o.profile);
    t.function = o.function;
    return t;
}

// Set by the SIGINT handler and read by the wait and the poll loop; being atomic, the handler's
// store is seen by the main loop.
std::atomic<bool> g_interrupted{false};

extern "C" void on_monitor_interrupt(int) { g_interrupted.store(true); }

// Waits between two polls; false when Ctrl+C came meanwhile.
bool wait_between_polls(double seconds) {
    using Clock = std::chrono::steady_clock;
    // The deadline is taken once, so --every 0.25 waits until 250 ms after the call, not after the
    // previous poll began.
    const auto end = Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (g_interrupted.load() || Clock::now() >= end) loop.quit();
    });
    // The 20 ms tick checks both the interrupt and the deadline, so Ctrl+C ends a wait within
    // about one tick, and a wait can run up to one tick past its deadline.
    tick.start(20);
    loop.exec();
    return !g_interrupted.load();
}

int run_monitor(const MonitorOptions& o) {
    // The project is loaded and the record file opened before the Qt application exists and before
    // SIGINT is redirected, so an error here leaves the previous handler in place.
    const live::LiveProject project = live::load_live_project(path_from_utf8(o.project_folder), o.profile);
    const live::ModbusTarget target = target_of(o);
    std::optional<live::LiveRecordFile> record;
    if (!o.csv.empty()) record.emplace(path_from_utf8(o.csv));

    // Qt requires argc and argv to stay valid for as long as the application object lives, hence
    // these locals in the same scope as app.
    int argc = 1;
    char name[] = "gatecraft-cli";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    live::ModbusPoller poller(target);
    g_interrupted.store(false);
    // The previous SIGINT handler is kept so that it can be restored once the polls end.
    auto previous = std::signal(SIGINT, on_monitor_interrupt);
    int result = 0;
    // The first poll is taken at once; the wait runs only between polls.
    for (int n = 0; n < o.count; ++n) {
        if (n > 0 && !wait_between_polls(o.every)) break;
        const live::LivePoll poll = live::poll_once(poller, project);
        if (o.json) print_json(project.map, poll.values);
        else print_table(project.map, poll.values);
        // The poll is recorded before its outcome is judged, so the record file also holds the
        // poll that found the gateway unreachable.
        if (record) record->append_poll(project.map, poll.values, poll.time);
        const live::PollOutcome outcome = live::poll_outcome(poll.reads);
        // An unreachable gateway ends the monitor at once with exit code 2. The first read's error
        // text is shown, or "no connection" when it is empty.
        if (outcome == live::PollOutcome::Unreachable) {
            const std::string why = poll.reads.front().error.empty() ? "no connection" : poll.reads.front().error;
            std::cerr << "Error: the gateway could not be reached: " << why << "\n";
            result = 2;
            break;
        }
        // One poll with missing answers sets 1 for the whole run; later complete polls do not
        // reset it.
        if (outcome == live::PollOutcome::SomeDidNot) result = 1;
        // Ctrl+C during a poll ends the loop only after that poll has been printed and recorded.
        if (g_interrupted.load()) break;
    }
    std::signal(SIGINT, previous);
    return result;
}

const CommandRegistration registration{
    "monitor", [](CLI::App& app, const Context& context) -> std::function<int()> {
        auto options = std::make_shared<MonitorOptions>();
        CLI::App* sub = app.add_subcommand(
            "monitor", "Read the registers the gateway publishes and show them by the project's register map");
        add_project_folder(sub, options->project_folder);
        add_modbus_target_options(sub, options->target);
        sub->add_option("--function", options->function, "3 holding or 4 input registers")
            ->check(CLI::IsMember({3, 4}));
        // --every is limited to 0.1 to 3600 seconds and --count to 1 to 1000000 polls.
        sub->add_option("--every", options->every, "Seconds between polls")->check(CLI::Range(0.1, 3600.0));
        sub->add_option("--count", options->count, "Number of polls")->check(CLI::Range(1, 1000000));
        sub->add_flag("--json", options->json, "One JSON document per poll");
        sub->add_option("--csv", options->csv,
                        "Append every poll to this CSV file (time, registers, node, variable, raw, value, unit, "
                        "status)");
        add_profile_option(sub, options->profile, context);
        return [options] {
            // The target is checked when the command runs, so a missing --tcp or --rtu becomes an
            // Error with exit code 2.
            if (!options->target.given()) throw Error("Give --tcp HOST[:PORT] or --rtu PORT");
            return run_monitor(*options);
        };
    }};

}  // namespace
}  // namespace gatecraft::cli

#endif  // GATECRAFT_HAVE_MODBUS
