// The options that name a gateway's Modbus side on the command line (--tcp
// HOST[:PORT] or --rtu PORT with the serial line), and the target they give
// with the project's own serial slave settings as defaults.
#pragma once
#ifdef GATECRAFT_HAVE_MODBUS

#include <cctype>
#include <filesystem>
#include <string>

#include <CLI/CLI.hpp>

#include "common/error.h"
#include "common/project_files.h"
#include "live/modbus_client_qt.h"
#include "parameters/pargen.h"

namespace gatecraft::cli {

struct ModbusTargetOptions {
    std::string tcp;
    std::string rtu;
    int baud = 0;        // 0: from ParGen.xml
    std::string parity;  // empty: from ParGen.xml
    int id = 0;          // 0: from ParGen.xml
    int timeout_ms = 1000;
    bool given() const { return !tcp.empty() || !rtu.empty(); }
};

inline void add_modbus_target_options(CLI::App* sub, ModbusTargetOptions& o) {
    auto* tcp = sub->add_option("--tcp", o.tcp, "Modbus TCP: HOST or HOST:PORT (port 502 unless given)");
    auto* rtu = sub->add_option("--rtu", o.rtu, "Modbus RTU: serial port");
    tcp->excludes(rtu);
    sub->add_option("--baud", o.baud, "RTU baud rate (default: the project's)");
    sub->add_option("--parity", o.parity, "RTU parity N, E or O (default: the project's)")
        ->check(CLI::IsMember({"N", "E", "O", "n", "e", "o"}));
    sub->add_option("--id", o.id, "RTU server id (default: the project's)")->check(CLI::Range(1, 247));
    sub->add_option("--timeout", o.timeout_ms, "Milliseconds to wait for an answer")->check(CLI::Range(50, 60000));
}

inline live::ModbusTarget modbus_target(const ModbusTargetOptions& o, const std::filesystem::path& project_folder,
                                        int profile) {
    live::ModbusTarget t;
    t.timeout_ms = o.timeout_ms;
    if (!o.tcp.empty()) {
        const auto hp = live::parse_host_port(o.tcp, 502);
        if (!hp) throw Error("\"" + o.tcp + "\" is not HOST or HOST:PORT");
        t.tcp = true;
        t.host = hp->host;
        t.port = hp->port;
        return t;
    }
    // The serial slave's settings of the project as defaults.
    const GeneralParameters p = load_general_parameters(project_folder / kParGenFileName, profile);
    static constexpr int kBauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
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

// "127.0.0.1:1502" or "/dev/ttyUSB0 9600 8E1 id 1": where a poll went.
inline std::string modbus_target_text(const live::ModbusTarget& t) {
    if (t.tcp) return t.host + ":" + std::to_string(t.port);
    return t.serial_port + " " + std::to_string(t.baud) + " 8" + std::string(1, t.parity) +
           std::to_string(t.stop_bits) + " id " + std::to_string(t.server_id);
}

}  // namespace gatecraft::cli

#endif  // GATECRAFT_HAVE_MODBUS
