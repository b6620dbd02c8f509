// The process-wide state the main window owns and the other windows read and
// write: the workspace, the open project, the remembered settings, the text
// table, the device variant and the scan results.
#pragma once

#include <filesystem>
#include <string>

#include "localisation/text_table.h"
#include "scan/scan_engine_port.h"

namespace gatecraft {

struct AppState {
    int profile = 1;

    // Workspace: the folder of the running executable and its subfolders.
    std::filesystem::path workspace;
    std::filesystem::path master_folder;
    std::filesystem::path projects_folder;
    std::filesystem::path language_folder;
    std::filesystem::path settings_file;  // Gatecraft.xml

    // The open project; `project_folder` is empty while none is open.
    std::string project_name;
    std::filesystem::path project_folder;
    std::filesystem::path pargen_file;  // ParGen.xml of the project
    std::filesystem::path mbus_file;    // M_Bus.xml of the project

    // Remembered settings.
    std::string ip_address;
    std::string language = "English";
    bool use_internet = false;
    bool check_update = false;

    // A settings file that could not be read at start-up (not well-formed,
    // unreadable): the defaults are in use and the file is kept as a backup
    // before it is first replaced. `settings_problem` says why.
    bool settings_unreadable = false;
    std::string settings_problem;

    // Identity of the build's profile.
    std::string software_code;
    std::string model_description;
    std::string window_title;

    TextTable texts;

    // Written by Select_Type_410 before each compilation.
    int device_variant = 0;

    // The meters found by the last wired and wireless scan, with the user's
    // check boxes; the scan window shows and saves them.
    scan::ScanResults scan_results;

    bool project_open() const { return !project_folder.empty(); }
};

}  // namespace gatecraft
