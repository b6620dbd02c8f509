// Screenshots of the shell: the main window without and with an open
// project (English and Italian), and the two project dialogs.
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <filesystem>

#include "common/utf8_path.h"
#include "screenshot_registry.h"
#include "shell/TFGatecraftFirmWare.h"
#include "shell/TFNew_Project.h"
#include "shell/TFOpenConf.h"
#include "shell/projects.h"
#include "shell/shell_state.h"

namespace gatecraft::shots {
namespace {
namespace fs = std::filesystem;

// A workspace with a few projects and the shipped language files.
struct SampleWorkspace {
    // The temporary folder is removed when the workspace is destroyed, so every shot starts from
    // the same fresh files.
    QTemporaryDir dir;
    fs::path path() const { return path_from_utf8(dir.path().toStdString()); }
    SampleWorkspace() {
        for (const char* name : {"Plant North", "Boiler Room", "Demo"}) {
            fs::create_directories(path() / kProjectsFolderName / name / kBinFolderName);
        }
        fs::create_directories(path() / "LANGUAGE");
        // Copy errors go into ec instead of throwing. If the language source folder is missing,
        // LANGUAGE is simply left empty.
        std::error_code ec;
        fs::copy(fs::path(GATECRAFT_SOURCE_DIR) / "data" / "LANGUAGE", path() / "LANGUAGE",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    }
};

// This save also shows the widget before grabbing it, so callers may pass a widget that has not
// been shown.
bool save(QWidget& w, const QString& file) {
    w.show();
    QApplication::processEvents();
    const bool ok = w.grab().save(file);
    w.hide();
    return ok;
}

// A null project leaves no project open, and a null language keeps the default. Change_Language
// runs after each change so the labels match the new state.
bool main_window(const QString& file, const char* project, const char* language) {
    SampleWorkspace ws;
    AppState state;
    TFGatecraftFirmWare w(state, ws.path(), GATECRAFT_PROFILE);
    if (project) {
        open_project(state, project);
        w.Change_Language();  // refreshes the project labels as well
    }
    // The language is set after any project is opened, so the Italian shot shows the project
    // labels translated too.
    if (language) {
        state.language = language;
        load_stored_language(state);
        w.Change_Language();
    }
    return save(w, file);
}

const ShotRegistration main_empty{"shell_main_window", [](const QString& f) {
    return main_window(f, nullptr, nullptr);
}};
const ShotRegistration main_open{"shell_main_window_project_open", [](const QString& f) {
    return main_window(f, "Plant North", nullptr);
}};
const ShotRegistration main_italian{"shell_main_window_italiano", [](const QString& f) {
    return main_window(f, "Plant North", "Italiano");
}};

// The dialog is shown with a name already typed in, and only the dialog itself is grabbed, not the
// main window.
const ShotRegistration new_project{"shell_new_project", [](const QString& f) {
    SampleWorkspace ws;
    AppState state;
    TFGatecraftFirmWare w(state, ws.path(), GATECRAFT_PROFILE);
    w.FNew_Project->show();
    w.FNew_Project->E_New_Proj->setText("Plant South");
    QApplication::processEvents();
    const bool ok = w.FNew_Project->grab().save(f);
    w.FNew_Project->hide();
    return ok;
}};

// A project is opened first so the dialog is grabbed with that state present.
const ShotRegistration open_project_dialog{"shell_open_project", [](const QString& f) {
    SampleWorkspace ws;
    AppState state;
    TFGatecraftFirmWare w(state, ws.path(), GATECRAFT_PROFILE);
    open_project(state, "Boiler Room");
    return save(*w.FOpenConf, f);
}};

}  // namespace
}  // namespace gatecraft::shots
