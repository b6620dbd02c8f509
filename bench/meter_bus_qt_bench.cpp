// The network editor window showing a large project: 250 meters of 20
// variables each, offscreen (target: under 0.5 s from show() until the tree
// and the pages are filled). Each iteration builds the window and shows it, as
// the main window's "M-Bus Access" does; the project's file is written once.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "network/TFMeter_Bus.h"
#include "network/network_file.h"
#include "shell/app_state.h"

namespace {

using namespace gatecraft;
namespace fs = std::filesystem;

Network large_network(int meters, int variables) {
    Network net;
    for (int m = 0; m < meters; ++m) {
        TNodo n;
        n.Enable = 1;
        n.Description = "Meter " + std::to_string(m);
        n.Node_Pri = m % 250 + 1;
        n.Node_Sec = 10000000 + m;
        for (int v = 0; v < variables; ++v) {
            TVariabile var;
            var.Enable = true;
            var.Description = "Value " + std::to_string(v);
            var.Dimension = 2;
            var.Modbus_Register = 1 + 2 * (m * variables + v) % 59000;
            var.Position = 1;
            n.Var_List.push_back(var);
        }
        net.push_back(std::move(n));
    }
    return net;
}

void BM_ShowMeterBus(benchmark::State& state) {
    const int meters = static_cast<int>(state.range(0));
    const int variables = static_cast<int>(state.range(1));
    const fs::path dir = fs::temp_directory_path() / "gc_meter_bus_bench";
    fs::create_directories(dir);
    AppState app;
    app.profile = 1;
    app.project_folder = dir;
    app.mbus_file = dir / "M_Bus.xml";
    app.pargen_file = dir / "ParGen.xml";
    save_network(large_network(meters, variables), 1, app.mbus_file);
    int items = 0;
    for (auto _ : state) {
        TFMeter_Bus window(app);
        window.show();  // loads the file and fills the tree and the pages
        items = window.TW->topLevelItem(0)->childCount();
        state.PauseTiming();
        window.hide();
        state.ResumeTiming();
    }
    state.counters["nodes_shown"] = items;
    fs::remove_all(dir);
}

BENCHMARK(BM_ShowMeterBus)->Args({250, 20})->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
