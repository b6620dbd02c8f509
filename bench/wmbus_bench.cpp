// The capture's reception path in-process on the shared wireless telegrams:
// length rule, addresses, meter look-up, decryption with the meter's key and
// record decoding, reported as telegrams/s for plain, mode 5 and mode 7
// telegrams. Target: 200,000 plain and 100,000 decrypted telegrams/s per core
// (a busy site delivers a few hundred a second), and the refusal of a flood of
// made-up meters once the list is full.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scan/wired_frame.h"
#include "scan/wmbus_telegram.h"

namespace {

using namespace gatecraft::scan;

struct Sample {
    std::vector<uint8_t> datagram;  // with a Telit trailer
    bool keyed = false;
    WirelessKey key{};
    int mode = 0;
};

std::vector<Sample> load(int wanted_mode) {
    std::vector<Sample> out;
    std::ifstream in(std::filesystem::path(GATECRAFT_SHARED_TESTDATA) / "wmbus" / "telegrams.tsv");
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string c; std::getline(ss, c, '\t');) f.push_back(c);
        if (f.size() < 5) continue;
        auto bytes = parse_hex_bytes(f[2]);
        if (!bytes || bytes->size() != size_t{(*bytes)[0]} + 1) continue;
        Sample s;
        s.keyed = f[1] != "NOKEY";
        s.mode = s.keyed ? std::stoi(f[4]) : 0;
        if (s.mode != wanted_mode) continue;
        if (s.keyed) {
            const auto k = parse_hex_bytes(f[1]).value();
            std::copy(k.begin(), k.end(), s.key.begin());
        }
        s.datagram = std::move(*bytes);
        s.datagram.insert(s.datagram.end(), {0x00, 0x40});
        out.push_back(std::move(s));
    }
    return out;
}

void reception(benchmark::State& state, int mode) {
    const auto samples = load(mode);
    if (samples.empty()) {
        state.SkipWithError("shared telegrams not found (../shared/testdata/wmbus/telegrams.tsv)");
        return;
    }
    // Every meter already heard and keyed, as in a running capture.
    std::vector<TSlave_wMBus> meters;
    for (const auto& s : samples) {
        const auto r = take_in_telegram(s.datagram, TRadioModule::rmTelit, meters, {});
        if (s.keyed) {
            meters[r.index].Enable_Key = true;
            meters[r.index].Key = s.key;
        }
    }
    int64_t count = 0, decrypted = 0;
    for (auto _ : state) {
        for (const auto& s : samples) {
            const auto r = take_in_telegram(s.datagram, TRadioModule::rmTelit, meters, {});
            decrypted += r.decryption == DecryptOutcome::decrypted;
            benchmark::DoNotOptimize(r.index);
        }
        count += static_cast<int64_t>(samples.size());
    }
    if (mode != 0 && decrypted != count) state.SkipWithError("a keyed telegram did not decrypt");
    state.counters["telegrams"] = static_cast<double>(samples.size());
    state.counters["telegrams/s"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate);
}

void BM_ReceivePlain(benchmark::State& state) { reception(state, 0); }
void BM_ReceiveMode5(benchmark::State& state) { reception(state, 5); }
void BM_ReceiveMode7(benchmark::State& state) { reception(state, 7); }
// A flood of made-up meters once the list holds its most (kMostMetersHeard):
// each telegram costs one look-up over the full list and is left out, so the
// memory stays that of the full list however long the flood lasts.
void BM_FloodOnFullList(benchmark::State& state) {
    auto datagram = parse_hex_bytes("14 44 2D2C 00000000 01 07 7A 01 00 00 00 0413 39300000 00 40").value();
    uint32_t id = 0;
    const auto next_meter = [&] {
        for (size_t b = 0; b < 4; ++b) datagram[4 + b] = static_cast<uint8_t>(id >> (8 * b));
        ++id;
    };
    std::vector<TSlave_wMBus> meters;
    while (meters.size() < kMostMetersHeard) {
        next_meter();
        take_in_telegram(datagram, TRadioModule::rmTelit, meters, {});
    }
    int64_t count = 0, left_out = 0;
    for (auto _ : state) {
        next_meter();
        left_out += take_in_telegram(datagram, TRadioModule::rmTelit, meters, {}).outcome == TakeIn::dropped_list_full;
        ++count;
    }
    if (left_out != count || meters.size() != kMostMetersHeard) state.SkipWithError("the list grew past its most");
    state.counters["meters"] = static_cast<double>(meters.size());
    state.counters["telegrams/s"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_FloodOnFullList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReceivePlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReceiveMode5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReceiveMode7)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
