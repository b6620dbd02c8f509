// Full decode of the 40 real meters' frames (header, records, descriptions and
// value texts), reported as frames/s and records/s. For comparison: a well-known
// C decoder producing comparable text reaches about 80,000 frames/s and
// 1,000,000 records/s on the project's machines; the target is three times that.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "scan/wired_frame.h"

namespace {

std::vector<std::vector<uint8_t>> load_frames() {
    namespace fs = std::filesystem;
    std::vector<std::vector<uint8_t>> frames;
    const fs::path dir = fs::path(GATECRAFT_SHARED_TESTDATA) / "mbus-frames" / "good";
    if (!fs::exists(dir)) return frames;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".hex") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        if (auto bytes = gatecraft::scan::parse_hex_bytes(text.str())) frames.push_back(std::move(*bytes));
    }
    return frames;
}

void BM_DecodeRealFrames(benchmark::State& state) {
    const auto frames = load_frames();
    if (frames.empty()) {
        state.SkipWithError("real frames not found (../shared/testdata/mbus-frames/good)");
        return;
    }
    int64_t frame_count = 0, record_count = 0;
    for (auto _ : state) {
        for (const auto& frame : frames) {
            std::vector<gatecraft::scan::TSlave_MBus> slaves;
            gatecraft::scan::decode_wired_answer(frame, slaves);
            record_count += static_cast<int64_t>(slaves[0].List_Var.size());
            benchmark::DoNotOptimize(slaves.data());
        }
        frame_count += static_cast<int64_t>(frames.size());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frame_count), benchmark::Counter::kIsRate);
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(record_count), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeRealFrames)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
