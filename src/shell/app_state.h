// The process-wide state the main window owns: the window context the other
// windows read (profile, texts, workspace, open project) plus the remembered
// settings, the device variant and the scan results, which stay in the shell.
#pragma once

#include <filesystem>
#include <string>

#include "common/window_context.h"
#include "localisation/text_table.h"
#include "scan/scan_engine_port.h"

namespace gatecraft {

struct AppState final : WindowContext {
    std::filesystem::path settings_file;  // Gatecraft.xml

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

    // Identity of the build's profile (its software code is in the context).
    std::string model_description;
    std::string window_title;

    TextTable texts;
    const TextSource& text_source() const override { return texts; }

    // Written by Select_Type_410 before each compilation.
    int device_variant = 0;

    // The meters found by the last wired and wireless scan, with the user's
    // check boxes; the scan window shows and saves them.
    scan::ScanResults scan_results;
};

}  // namespace gatecraft
