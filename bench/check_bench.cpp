// The whole-network check on the worst network of the target size: 250 meters
// of 20 variables, every meter publishing the same registers, so every range
// clashes with every copy (target: under 1 s; the report stays capped, so its
// lines and bytes do not grow with the square of the network). Reported: time
// per check, the lines and bytes of the report. The memory of a whole run is
// shown by timing the command line: /usr/bin/time -v gatecraft-cli check DIR.
#include <benchmark/benchmark.h>

#include <string>

#include "localisation/text_table.h"
#include "network/network_check.h"

namespace {

using namespace gatecraft;

Network clashing_network(int meters, int variables) {
    Network net;
    for (int m = 0; m < meters; ++m) {
        TNodo n;
        n.Enable = 1;
        n.Description = "Meter " + std::to_string(m);
        n.Node_Pri = m % 250 + 1;
        for (int v = 0; v < variables; ++v) {
            TVariabile var;
            var.Enable = true;
            var.Description = "Value " + std::to_string(v);
            var.Dimension = 2;  // 32 bit: two registers
            var.Modbus_Register = 1 + 2 * v;
            n.Var_List.push_back(var);
        }
        net.push_back(std::move(n));
    }
    return net;
}

void BM_CheckAllClashing(benchmark::State& state) {
    const Network net = clashing_network(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const TextTable texts;
    size_t lines = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const auto findings = check_network(net, 1, 0, texts);
        lines = findings.size();
        bytes = 0;
        for (const auto& f : findings) bytes += f.line.size() + 1;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["report_lines"] = static_cast<double>(lines);
    state.counters["report_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_CheckAllClashing)->Args({250, 20})->Args({1000, 20})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
