// The wireless capture's real UDP path under load: gateway-sim's radio module
// forwards the shared telegrams at 1,000 a second for 30 s to the capture
// (Qt UDP channel, listener thread, reception, meter list); a stand-in for the
// scan window takes the notifications on its own thread, as queued signals
// would reach it, and reads the guarded meter list every 10 ms as its polling
// timer does. Reported: telegrams the simulator sent, telegrams lost (target
// 0) and the window thread's longest stall (target under 50 ms), with the
// part of it spent reading the meter list (waiting for the capture's lock and
// copying). Both are wall times: on a loaded machine they include the time the
// thread waited for a core.
//
// Run: wmbus_udp_bench [--benchmark_...]; GATECRAFT_BENCH_SECONDS shortens it.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "scan/scan_worker.h"
#include "scan/udp_channel_qt.h"
#include "scan/wireless_capture.h"

namespace {

namespace fs = std::filesystem;
using namespace gatecraft::scan;
using Clock = std::chrono::steady_clock;

std::string run_shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    return out;
}

// The window's side: notifications queued to its thread, drained there.
struct WindowStandIn {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::pair<int, TSlave_wMBus>> queue;
    std::atomic<bool> quit{false};
    uint64_t received = 0;
    double longest_stall_ms = 0;      // one turn of the window thread, wall time
    double longest_list_read_ms = 0;  // of which reading the guarded meter list

    void run(TWirelessCapture& capture) {
        auto last_poll = Clock::now();
        while (!quit.load()) {
            std::deque<std::pair<int, TSlave_wMBus>> batch;
            {
                std::unique_lock lock(mutex);
                cv.wait_for(lock, std::chrono::milliseconds(10), [&] { return !queue.empty() || quit.load(); });
                batch.swap(queue);
            }
            const auto busy_from = Clock::now();
            received += batch.size();
            for (auto& [index, meter] : batch) benchmark::DoNotOptimize(meter.List_Var.size() + static_cast<size_t>(index));
            if (busy_from - last_poll >= std::chrono::milliseconds(10)) {
                const auto read_from = Clock::now();
                const auto meters = capture.wMBus_Slave_List();  // the polling timer's read
                benchmark::DoNotOptimize(meters.size());
                longest_list_read_ms = std::max(
                    longest_list_read_ms, std::chrono::duration<double, std::milli>(Clock::now() - read_from).count());
                last_poll = busy_from;
            }
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - busy_from).count();
            longest_stall_ms = std::max(longest_stall_ms, ms);
        }
    }
};

void BM_UdpCaptureAt1000PerSecond(benchmark::State& state) {
    const fs::path sim = fs::path(GATECRAFT_BINARY_DIR) / "tools" / "gatewaysim" / "gateway-sim";
    const fs::path telegrams = fs::path(GATECRAFT_SHARED_TESTDATA) / "wmbus" / "telegrams.tsv";
    if (!fs::exists(sim) || !fs::exists(telegrams)) {
        state.SkipWithError("gateway-sim or the shared telegrams not found");
        return;
    }
    const char* env = std::getenv("GATECRAFT_BENCH_SECONDS");
    const int seconds = env ? std::max(1, std::atoi(env)) : 30;
    static int argc = 1;
    static char name[] = "wmbus_udp_bench";
    static char* argv[] = {name, nullptr};
    std::optional<QCoreApplication> qt;
    if (!QCoreApplication::instance()) qt.emplace(argc, argv);

    for (auto _ : state) {
        std::mt19937 rng{std::random_device{}()};
        const int port = 20000 + static_cast<int>(rng() % 30000);
        const std::string ip = "127.0." + std::to_string(1 + rng() % 250) + "." + std::to_string(2 + rng() % 250);
        const fs::path log = fs::temp_directory_path() / ("wmbus_udp_bench_" + std::to_string(port) + ".log");
        const std::string pid = run_shell(sim.string() + " --radio telit --radio-ip " + ip + " --radio-port " +
                                          std::to_string(port) + " --telegrams " + telegrams.string() +
                                          " --every-ms 1 > " + log.string() + " 2>&1 & echo $!");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));

        SteadyTickClock clock;
        ThreadSleeper sleeper;
        UdpDatagramChannel channel;
        TMBusScanDecode engine(clock, sleeper, channel);
        TWirelessCapture& capture = attach_wireless_capture(engine);
        WindowStandIn window;
        std::thread window_thread([&] { window.run(capture); });
        {
            ScanWorker worker(engine);
            engine.Event_Run().set();
            capture.Start_Scan_Wireless(TSelectHard::shEthernet, ip, static_cast<uint16_t>(port), kModeT, 0, false,
                                        [&window](int index, const TSlave_wMBus& meter) {
                                            {
                                                std::lock_guard lock(window.mutex);
                                                window.queue.emplace_back(index, meter);
                                            }
                                            window.cv.notify_one();
                                        });
            const auto setup_deadline = Clock::now() + std::chrono::seconds(10);
            while (!capture.listening() && engine.FInScan() && Clock::now() < setup_deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            // The simulator stops first, so every telegram it sent has arrived
            // or is lost by the time the count is taken.
            run_shell("kill " + pid);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            engine.Stop_Scan();
            while (engine.FInScan()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        window.quit.store(true);
        window.cv.notify_one();
        window_thread.join();

        std::ifstream in(log);
        std::string line;
        uint64_t sent = 0;
        while (std::getline(in, line))
            if (line.rfind("telegrams forwarded: ", 0) == 0) sent = std::stoull(line.substr(21));
        fs::remove(log);
        state.counters["seconds"] = seconds;
        state.counters["sent"] = static_cast<double>(sent);
        state.counters["received"] = static_cast<double>(window.received);
        state.counters["lost"] = static_cast<double>(sent > window.received ? sent - window.received : 0);
        state.counters["sent/s"] = static_cast<double>(sent) / seconds;
        state.counters["longest_window_stall_ms"] = window.longest_stall_ms;
        state.counters["longest_list_read_ms"] = window.longest_list_read_ms;
    }
}
BENCHMARK(BM_UdpCaptureAt1000PerSecond)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
