// gateway-sim: a stand-in for a model 7410 gateway during development, tests
// and the demo. Serial part: a pseudo-terminal whose device side answers as
// the gateway's bootloader (regions 0 and 1, the protection word, the write
// and read commands), with fault injection and optional pacing at line rate.
#include <CLI/CLI.hpp>
#include <chrono>
#include <iostream>
#include <thread>

#include <mutex>

#include "common/atomic_file.h"
#include "common/gateway_interface.h"
#include "common/ping.h"
#include "loader/sim_bootloader.h"
#include "pty_posix.h"
#ifdef GATECRAFT_HAVE_MODBUS
#include <QCoreApplication>
#include <QTimer>

#include "modbus_server_qt.h"
#endif
#include "mbus_serial.h"
#include "udp_converter.h"
#include "udp_radio.h"

namespace {

using Clock = std::chrono::steady_clock;

// Time a number of characters takes on the line: 10 bits each (8N1).
Clock::duration line_time(size_t characters, int baud) {
    // The product is formed in long long before the division, and the caller only calls this with
    // a rate above zero. For example, 10 characters at 9600 bit/s give 10 * 10 * 1000000 / 9600 =
    // 10416 µs, with the fraction cut off.
    return std::chrono::microseconds(static_cast<long long>(characters) * 10 * 1000000 / baud);
}

// Everything the simulator serves stays on this machine: an address outside
// 127.0.0.0/8 (0.0.0.0 would listen on every interface) is refused.
bool loopback_only(const char* option, const std::string& address) {
    const auto parsed = gatecraft::parse_ipv4(address);
    if (parsed && (*parsed)[0] == 127) return true;
    std::cerr << "gateway-sim: " << option << " \"" << address
              << "\": only a loopback address (127.0.0.0/8) is served" << std::endl;
    return false;
}

}  // namespace

