// Serial update speed against the line-time bound. 128 KB of firmware and a
// 4 KB bank.bin are written and read back through a simulated gateway paced
// at 115200 bit/s. The bound is the characters on the wire x 10 / 115200 plus
// the protocol's own 10 ms acknowledgement poll per written block; the target
// is to stay within 1.1x of it.
//   BM_WorkerFlash     the protocol worker in-process against the paced simulator;
//                      also reports how late the system woke it after its waits
//   BM_RomloaderOnPty  Romloader7410 (offscreen) against gateway-sim --pace 115200
//                      on a pseudo-terminal; its bound adds the window's fixed
//                      waits (300 + 1200 + 4 x 500 ms)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "common/gateway_interface.h"
#include "loader/arm_ser.h"
#include "loader/boot_protocol.h"
#include "loader/sim_bootloader.h"

namespace {

using namespace gatecraft::loader;
namespace gw = gatecraft::gateway;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kBaud = 115200;
constexpr size_t kFirmwareSize = 128 * 1024;
constexpr size_t kBankSize = 4096;

Clock::duration line_time(size_t characters) {
    return std::chrono::microseconds(static_cast<long long>(characters) * 10 * 1000000 / kBaud);
}

// The simulated bootloader behind a line of 115200 bit/s: a command takes
// its line time to arrive, the answer its own to come back.
class PacedSimTransport : public BootTransport {
public:
    bool open(const std::string&) override { return true; }
    void purge() override {
        rx_.clear();
        pending_.clear();
    }
    void write(std::string_view data) override {
        chars_on_wire += data.size();
        const auto arrived = Clock::now() + line_time(data.size());
        pending_ = device_.feed(data);
        chars_on_wire += pending_.size();
        ready_ = arrived + line_time(pending_.size());
    }
    int bytes_waiting() override {
        deliver();
        return static_cast<int>(rx_.size());
    }
    std::string read(int max_bytes) override {
        deliver();
        std::string out = rx_.substr(0, static_cast<size_t>(max_bytes));
        rx_.erase(0, out.size());
        return out;
    }
    void wait_for_bytes(int count, int timeout_ms) override {
        deliver();
        if (static_cast<int>(rx_.size()) >= count) return;
        auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
        const bool answer_due = !pending_.empty() && static_cast<int>(rx_.size() + pending_.size()) >= count;
        if (answer_due) until = std::min(until, ready_);
        std::this_thread::sleep_until(until);
        // Lateness that delays the run: waking after the answer was there.
        if (answer_due) oversleep += std::max(Clock::duration::zero(), Clock::now() - ready_);
        deliver();
    }
    size_t chars_on_wire = 0;
    Clock::duration oversleep{};  // how late the system woke us

private:
    void deliver() {
        if (!pending_.empty() && Clock::now() >= ready_) {
            rx_ += pending_;
            pending_.clear();
        }
    }
    SimBootloader device_;
    std::string rx_, pending_;
    Clock::time_point ready_{};
};

// The worker's own sleeps, with how late each one ended.
class MeasuringSleepClock : public LoaderClock {
public:
    void sleep_ms(int ms) override {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        std::this_thread::sleep_until(until);
        oversleep += Clock::now() - until;
    }
    Clock::duration oversleep{};
};

fs::path make_image(const fs::path& path, size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(gen());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Characters of one block in each direction.
constexpr size_t kWriteBlockChars = gw::kBootWriteCommandLength + 8;   // + "02 O.K.\r"
constexpr size_t kReadBlockChars = gw::kBootReadCommandLength + 259;   // + data, checksum, CR

double bound_seconds(size_t write_blocks, size_t read_blocks) {
    const size_t chars = write_blocks * kWriteBlockChars + read_blocks * kReadBlockChars;
    return static_cast<double>(chars) * 10.0 / kBaud + write_blocks * gw::kBootPollMs / 1000.0;
}

size_t blocks_of(size_t size) { return (size + gw::kBootBlockSize - 1) / gw::kBootBlockSize; }

void BM_WorkerFlash(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / "gatecraft_loader_bench";
    fs::create_directories(dir);
    const fs::path firmware = make_image(dir / "sim7410.sim", kFirmwareSize, 1);
    const fs::path bank = make_image(dir / "bank.bin", kBankSize, 2);
    const size_t blocks = blocks_of(kFirmwareSize) + blocks_of(kBankSize);
    for (auto _ : state) {
        PacedSimTransport line;
        MeasuringSleepClock clock;
        ArmSerEngine worker(line, clock);
        worker.Open_Port("sim");
        auto run = [&] {
            while (!worker.idle()) worker.step();
            if (worker.failed()) state.SkipWithError("transfer failed");
        };
        const auto start = Clock::now();
        worker.Start_Read_Protection();
        run();
        int64_t size = 0;
        for (auto [region, file] : {std::pair{Region::Firmware, firmware}, std::pair{Region::Configuration, bank}}) {
            worker.Start_Write(region, file, size);
            run();
            worker.Start_Read(region, dir / "back.b79", size);
            run();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double bound = bound_seconds(blocks, blocks + 1);  // + the protection read
        state.counters["seconds"] = seconds;
        state.counters["bound_s"] = bound;
        state.counters["ratio"] = seconds / bound;
        state.counters["wire_chars"] = static_cast<double>(line.chars_on_wire);
        // Time the system took to wake the worker after each wait; on a busy
        // machine this, not the protocol, is what separates the run from the bound.
        const double late = std::chrono::duration<double>(line.oversleep + clock.oversleep).count();
        state.counters["oversleep_s"] = late;
        state.counters["ratio_without_oversleep"] = (seconds - late) / bound;
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_WorkerFlash)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_RomloaderOnPty(benchmark::State& state) {
    const fs::path bin = GATECRAFT_BINARY_DIR;
    const fs::path loader = bin / "apps" / "Romloader7410";
    const fs::path sim = bin / "tools" / "gatewaysim" / "gateway-sim";
    if (!fs::exists(loader) || !fs::exists(sim)) {
        state.SkipWithError("build Romloader7410 and gateway-sim first");
        return;
    }
    const fs::path dir = fs::temp_directory_path() / "gatecraft_loader_bench_pty";
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "xdg");
    fs::permissions(dir / "xdg", fs::perms::owner_all);
    const fs::path firmware = make_image(dir / "sim7410.sim", kFirmwareSize, 1);
    make_image(dir / "bin" / "bank.bin", kBankSize, 2);
    const std::string d = dir.string();
    const std::string script =
        "cd '" + d + "'; '" + sim.string() + "' --pace 115200 --serial-link tty > sim.log 2>&1 & P=$!; " +
        "while [ ! -e '" + d + "/tty' ]; do sleep 0.02; done; " +
        "QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='" + d + "/xdg' '" + loader.string() + "' '" + d +
        "/tty' FW FR PW PR '" + firmware.string() + "' '" + d + "/bin/' --close-when-done > loader.log 2>&1; " +
        "kill $P; wait $P";
    const size_t blocks = blocks_of(kFirmwareSize) + blocks_of(kBankSize);
    for (auto _ : state) {
        const auto start = Clock::now();
        const int rc = std::system(script.c_str());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::ifstream log(dir / "loader.log");
        const std::string text{std::istreambuf_iterator<char>(log), {}};
        if (rc != 0 || text.find("PROJECT : OK") == std::string::npos)
            state.SkipWithError("the update did not end with OK");
        const double bound = bound_seconds(blocks, blocks + 1);
        const double fixed_waits = (300 + 1200 + 4 * 500) / 1000.0;
        state.counters["seconds"] = seconds;
        state.counters["bound_s"] = bound;
        state.counters["fixed_waits_s"] = fixed_waits;
        state.counters["ratio"] = seconds / (bound + fixed_waits);
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_RomloaderOnPty)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
