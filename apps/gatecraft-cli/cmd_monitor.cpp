// gatecraft-cli monitor: reads the registers a project's gateway publishes and
// shows them by the project's register map: one table per poll (register,
// node, variable, raw words, value, unit, status), or one JSON document per
// poll. Exit code 0 when every register answered, 1 when some did not, 2 when
// the gateway could not be reached (or on any other error).
#ifdef GATECRAFT_HAVE_MODBUS

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "command_registry.h"
#include "common/error.h"
#include "common/utf8_path.h"
#include "compiler/compile_bin.h"
#include "json_text.h"
#include "live/modbus_client_qt.h"
#include "live/register_values.h"
#include "parameters/pargen.h"

namespace gatecraft::cli {
namespace {

struct MonitorOptions {
    std::string project_folder;
    std::string tcp;
    std::string rtu;
    int baud = 0;         // 0: from ParGen.xml
    std::string parity;   // empty: from ParGen.xml
    int id = 0;           // 0: from ParGen.xml
    int function = 3;
    double every = 1.0;
    int count = 1;
    bool json = false;
    int timeout_ms = 1000;
    int profile = 1;
};

std::string words_text(const std::vector<uint16_t>& words) {
    std::string s;
    char buf[8];
    for (uint16_t w : words) {
        std::snprintf(buf, sizeof buf, "%s%04X", s.empty() ? "" : " ", w);
        s += buf;
    }
    return s;
}

void print_table(const std::vector<live::LiveRegister>& map, const std::vector<live::LiveValue>& values) {
    std::printf("%-11s %-28s %-28s %-20s %-16s %-6s %s\n", "register", "node", "variable", "raw", "value", "unit",
                "status");
    for (size_t i = 0; i < map.size(); ++i) {
        const auto& r = map[i].range;
        const std::string reg = std::to_string(r.first) + (r.last != r.first ? "-" + std::to_string(r.last) : "");
        const std::string node = std::to_string(r.node_position) + " " + r.node_description;
        const std::string var = r.variable_description.empty() ? compiler::register_kind_text(r.kind)
                                                               : r.variable_description;
        std::printf("%-11s %-28s %-28s %-20s %-16s %-6s %s\n", reg.c_str(), node.c_str(), var.c_str(),
                    words_text(values[i].raw).c_str(), values[i].text.c_str(), map[i].unit.c_str(),
                    values[i].status.c_str());
    }
    std::printf("\n");
}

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
        if (v.number) std::cout << json_number(*v.number);
        else if (!v.text.empty()) std::cout << json_string(v.text);
        else std::cout << "null";
        std::cout << ", \"unit\": " << json_string(map[i].unit) << ", \"status\": " << json_string(v.status) << "}";
    }
    std::cout << "]}" << std::endl;
}

live::ModbusTarget target_of(const MonitorOptions& o) {
    live::ModbusTarget t;
    t.function = o.function;
    t.timeout_ms = o.timeout_ms;
    if (!o.tcp.empty()) {
        t.tcp = true;
        const auto hp = live::parse_host_port(o.tcp, 502);
        if (!hp) throw Error("\"" + o.tcp + "\" is not HOST or HOST:PORT");
        t.host = hp->host;
        t.port = hp->port;
        return t;
    }
    // The serial slave's settings of the project as defaults.
    const GeneralParameters p = load_general_parameters(path_from_utf8(o.project_folder) / "ParGen.xml",
                                                        o.profile);
    static const int kBauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    const int baud_index = p.list_index("Mod_Baud");
    t.tcp = false;
    t.serial_port = o.rtu;
    t.baud = o.baud ? o.baud : (baud_index >= 0 && baud_index < 8 ? kBauds[baud_index] : 9600);
    const int par = p.list_index("Mod_Par");
    t.parity = !o.parity.empty() ? static_cast<char>(std::toupper(static_cast<unsigned char>(o.parity[0])))
                                 : (par == 1 ? 'E' : par == 2 ? 'O' : 'N');
    t.stop_bits = p.list_index("Mod_StopBit") == 1 ? 2 : 1;
    t.server_id = o.id ? o.id : p.number("Mod_Id").value_or(1);
    return t;
}

int run_monitor(const MonitorOptions& o) {
    const live::LiveProject project = live::load_live_project(path_from_utf8(o.project_folder), o.profile);
    const auto& map = project.map;
    const live::LiveSettings& settings = project.settings;
    const live::ModbusTarget target = target_of(o);

    int argc = 1;
    char name[] = "gatecraft-cli";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    live::ModbusPoller poller(target);
    int polls = 0;
    int result = 0;
    std::function<void()> next_poll = [&] {
        poller.poll(map, [&](std::vector<live::RegisterRead> reads) {
            const auto values = live::interpret_all(map, reads, settings);
            if (o.json) print_json(map, values);
            else print_table(map, values);
            bool any_answer = reads.empty(), all_answered = true;
            for (const auto& r : reads) {
                if (r.status == live::ReadStatus::Ok) any_answer = true;
                else all_answered = false;
            }
            const bool unreachable = !reads.empty() && std::all_of(reads.begin(), reads.end(), [](const auto& r) {
                return r.status == live::ReadStatus::NotConnected;
            });
            if (unreachable) {
                const std::string why = reads.front().error.empty() ? "no connection" : reads.front().error;
                std::cerr << "Error: the gateway could not be reached: " << why << "\n";
                result = 2;
            } else if (!all_answered && result == 0) {
                result = 1;
            }
            (void)any_answer;
            if (++polls >= o.count || unreachable) {
                QCoreApplication::exit(0);
            } else {
                QTimer::singleShot(static_cast<int>(o.every * 1000), next_poll);
            }
        });
    };
    QTimer::singleShot(0, next_poll);
    app.exec();
    return result;
}

const CommandRegistration registration{
    "monitor", [](CLI::App& app, const Context& context) -> std::function<int()> {
        auto options = std::make_shared<MonitorOptions>();
        CLI::App* sub = app.add_subcommand(
            "monitor", "Read the registers the gateway publishes and show them by the project's register map");
        add_project_folder(sub, options->project_folder);
        auto* tcp = sub->add_option("--tcp", options->tcp, "Modbus TCP: HOST or HOST:PORT (port 502 unless given)");
        auto* rtu = sub->add_option("--rtu", options->rtu, "Modbus RTU: serial port");
        tcp->excludes(rtu);
        sub->add_option("--baud", options->baud, "RTU baud rate (default: the project's)");
        sub->add_option("--parity", options->parity, "RTU parity N, E or O (default: the project's)")
            ->check(CLI::IsMember({"N", "E", "O", "n", "e", "o"}));
        sub->add_option("--id", options->id, "RTU server id (default: the project's)")->check(CLI::Range(1, 247));
        sub->add_option("--function", options->function, "3 holding or 4 input registers")
            ->check(CLI::IsMember({3, 4}));
        sub->add_option("--every", options->every, "Seconds between polls")->check(CLI::Range(0.1, 3600.0));
        sub->add_option("--count", options->count, "Number of polls")->check(CLI::Range(1, 1000000));
        sub->add_option("--timeout", options->timeout_ms, "Milliseconds to wait for an answer")
            ->check(CLI::Range(50, 60000));
        sub->add_flag("--json", options->json, "One JSON document per poll");
        add_profile_option(sub, options->profile, context);
        return [options] {
            if (options->tcp.empty() && options->rtu.empty()) throw Error("Give --tcp HOST[:PORT] or --rtu PORT");
            return run_monitor(*options);
        };
    }};

}  // namespace
}  // namespace gatecraft::cli

#endif  // GATECRAFT_HAVE_MODBUS
