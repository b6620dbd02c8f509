// Screenshots of the Live Values window on the sample project, with one poll's
// values as the simulated gateway publishes them (meter 3 not on the line),
// and with ten minutes of polls and two rows' trend. Nothing is sent to any
// gateway.
#include <QApplication>
#include <QTableWidget>

#include <cmath>

#include "common/profile.h"
#include "live/TFLive_Values.h"
#include "screenshot_registry.h"
#include "shell/app_state.h"

namespace gatecraft::shots {
namespace {

AppState demo_state() {
    AppState state;
    state.profile = GATECRAFT_PROFILE;
    state.software_code = std::string(profile_info(GATECRAFT_PROFILE).software_code);
    state.project_name = "Demo";
    state.project_folder = std::filesystem::path(GATECRAFT_SOURCE_DIR) / "data" / "samples" / "Demo";
    return state;
}

// One poll as the simulated gateway publishes it; `wave` moves the values.
std::vector<live::RegisterRead> demo_reads(const std::vector<live::LiveRegister>& map, double wave) {
    std::vector<live::RegisterRead> reads(map.size());
    for (size_t i = 0; i < map.size(); ++i) {
        const auto& r = map[i].range;
        reads[i].status = live::ReadStatus::Ok;
        const int count = static_cast<int>(r.last - r.first + 1);
        if (r.kind == compiler::RegisterKind::NodeState) {
            reads[i].words = {static_cast<uint16_t>(r.node_position == 3 ? 255 : 0)};
        } else if (r.kind == compiler::RegisterKind::IdentificationNumber) {
            reads[i].words = live::encode_identification(r.node_position == 2 ? 0x12345678 : 0x11111111, false, false);
        } else if (map[i].encoding == live::Encoding::Float) {
            reads[i].words = live::encode_float(static_cast<float>(12345000.0 + 2000.0 * wave), 0);
        } else if (map[i].encoding == live::Encoding::TimePointSplit) {
            reads[i].words = {2026, 12, 3, 8, 5};
        } else if (r.kind == compiler::RegisterKind::Scale) {
            reads[i].words = {static_cast<uint16_t>(-3)};
        } else {
            const double v = 1000 + 37 * static_cast<int>(i) + 40 * wave;
            reads[i].words = live::encode_integer(r.node_position == 3 ? 0 : std::llround(v), count);
        }
    }
    return reads;
}

bool shoot_live_values(const QString& png) {
    const AppState state = demo_state();
    TFLive_Values window(state);
    if (!window.FormShow()) return false;
    const auto& map = window.register_map();
    window.show_values(live::interpret_all(map, demo_reads(map, 0), {}));
    window.show();
    QApplication::processEvents();
    const bool ok = window.grab().save(png);
    window.hide();
    return ok;
}

// Ten minutes of polls, a value and its neighbour selected: their trend.
bool shoot_live_trend(const QString& png) {
    const AppState state = demo_state();
    TFLive_Values window(state);
    if (!window.FormShow()) return false;
    const auto& map = window.register_map();
    const auto t0 = live::WallClock::now() - std::chrono::minutes(10);
    for (int poll = 0; poll <= 600; poll += 5) {
        const double wave = std::sin(poll / 60.0) + poll / 300.0;
        window.take_poll(live::interpret_all(map, demo_reads(map, wave), {}), t0 + std::chrono::seconds(poll));
    }
    window.table()->selectRow(4);  // flow temperature
    window.resize(1100, 940);
    window.show();
    QApplication::processEvents();
    const bool ok = window.grab().save(png);
    window.hide();
    return ok;
}

const ShotRegistration live_values{"tflive_values", [](const QString& png) { return shoot_live_values(png); }};
const ShotRegistration live_trend{"tflive_values_trend", [](const QString& png) { return shoot_live_trend(png); }};

}  // namespace
}  // namespace gatecraft::shots
