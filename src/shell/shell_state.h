// What the main window does with the process-wide state, without a screen:
// the start-up sequence, the settings round trip, opening and closing a
// project, the device variant and the choice of the update window.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "shell/app_state.h"
#include "shell/settings.h"

namespace gatecraft {

// Start-up steps of the main window that need no screen, in their order:
// workspace folders, settings (project name cleared first), the profile's
// identity (a profile outside the table leaves it empty), the text table for
// the stored language, the remembered project when its folder still exists,
// and the project file paths.
void start_up(AppState& state, const std::filesystem::path& workspace, int profile);

// The settings as they are in memory.
Settings settings_of(const AppState& state);

// Save_Setting: writes the settings file from memory. A settings file that
// could not be read at start-up is kept beside it as "Gatecraft.xml.bak"
// before it is first replaced, so a hand-edited file is never lost.
// Throws gatecraft::Error when the file cannot be written.
void Save_Setting(AppState& state);

// The update check runs on its timer only while both flags are set.
bool update_timer_wanted(const AppState& state);

// Set_Files: the two project file paths from the project folder.
void Set_Files(AppState& state);

// Makes the project of that name (a folder in PROJECTS) the open one.
void open_project(AppState& state, std::string_view name);

// No project open: name, folder and file paths empty.
void close_project(AppState& state);

// Loads the stored language into the text table; a missing language file
// makes the stored language English.
void load_stored_language(AppState& state);

// Select_Type_410: the device variant of the open project for the profiles
// that have one (Sel_Dev of ParGen.xml; 0 when missing or not a number, and
// when the file does not exist), 0 for the others. Stored in the state and
// returned. Throws gatecraft::Error for a ParGen.xml that is not well-formed.
int Select_Type_410(AppState& state);

enum class UpdateWindow { Serial, Ethernet };

// Which update window a profile opens for a device variant.
UpdateWindow update_window_for(int profile, int device_variant);

// The maker's home page for the profile's link; empty where the link is hidden.
std::string maker_home_url(int profile);

// The update notice's caption: an HTML link to the download page of the
// profile's hardware with the given text.
std::string update_link_html(int profile, std::string_view text);

}  // namespace gatecraft
