// Screenshot of the Live Values window on the sample project, with one poll's
// values as the simulated gateway publishes them (meter 3 not on the line).
// Nothing is sent to any gateway.
#include <QApplication>

#include "common/profile.h"
#include "live/TFLive_Values.h"
#include "screenshot_registry.h"
#include "shell/app_state.h"

namespace gatecraft::shots {
namespace {

bool shoot_live_values(const QString& png) {
    AppState state;
    state.profile = GATECRAFT_PROFILE;
    state.software_code = std::string(profile_info(GATECRAFT_PROFILE).software_code);
    state.project_name = "Demo";
    state.project_folder = std::filesystem::path(GATECRAFT_SOURCE_DIR) / "data" / "samples" / "Demo";
    TFLive_Values window(state);
    if (!window.FormShow()) return false;
    const auto& map = window.register_map();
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
            reads[i].words = live::encode_float(12345000.0f, 0);
        } else if (map[i].encoding == live::Encoding::TimePointSplit) {
            reads[i].words = {2026, 12, 3, 8, 5};
        } else if (r.kind == compiler::RegisterKind::Scale) {
            reads[i].words = {static_cast<uint16_t>(-3)};
        } else {
            reads[i].words = live::encode_integer(r.node_position == 3 ? 0 : 1000 + 37 * static_cast<int>(i), count);
        }
    }
    window.show_values(live::interpret_all(map, reads, {}));
    window.show();
    QApplication::processEvents();
    const bool ok = window.grab().save(png);
    window.hide();
    return ok;
}

const ShotRegistration live_values{"tflive_values", [](const QString& png) { return shoot_live_values(png); }};

}  // namespace
}  // namespace gatecraft::shots
