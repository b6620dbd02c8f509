// The Live Values window left open: 500 rows polled once a second for an hour
// (3600 polls, in virtual time: each iteration hands the window one poll as
// the poller would), two rows drawn in the trend, every poll recorded to a CSV
// file. Memory stays bounded because each row keeps its last hour of points
// (LiveHistory::kDefaultPointsPerRow) and the record file is written as it
// goes: the counters give the resident memory after one hour and, for the
// two-hour case, after the second hour, when the history is already full.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableWidget>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/utf8_path.h"
#include "live/TFLive_Values.h"
#include "network/network_file.h"
#include "shell/app_state.h"

namespace {

using namespace gatecraft;
namespace fs = std::filesystem;

// Resident memory in kB, from the kernel's view of this process (0 elsewhere).
double resident_kb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// 25 meters of 19 variables each plus their node states: 500 rows.
Network network_of_500_rows() {
    Network net;
    for (int m = 0; m < 25; ++m) {
        TNodo n;
        n.Enable = 1;
        n.Description = "Meter " + std::to_string(m);
        n.Node_Pri = m + 1;
        n.Node_State = 1000 + m;
        for (int v = 0; v < 19; ++v) {
            TVariabile var;
            var.Enable = true;
            var.Description = "Value " + std::to_string(v);
            var.Dimension = 2;
            var.Modbus_Register = 1 + 2 * (m * 19 + v);
            var.Position = 1;
            n.Var_List.push_back(var);
        }
        net.push_back(std::move(n));
    }
    return net;
}

std::vector<live::LiveValue> poll_values(const std::vector<live::LiveRegister>& map, int poll) {
    std::vector<live::RegisterRead> reads(map.size());
    for (size_t i = 0; i < map.size(); ++i) {
        reads[i].status = live::ReadStatus::Ok;
        const int count = static_cast<int>(map[i].range.last - map[i].range.first + 1);
        reads[i].words = map[i].range.kind == compiler::RegisterKind::NodeState
                             ? std::vector<uint16_t>{0}
                             : live::encode_integer(poll * 7 + static_cast<int>(i), count);
    }
    return live::interpret_all(map, reads, {});
}

void BM_LiveValuesOneHourOfPolls(benchmark::State& state) {
    const int polls = static_cast<int>(state.range(0));
    const fs::path dir = fs::temp_directory_path() / "gc_live_values_bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    save_network(network_of_500_rows(), 1, dir / "M_Bus.xml");
    AppState app;
    app.profile = 1;
    app.project_folder = dir;
    double after_one_hour = 0, after = 0, before = 0;
    size_t rows = 0, points = 0;
    for (auto _ : state) {
        TFLive_Values window(app);
        if (!window.FormShow()) {
            state.SkipWithError("the project does not compile");
            break;
        }
        rows = window.register_map().size();
        window.start_recording(QString::fromStdString(utf8_from_path(dir / "record.csv")));
        window.table()->selectRow(1);
        window.table()->selectionModel()->select(window.table()->model()->index(2, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
        before = resident_kb();
        const auto t0 = live::WallClock::now();
        for (int p = 0; p < polls; ++p) {
            window.take_poll(poll_values(window.register_map(), p), t0 + std::chrono::seconds(p));
            QApplication::processEvents();  // as the window's event loop runs between two polls
            if (p + 1 == 3600) after_one_hour = resident_kb();
        }
        after = resident_kb();
        points = window.history().total_points();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["polls"] = polls;
    state.counters["points_kept"] = static_cast<double>(points);
    state.counters["rss_before_kB"] = before;
    state.counters["rss_after_1h_kB"] = after_one_hour;
    state.counters["rss_after_kB"] = after;
    state.counters["record_MB"] = static_cast<double>(fs::file_size(dir / "record.csv")) / 1e6;
    fs::remove_all(dir);
}

// One hour, and two: the second hour adds no memory.
BENCHMARK(BM_LiveValuesOneHourOfPolls)->Arg(3600)->Arg(7200)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
