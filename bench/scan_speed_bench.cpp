// How fast a primary scan of addresses 0-250 is, in the design's timing and
// in the quick scan (line timing), at 2400 and 9600 baud with 0, 5 and 25
// meters (at random addresses, answering at random moments of their window),
// next to the line's own bound for the same frames: every request's
// characters, then its answer's delay and characters, or the whole answer
// window when nobody answered. No scan that sends those frames can be faster.
// Target: the quick scan within 1.15 times that bound.
//
//   BM_Virtual   the engine's own worker loop (run_turn: its turns, waits,
//                time-outs and wake-ups) in virtual time against the
//                simulated bus with the line's timing; the design's mode of
//                0-250 takes about ten minutes of real time, this takes less
//                than a second.
//   BM_Loopback  the quick scan on the real clock, a UDP socket and
//                gateway-sim on loopback with the same meters and the same
//                seeded delays (about a minute each); its bound comes from
//                the same frames on the virtual bus.
// The design's mode against its prescribed waits on the real clock is
// scan_bench's measure.
#include <benchmark/benchmark.h>

#include <random>
#include <set>

#include "scan/scan_engine.h"
#include "scan_loopback.h"
#include "virtual_bus.h"
#include "virtual_meter.h"

namespace {

using namespace gatecraft;
using namespace gatecraft::scan;

const std::string kFrames = std::string(GATECRAFT_SOURCE_DIR) + "/tests/data/live/";
const std::string kConverterIp = "127.0.21.4";  // the benchmark's own loopback address
constexpr uint32_t kDelaySeed = 21;

// `count` meters at addresses drawn from a fixed seed, as gateway-sim options.
std::vector<std::string> meter_options(int count) {
    static const char* kKinds[] = {"heat_meter.hex", "water_meter.hex", "electricity_meter.hex"};
    std::mt19937 random(static_cast<uint32_t>(count));
    std::set<int> addresses;
    while (static_cast<int>(addresses.size()) < count) addresses.insert(std::uniform_int_distribution<int>(0, 250)(random));
    std::vector<std::string> out;
    int i = 0;
    for (int a : addresses) {
        out.push_back(std::to_string(a) + ":" + kFrames + kKinds[i % 3] + "@" + std::to_string(30000000 + a));
        ++i;
    }
    return out;
}

bool start(TMBusScanDecode& engine, int baud, bool quick) {
    engine.Set_Quick_Scan(quick);
    return engine.Start_Scan(TScanType::saPrimaryAddress, TSelectHard::shEthernet, kConverterIp, baud, 1, false, false,
                             3, false, 0, false, -1, {}, {0, kHighestPrimaryAddress});
}

struct Run {
    double ms = 0;
    double bound_ms = 0;
    size_t found = 0;
};

Run virtual_run(int baud, int meters, bool quick) {
    std::vector<sim::VirtualMeter> bus_meters;
    for (const auto& option : meter_options(meters)) bus_meters.push_back(sim::parse_meter_option(option));
    sim::VirtualBus bus(sim::SimConverter(std::move(bus_meters), {}, {{sim::ResponseDelay::Kind::random}, kDelaySeed}));
    TMBusScanDecode engine(bus, bus, bus);
    start(engine, baud, quick);
    engine.Event_Run().set();
    const std::atomic<bool> quit{false};
    const int64_t begin = bus.now_us();
    int64_t ended = begin;
    // Until the converter has left analyzer mode: the last turn's sleep comes after the end.
    while (engine.FInScan()) {
        engine.run_turn(quit);
        if (engine.FInScan()) ended = bus.now_us();
    }
    return {(ended - begin) / 1000.0, bus.line_busy_us() / 1000.0, engine.MBus_Slave_List().size()};
}

void report(benchmark::State& state, const Run& r) {
    state.counters["time_s"] = r.ms / 1000;
    state.counters["bound_s"] = r.bound_ms / 1000;
    state.counters["ratio"] = r.ms / r.bound_ms;
    state.counters["found"] = static_cast<double>(r.found);
}

// Args: baud, meters, quick (0 the design's timing, 1 the quick scan).
void BM_Virtual(benchmark::State& state) {
    const int baud = static_cast<int>(state.range(0)), meters = static_cast<int>(state.range(1));
    Run r;
    for (auto _ : state) {
        r = virtual_run(baud, meters, state.range(2) != 0);
        state.SetIterationTime(r.ms / 1000.0);
    }
    report(state, r);
}

// Args: baud, meters.
void BM_Loopback(benchmark::State& state) {
    const int baud = static_cast<int>(state.range(0)), meters = static_cast<int>(state.range(1));
    QProcess sim;
    const QStringList delays{"--response-delay", QString("random:%1").arg(kDelaySeed)};
    if (!gatecraft::bench::start_gateway_sim(sim, gatecraft::bench::gateway_sim_args(kConverterIp, meter_options(meters), delays))) {
        state.SkipWithError("gateway-sim did not start");
        return;
    }
    Run r;
    for (auto _ : state) {
        const auto m = gatecraft::bench::loopback_scan([&](TMBusScanDecode& engine) { start(engine, baud, true); });
        r = {m.ms, 0, m.slaves};
        state.SetIterationTime(r.ms / 1000.0);
    }
    sim.terminate();
    sim.waitForFinished(5000);
    r.bound_ms = virtual_run(baud, meters, true).bound_ms;
    report(state, r);
}

BENCHMARK(BM_Virtual)
    ->ArgNames({"baud", "meters", "quick"})
    ->ArgsProduct({{2400, 9600}, {0, 5, 25}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_Loopback)
    ->ArgNames({"baud", "meters"})
    ->ArgsProduct({{2400, 9600}, {0, 25}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return gatecraft::bench::run_benchmarks(argc, argv); }
