// Wired scan duration against its prescribed bound. A scan's time is made of
// what the bus design prescribes: the fixed wait before each request (500 ms
// primary, 800 ms secondary), the worker's 40 ms per turn and the time-outs
// of the exchanges nobody answers. The bound is the same scan run in virtual
// time against the same simulated meters answering at once, which adds up
// exactly those waits and time-outs; the measured run is the engine on the
// real clock and a UDP socket against gateway-sim on loopback. Target: within
// 2 % of the bound, i.e. no overhead of our own.
//   BM_PrimaryScan    primary addresses 0-9, three meters at 1, 2 and 3
//   BM_SecondaryScan  secondary search of the same three meters, two of which
//                     share seven digits
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <filesystem>
#include <thread>

#include "scan/scan_engine.h"
#include "scan/scan_worker.h"
#include "scan/udp_channel_qt.h"
#include "sim_converter.h"
#include "virtual_meter.h"

namespace {

using namespace gatecraft;
using namespace gatecraft::scan;
using Clock = std::chrono::steady_clock;

const std::string kFrames = std::string(GATECRAFT_SHARED_TESTDATA) + "/mbus-frames/good/";
const std::string kConverterIp = "127.0.13.2";  // the benchmark's own loopback address
const std::vector<std::string> kMeters = {"1:" + kFrames + "ACW_Itron-BM-plus-m.hex",
                                          "2:" + kFrames + "EFE_Engelmann-WaterStar.hex@22334450",
                                          "3:" + kFrames + "ELS_Elster-F96-Plus.hex@22334451"};

// Virtual time, and the simulated converter answering within the same turn.
class VirtualLink : public TickClock, public Sleeper, public DatagramChannel {
public:
    explicit VirtualLink(std::vector<sim::VirtualMeter> meters) : converter_(std::move(meters)) {}
    uint32_t now = 0;
    uint32_t tick_ms() override { return now; }
    void sleep_ms(uint32_t ms) override { now += ms; }
    void set_receiver(DatagramReceiver receiver) override { receiver_ = std::move(receiver); }
    bool open(uint16_t, std::string&) override { return true; }
    void close() override {}
    bool is_open() const override { return true; }
    bool send(const std::string&, uint16_t, std::span<const uint8_t> data) override {
        if (auto reply = converter_.handle(data)) receiver_(*reply);
        return true;
    }

private:
    sim::SimConverter converter_;
    DatagramReceiver receiver_;
};

bool start(TMBusScanDecode& engine, TScanType type, PrimaryRange range) {
    return engine.Start_Scan(type, TSelectHard::shEthernet, kConverterIp, 2400, 1, false, false, 3, false, 0, false,
                             -1, {}, range);
}

// Milliseconds from the start until the scan has left analyzer mode.
double prescribed_ms(TScanType type, PrimaryRange range) {
    std::vector<sim::VirtualMeter> meters;
    for (const auto& option : kMeters) meters.push_back(sim::parse_meter_option(option));
    VirtualLink link(std::move(meters));
    TMBusScanDecode engine(link, link, link);
    start(engine, type, range);
    uint32_t ended = 0;
    while (engine.FInScan()) {
        link.sleep_ms(engine.step(link.now));
        ended = link.now;
    }
    return ended - kStepSleepMs;  // the last turn's sleep comes after the end
}

struct Measured {
    double ms = 0;
    size_t slaves = 0;
};

Measured measured_ms(TScanType type, PrimaryRange range) {
    SteadyTickClock clock;
    ThreadSleeper sleeper;
    UdpDatagramChannel channel;
    TMBusScanDecode engine(clock, sleeper, channel);
    ScanWorker worker(engine);
    engine.Event_Run().set();
    const auto begin = Clock::now();
    start(engine, type, range);
    while (engine.FInScan()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto end = Clock::now();
    return {std::chrono::duration<double, std::milli>(end - begin).count(), engine.MBus_Slave_List().size()};
}

void run(benchmark::State& state, TScanType type, PrimaryRange range) {
    if (!std::filesystem::exists(kFrames)) {
        state.SkipWithError("the real meter frames (shared test data) are not here");
        return;
    }
    QProcess sim;
    QStringList args{"--udp", QString::fromStdString(kConverterIp)};
    for (const auto& m : kMeters) args << "--meter" << QString::fromStdString(m);
    sim.start(QString(GATECRAFT_BINARY_DIR) + "/tools/gatewaysim/gateway-sim", args);
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        state.SkipWithError("gateway-sim did not start");
        return;
    }
    const double bound = prescribed_ms(type, range);
    Measured m;
    for (auto _ : state) {
        m = measured_ms(type, range);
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

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the UDP channel's listener thread runs a Qt event loop
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
