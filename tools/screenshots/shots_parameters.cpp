// Screenshots of the communication settings window: profile 1 with each device
// variant, and profile 7 with a wired M-Bus present.
#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>

#include "common/project_files.h"
#include "parameters/TFParGen.h"
#include "parameters/pargen.h"
#include "screenshot_registry.h"
#include "shell/app_state.h"

namespace gatecraft::shots {
namespace {

// Writes `params` under `profile` into the ParGen file in a temporary folder before the window is
// built on that state. It returns false when the folder cannot be created, or when the PNG is not
// saved.
bool shoot_pargen(const QString& png, int profile, const GeneralParameters& params) {
    QTemporaryDir dir;
    if (!dir.isValid()) return false;
    AppState state;
    state.profile = profile;
    state.project_name = "Sample";
    state.project_folder = dir.path().toStdString();
    state.pargen_file = state.project_folder / kParGenFileName;
    save_general_parameters(params, state.pargen_file, profile);
    TFParGen window(state);
    window.show();
    QApplication::processEvents();
    const bool ok = window.grab().save(png);
    window.hide();
    return ok;
}

GeneralParameters with_variant(int variant) {
    // Profile 1 parameters, with the Sel_Dev list set to the given index.
    GeneralParameters p(1);
    p.set_list_index("Sel_Dev", variant);
    return p;
}

GeneralParameters wired_profile7() {
    // Profile 7 parameters, with the Sel_Dev_MBus_Present list set to index 1.
    GeneralParameters p(7);
    p.set_list_index("Sel_Dev_MBus_Present", 1);
    return p;
}

// The profile passed to shoot_pargen must match the profile the parameters were built for, since
// the file is saved under it.
const ShotRegistration variant0{"tfpargen_profile1_variant0", [](const QString& png) {
                                    return shoot_pargen(png, 1, with_variant(0));
                                }};
const ShotRegistration variant1{"tfpargen_profile1_variant1", [](const QString& png) {
                                    return shoot_pargen(png, 1, with_variant(1));
                                }};
const ShotRegistration profile7{"tfpargen_profile7", [](const QString& png) {
                                    return shoot_pargen(png, 7, wired_profile7());
                                }};

}  // namespace
}  // namespace gatecraft::shots
