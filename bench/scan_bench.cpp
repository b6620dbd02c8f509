// Wired scan duration against its prescribed bound. A scan's time is made of
// what the bus design prescribes: the fixed wait before each request (500 ms
// primary, 800 ms secondary), the worker's 40 ms per turn and the time-outs
// of the exchanges nobody answers. The bound is the same scan run in virtual
// time against the same simulated meters answering at once, which adds up
// exactly those waits and time-outs; the measured run is the engine on the
// real clock and a UDP socket against gateway-sim on loopback. Both buses
// keep the line's timing (every frame its characters' time, every meter its
// response delay). Target: within 2 % of the bound, i.e. no overhead of our own.
//   BM_PrimaryScan    primary addresses 0-9, three meters at 1, 2 and 3
//   BM_SecondaryScan  secondary search of the same three meters, two of which
//                     share seven digits
#include <benchmark/benchmark.h>

#include <QProcess>

#include <filesystem>

#include "scan/scan_engine.h"
#include "scan_loopback.h"
#include "sim_converter.h"
#include "virtual_bus.h"
#include "virtual_meter.h"

namespace {

using namespace gatecraft;
using namespace gatecraft::scan;

const std::string kFrames = std::string(GATECRAFT_SHARED_TESTDATA) + "/mbus-frames/good/";
const std::string kConverterIp = "127.0.13.2";  // the benchmark's own loopback address
const std::vector<std::string> kMeters = {"1:" + kFrames + "ACW_Itron-BM-plus-m.hex",
                                          "2:" + kFrames + "EFE_Engelmann-WaterStar.hex@22334450",
                                          "3:" + kFrames + "ELS_Elster-F96-Plus.hex@22334451"};

bool start(TMBusScanDecode& engine, TScanType type, PrimaryRange range) {
    return engine.Start_Scan(type, TSelectHard::shEthernet, kConverterIp, 2400, 1, false, false, 3, false, 0, false,
                             -1, {}, range);
}

// Milliseconds from the start until the scan has left analyzer mode.
double prescribed_ms(TScanType type, PrimaryRange range) {
    std::vector<sim::VirtualMeter> meters;
    for (const auto& option : kMeters) meters.push_back(sim::parse_meter_option(option));
    sim::VirtualBus link(sim::SimConverter(std::move(meters)));
    TMBusScanDecode engine(link, link, link);
    start(engine, type, range);
    const int64_t begin = link.now_us();
    int64_t ended = begin;
    while (engine.FInScan()) {
        link.sleep_ms(engine.step(link.tick_ms()));
        ended = link.now_us();
    }
    return (ended - begin) / 1000.0 - kStepSleepMs;  // the last turn's sleep comes after the end
}

void run(benchmark::State& state, TScanType type, PrimaryRange range) {
    if (!std::filesystem::exists(kFrames)) {
        state.SkipWithError("the real meter frames (shared test data) are not here");
        return;
    }
    QProcess sim;
    if (!gatecraft::bench::start_gateway_sim(sim, gatecraft::bench::gateway_sim_args(kConverterIp, kMeters))) {
        state.SkipWithError("gateway-sim did not start");
        return;
    }
    const double bound = prescribed_ms(type, range);
    gatecraft::bench::LoopbackScan m;
    for (auto _ : state) {
        m = gatecraft::bench::loopback_scan([&](TMBusScanDecode& engine) { start(engine, type, range); });
        state.SetIterationTime(m.ms / 1000.0);
    }
    sim.terminate();
    sim.waitForFinished(5000);
    state.counters["bound_ms"] = bound;
    state.counters["measured_ms"] = m.ms;
    state.counters["overhead_pct"] = 100.0 * (m.ms - bound) / bound;
    state.counters["meters"] = static_cast<double>(m.slaves);
}

void BM_PrimaryScan(benchmark::State& state) { run(state, TScanType::saPrimaryAddress, {0, 9}); }
void BM_SecondaryScan(benchmark::State& state) { run(state, TScanType::saSecondaryAddress, {}); }

BENCHMARK(BM_PrimaryScan)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecondaryScan)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return gatecraft::bench::run_benchmarks(argc, argv); }