// Returns 1 when any option or service fails to start, and 0 after a normal stop. The services
// start in this order: radio, M-Bus serial, UDP converter, then the bootloader terminal. Serving
// lasts until a stop signal. After that the link is removed, the regions are dumped and the counts
// are printed.
static int run_simulator(int argc, char** argv) {
    using namespace gatecraft;
    CLI::App app{"Simulated gateway: serial bootloader of a model 7410 on a pseudo-terminal"};
    loader::SimBootloaderOptions options;
    std::string link;
    std::string dump;
    int pace = 0;
    app.add_option("--serial-link", link, "Also reach the device side through this path (a symbolic link)");
    app.add_option("--protection", options.protection_word, "Protection word at 0x3F000 (0, 27, 63 allow writing)");
    app.add_option("--nak-every", options.nak_every, "Refuse every Nth write command")->check(CLI::NonNegativeNumber);
    app.add_option("--corrupt-every", options.corrupt_every,
                   "Return one wrong byte (with a matching checksum) in every Nth region read")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--silent-after", options.silent_after, "Answer nothing after N commands");
    app.add_option("--pace", pace, "Deliver commands and answers at this line rate in bit/s (0: at once)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--dump", dump, "On exit, write region 0 followed by region 1 into this file");
    sim::ConverterOptions converter;
    app.add_option("--udp", converter.udp_ip,
                   "Serve the converter's analyzer channel on UDP port 10000 of this (loopback) address");
    app.add_option("--meter", converter.meters,
                   "A virtual M-Bus meter on the line: ADDR:FILE[,FILE...][@ID][+DELAY] (DELAY: its response delay)");
    app.add_flag("--fast", converter.fast, "M-Bus: answer at once instead of at the line's timing");
    app.add_option("--response-delay", converter.response_delay,
                   "M-Bus: the meters' response delay: min, max, late, random[:SEED] or milliseconds (default min)");
    app.add_option("--mbus-serial", converter.mbus_serial,
                   "Also serve the virtual meters as a serial M-Bus on a pseudo-terminal linked here");
    app.add_flag("--silent", converter.faults.silent, "Converter: answer nothing");
    app.add_option("--drop-every", converter.faults.drop_every, "Converter: leave every Nth answer unsent")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--delay-ms", converter.faults.delay_ms, "Converter: send every answer N ms late")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--garble-every", converter.faults.garble_every, "Converter: change one byte of every Nth answer")
        ->check(CLI::NonNegativeNumber);
    std::string modbus_tcp;
    std::string bank;
    int profile = 1;
    app.add_option("--modbus-tcp", modbus_tcp,
                   "Serve the configured registers as a Modbus TCP slave on ADDR:PORT (a loopback address)");
    app.add_option("--bank", bank, "Modbus: the configuration from this bank.bin instead of the flashed one")
        ->check(CLI::ExistingFile);
    app.add_option("--profile", profile, "Modbus: model profile of the configuration");
    sim::RadioOptions radio;
    app.add_option("--radio", radio.module, "Radio module on the wireless channel: telit or radiocrafts")
        ->check(CLI::IsMember({"telit", "radiocrafts"}));
    app.add_option("--radio-port", radio.port, "UDP port of the wireless channel (default 502)")
        ->default_val(gateway::kDefaultWirelessPort);
    app.add_option("--radio-ip", radio.ip,
                   "Loopback address of the wireless channel (not 127.0.0.1: the capture binds the port there)")
        ->default_val("127.0.0.2");
    app.add_option("--telegrams", radio.telegrams_file, "Telegrams the module hears (telegrams.tsv format)");
    app.add_option("--every-ms", radio.every_ms, "One telegram every N ms")->check(CLI::PositiveNumber);
    app.add_flag("--radio-silent", radio.faults.silent, "Radio: answer nothing");
    app.add_option("--radio-refuse", radio.faults.refuse_command, "Radio: refuse the Nth module command (0-based)");
    app.add_option("--radio-mute-from", radio.faults.mute_from_command,
                   "Radio: answer no module command from the Nth (0-based) on");
    app.add_option("--radio-flood", radio.flood, "Radio: N telegrams of made-up meters every 10 ms")
        ->check(CLI::NonNegativeNumber);
    // On --help or a parse error, CLI11_PARSE returns CLI11's exit code from here, before any
    // terminal or socket is opened.
    CLI11_PARSE(app, argc, argv);
    if ((!converter.udp_ip.empty() && !loopback_only("--udp", converter.udp_ip)) ||
        (!radio.module.empty() && !loopback_only("--radio-ip", radio.ip)) ||
        (!modbus_tcp.empty() && !loopback_only("--modbus-tcp", modbus_tcp.substr(0, modbus_tcp.rfind(':'))))) {
        return 1;
    }

    // Declared outside the block so that it lives until the radio is stopped and its count is read
    // at the end.
    sim::UdpRadioService radio_service;
    if (!radio.module.empty()) {
        std::vector<std::vector<uint8_t>> telegrams;
        if (!radio.telegrams_file.empty()) {
            size_t skipped = 0;
            // Lines that are not telegrams are counted in `skipped`. A file with no telegram at
            // all is fatal, while without --telegrams an empty list goes to start.
            telegrams = sim::read_telegram_file(radio.telegrams_file, skipped);
            if (telegrams.empty()) {
                std::cerr << "gateway-sim: no telegrams in " << radio.telegrams_file << std::endl;
                return 1;
            }
            if (skipped) std::cerr << "gateway-sim: skipped " << skipped << " lines that are not telegrams" << std::endl;
        }
        std::string error;
        if (!radio_service.start(radio, std::move(telegrams), error)) {
            std::cerr << "gateway-sim: " << error << std::endl;
            return 1;
        }
        std::cout << "radio: " << radio.module << " on " << radio.ip << ":" << radio.port << std::endl;
    }

    // With --fast, bus_timing stays empty, so the M-Bus serial service writes its answers without
    // line timing. A bad --response-delay or --meter throws, and the run ends with 1.
    std::optional<sim::BusTiming> bus_timing;
    std::vector<sim::VirtualMeter> bus_meters;
    try {
        if (!converter.fast) bus_timing = sim::parse_bus_timing(converter.response_delay);
        for (const std::string& option : converter.meters) bus_meters.push_back(sim::parse_meter_option(option));
    } catch (const std::exception& e) {
        std::cerr << "gateway-sim: " << e.what() << std::endl;
        return 1;
    }
    sim::MBusSerialService mbus_serial;
    if (!converter.mbus_serial.empty()) {
        std::string error;
        // The meters are taken by value, so bus_meters stays whole for the UDP service.
        if (!mbus_serial.start(converter.mbus_serial, bus_meters, bus_timing, error)) {
            std::cerr << "gateway-sim: " << error << std::endl;
            return 1;
        }
        std::cout << "mbus-serial: " << mbus_serial.device_path() << " -> " << converter.mbus_serial << std::endl;
    }

    sim::UdpConverterService udp;
    if (!converter.udp_ip.empty()) {
        // A copy, because it is moved into udp.start. The count is taken before the move for the
        // same reason.
        std::vector<sim::VirtualMeter> meters = bus_meters;
        std::string error;
        const size_t count = meters.size();
        if (!udp.start(converter.udp_ip, std::move(meters), converter.faults, error, bus_timing)) {
            std::cerr << "gateway-sim: " << error << std::endl;
            return 1;
        }
        std::cout << "udp: " << converter.udp_ip << ":" << gateway::kAnalyzerPort << ", meters: " << count << std::endl;
    }

    sim::PseudoTerminal pty;
    std::string error;
    if (!pty.open(error)) {
        std::cerr << "gateway-sim: " << error << std::endl;
        return 1;
    }
    // The link can only be made after open, since it points at the path the terminal received.
    if (!link.empty() && !sim::make_link(pty.device_path(), link, error)) {
        std::cerr << "gateway-sim: " << error << std::endl;
        return 1;
    }
    // The stop flag set here is what every serving loop polls to end.
    sim::install_stop_signals();
    std::cout << "serial: " << pty.device_path() << (link.empty() ? "" : " -> ") << link << std::endl;

    loader::SimBootloader device(options);
    std::mutex device_mutex;  // the serial loop writes the regions the Modbus side reads
    // Captures everything by reference. It runs on a thread of its own when Modbus is served,
    // otherwise on this thread. Because a wait times out after 100 ms, a stop is noticed within
    // that time.
    auto serve_serial = [&] {
    Clock::time_point rx_free = Clock::now();  // when the last received character has arrived
    Clock::time_point tx_free = Clock::now();  // when the last answer has left
    while (!sim::stop_requested()) {
        if (!pty.wait_readable(100)) continue;
        const std::string bytes = pty.read_available();
        // A readable terminal can still yield no bytes; feeding nothing is skipped.
        if (bytes.empty()) continue;
        std::string answer;
        {
            std::lock_guard<std::mutex> lock(device_mutex);
            // The bytes may hold part of a command or several commands; feed returns whatever
            // answer is due. The lock covers only feed, so a region copy taken for Modbus never
            // sees a write half applied.
            answer = device.feed(bytes);
        }
        if (pace > 0) {
            // Arrivals pile up at line rate. At 9600 bit/s, 10 bytes read at time t give rx_free =
            // t + 10416 µs, and a 3-byte answer then gives tx_free = rx_free + 3125 µs. The answer
            // is sent only once the request could have arrived at that rate.
            rx_free = std::max(rx_free, Clock::now()) + line_time(bytes.size(), pace);
            if (!answer.empty()) {
                tx_free = std::max(tx_free, rx_free) + line_time(answer.size(), pace);
                // Without an answer nothing sleeps; the received bytes only push rx_free on.
                std::this_thread::sleep_until(tx_free);
            }
        }
        if (!answer.empty()) pty.write_all(answer);
    }
    };
