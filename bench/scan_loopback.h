// What the scan benchmarks share: gateway-sim serving the converter on a
// loopback address, a scan run on the real clock and UDP channel against it,
// and the benchmark program's main with the application object the UDP
// channel's listener thread needs.
#pragma once

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "scan/scan_engine.h"
#include "scan/scan_worker.h"
#include "scan/udp_channel_qt.h"

namespace gatecraft::bench {

// Starts gateway-sim with these arguments; false when it did not come up.
inline bool start_gateway_sim(QProcess& sim, const QStringList& args) {
    sim.start(QString(GATECRAFT_BINARY_DIR) + "/tools/gatewaysim/gateway-sim", args);
    return sim.waitForStarted(5000) && sim.waitForReadyRead(5000);
}

inline QStringList gateway_sim_args(const std::string& ip, const std::vector<std::string>& meters,
                                    const QStringList& more = {}) {
    QStringList args{"--udp", QString::fromStdString(ip)};
    for (const auto& m : meters) args << "--meter" << QString::fromStdString(m);
    return args + more;
}

struct LoopbackScan {
    double ms = 0;
    size_t slaves = 0;
};

// A whole scan on the real clock, a UDP socket and the engine's worker thread:
// from `start` until the engine is idle again.
inline LoopbackScan loopback_scan(const std::function<void(scan::TMBusScanDecode&)>& start) {
    scan::SteadyTickClock clock;
    scan::ThreadSleeper sleeper;
    scan::UdpDatagramChannel channel;
    scan::TMBusScanDecode engine(clock, sleeper, channel);
    scan::ScanWorker worker(engine);
    engine.Event_Run().set();
    const auto begin = std::chrono::steady_clock::now();
    start(engine);
    while (engine.FInScan()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto end = std::chrono::steady_clock::now();
    return {std::chrono::duration<double, std::milli>(end - begin).count(), engine.MBus_Slave_List().size()};
}

inline int run_benchmarks(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the UDP channel's listener thread runs a Qt event loop
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace gatecraft::bench
