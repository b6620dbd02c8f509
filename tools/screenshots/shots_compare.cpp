// Screenshot of the device-against-project window: the sample project
// compiled into the images a gateway holds, then changed in three places on
// the laptop (a setting, a register, a meter taken out), as an installer
// finds it when servicing that gateway.
#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/profile.h"
#include "compiler/compile_bin.h"
#include "parameters/pargen.h"
#include "screenshot_registry.h"
#include "shell/app_state.h"
#include "update/TFCompare_Device.h"

namespace gatecraft::shots {
namespace {
namespace fs = std::filesystem;

// The first occurrence of `from` in the file replaced by `to`.
void replace_in(const fs::path& file, const std::string& from, const std::string& to) {
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    if (const size_t at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

bool shoot_compare(const QString& png) {
    QTemporaryDir dir;
    const fs::path project = fs::path(dir.path().toStdString()) / "Demo";
    const fs::path demo = fs::path(GATECRAFT_SOURCE_DIR) / "data" / "samples" / "Demo";
    fs::create_directories(project);
    for (const char* f : {"ParGen.xml", "M_Bus.xml"}) fs::copy_file(demo / f, project / f);
    const int profile = GATECRAFT_PROFILE;
    compiler::Save_Bin(compiler::Compile_Bin(project, profile, compiler::project_device_variant(project, profile)),
                       project / "gateway", profile);
    GeneralParameters p = load_general_parameters(project / "ParGen.xml", profile);
    apply_setting(p, "Meter_Baud", "9600", profile);
    save_general_parameters(p, project / "ParGen.xml", profile);
    replace_in(project / "M_Bus.xml", " ModReg=\"1\" ", " ModReg=\"5000\" ");
    replace_in(project / "M_Bus.xml", "<Nodo Node_Enable=\"1\" ID_Primary=\"3\"",
               "<Nodo Node_Enable=\"0\" ID_Primary=\"3\"");

    AppState state;
    state.profile = profile;
    state.software_code = std::string(profile_info(profile).software_code);
    state.project_folder = project;
    TFCompare_Device window(state);
    std::vector<fs::path> images;
    for (const auto& e : fs::directory_iterator(project / "gateway")) images.push_back(e.path());
    std::sort(images.begin(), images.end());
    window.compare(images);
    window.show();
    QApplication::processEvents();
    const bool ok = window.grab().save(png);
    window.hide();
    return ok;
}

const ShotRegistration compare{"tfcompare_device", shoot_compare};

}  // namespace
}  // namespace gatecraft::shots