#ifdef GATECRAFT_HAVE_MODBUS
    if (!modbus_tcp.empty()) {
        // The Modbus slave runs on Qt's event loop; the serial line keeps its own thread.
        int qt_argc = 1;
        QCoreApplication qt(qt_argc, argv);
        sim::ModbusServerService::Options m;
        const size_t colon = modbus_tcp.rfind(':');
        m.address = modbus_tcp.substr(0, colon);
        m.port = colon == std::string::npos ? 502 : std::atoi(modbus_tcp.c_str() + colon + 1);
        m.profile = profile;
        if (!bank.empty()) m.bank = bank;
        try {
            // The Modbus side parses the meter options into its own list.
            for (const std::string& option : converter.meters) m.meters.push_back(sim::parse_meter_option(option));
        } catch (const std::exception& e) {
            std::cerr << "gateway-sim: " << e.what() << std::endl;
            return 1;
        }
        // Runs on the Qt thread while the serial thread may be writing the regions; the mutex
        // makes it a consistent copy of region 1.
        m.flashed_region = [&] {
            std::lock_guard<std::mutex> lock(device_mutex);
            return device.region(1);
        };
        sim::ModbusServerService modbus(std::move(m));
        if (!modbus.start(error)) {
            std::cerr << "gateway-sim: " << error << std::endl;
            return 1;
        }
        std::cout << "modbus-tcp: " << modbus_tcp << std::endl;
        // Started only after the Modbus server has started, so the early returns above never leave
        // a thread running.
        std::thread serial(serve_serial);
        QTimer stop;
        // Every 100 ms the stop flag is checked to end the event loop. The serial loop watches the
        // same flag, so the join that follows returns.
        QObject::connect(&stop, &QTimer::timeout, [] {
            if (sim::stop_requested()) QCoreApplication::quit();
        });
        stop.start(100);
        qt.exec();
        // The thread must be joined before it goes out of scope; destroying a joinable std::thread
        // calls std::terminate.
        serial.join();
    } else {
        serve_serial();
    }
#else
    if (!modbus_tcp.empty()) {
        std::cerr << "gateway-sim: this build has no Modbus server" << std::endl;
        return 1;
    }
    serve_serial();
#endif

    if (!link.empty()) sim::remove_link(link);
    if (!dump.empty()) {
        try {
            // The regions are dumped only after serving has stopped, so they no longer change
            // while they are written.
            write_file_atomically(dump, device.dump());
        } catch (const std::exception& e) {
            std::cerr << "gateway-sim: " << e.what() << std::endl;
            return 1;
        }
    }
    std::cout << "commands: " << device.commands() << std::endl;
    if (!radio.module.empty()) {
        // Stopped before forwarded() is read, so the printed count is final.
        radio_service.stop();
        std::cout << "telegrams forwarded: " << radio_service.forwarded() << std::endl;
    }
    return 0;
}

// The last handler: a failure nobody foresaw is printed, never an abort.
int main(int argc, char** argv) {
    try {
        return run_simulator(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "gateway-sim: " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "gateway-sim: unexpected failure" << std::endl;
    }
    // 2 marks an unexpected failure, apart from the 1 of a refused option or service.
    return 2;
}
