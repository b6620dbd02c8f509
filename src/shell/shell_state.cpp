// The main window's state handling without a screen: see shell_state.h.
#include "shell/shell_state.h"

#include <system_error>

#include "common/html_text.h"
#include "common/profile.h"
#include "localisation/language_file.h"
#include "parameters/pargen.h"
#include "shell/projects.h"

namespace gatecraft {
namespace fs = std::filesystem;

namespace {

// The maker's web site; the home page and download page paths are fixed.
constexpr std::string_view kMakerSite = "https://www.orvane.com";

}  // namespace

void start_up(AppState& state, const fs::path& workspace, int profile) {
    state.profile = profile;
    // The folders come first because the settings file and the language folder used further on are
    // taken from them.
    const WorkspaceFolders folders = prepare_workspace(workspace);
    state.workspace = folders.workspace;
    state.master_folder = folders.master;
    state.projects_folder = folders.projects;
    state.language_folder = folders.language;
    state.settings_file = folders.settings_file;

    state.project_name.clear();
    const SettingsRead read = read_settings(state.settings_file);
    state.project_name = read.settings.project_name;
    state.ip_address = read.settings.ip_address;
    state.language = read.settings.language;
    state.use_internet = read.settings.use_internet;
    state.check_update = read.settings.check_update;
    // Only an Unreadable file sets the flag; Save_Setting then keeps a backup before its first
    // write.
    state.settings_unreadable = read.origin == SettingsOrigin::Unreadable;
    state.settings_problem = read.problem;

    state.software_code.clear();
    state.model_description.clear();
    state.window_title.clear();
    // A profile missing from the table leaves all three identity fields empty, as cleared just
    // above.
    if (const ProfileInfo* info = find_profile(profile)) {
        state.software_code = info->software_code;
        state.model_description = info->model_description;
        state.window_title = info->window_title;
    }

    // Needs the language folder set above; it may replace state.language with the language
    // actually loaded.
    load_stored_language(state);

    // The remembered name stays even when its folder is gone: it is saved again.
    state.project_folder = existing_project_folder(state.projects_folder, state.project_name);
    // Runs last because the two file paths are derived from the project folder chosen on the line
    // before.
    Set_Files(state);
}

Settings settings_of(const AppState& state) {
    Settings s;
    s.project_name = state.project_name;
    s.ip_address = state.ip_address;
    s.language = state.language;
    s.use_internet = state.use_internet;
    s.check_update = state.check_update;
    return s;
}

void Save_Setting(AppState& state) {
    // The flag is cleared even when the copy fails, its error code being dropped, so later saves
    // skip the copy.
    if (state.settings_unreadable) {
        std::error_code ec;
        // The copy is taken before save_settings replaces the file; an older backup is
        // overwritten.
        fs::copy_file(state.settings_file, settings_backup_file(state.settings_file),
                      fs::copy_options::overwrite_existing, ec);
        state.settings_unreadable = false;
    }
    save_settings(settings_of(state), state.settings_file);
}

bool update_timer_wanted(const AppState& state) { return state.use_internet && state.check_update; }

void Set_Files(AppState& state) {
    const ProjectFiles files = project_files(state.project_folder);
    state.pargen_file = files.pargen;
    state.mbus_file = files.mbus;
}

void open_project(AppState& state, std::string_view name) {
    state.project_name = std::string(name);
    // The folder is built from the name without checking that it exists.
    state.project_folder = state.projects_folder / path_from_utf8(name);
    Set_Files(state);
}

void close_project(AppState& state) {
    state.project_name.clear();
    state.project_folder.clear();
    Set_Files(state);
}

void load_stored_language(AppState& state) {
    // load_language returns the language it ended with, which is stored back so the state names
    // the texts really in use.
    state.language = load_language(state.texts, state.language_folder, state.language);
}

int Select_Type_410(AppState& state) {
    // The general parameters module owns ParGen.xml and the variant's rule.
    const int variant = state.pargen_file.empty() ? 0 : load_device_variant(state.pargen_file, state.profile);
    state.device_variant = variant;
    return variant;
}

UpdateWindow update_window_for(int profile, int device_variant) {
    const ProfileInfo* info = find_profile(profile);
    // A profile outside the table falls back to the serial window.
    if (!info) return UpdateWindow::Serial;
    switch (info->update_path) {
        case UpdatePath::ByDeviceVariant:
            // Example: a variant-driven profile with variant 1 opens the Ethernet window; 0, 2 or
            // any other value opens the serial one.
            return device_variant == 1 ? UpdateWindow::Ethernet : UpdateWindow::Serial;
        case UpdatePath::Serial: return UpdateWindow::Serial;
        case UpdatePath::Ethernet: return UpdateWindow::Ethernet;
    }
    return UpdateWindow::Serial;
}

std::string maker_home_url(int profile) {
    const ProfileInfo* info = find_profile(profile);
    // Also empty for a profile outside the table; otherwise the software code becomes the query
    // value.
    if (!info || !info->maker_link) return {};
    return std::string(kMakerSite) + "/HOME/default.asp?frompg=" + std::string(info->software_code);
}

std::string update_link_html(int profile, std::string_view text) {
    const ProfileInfo* info = find_profile(profile);
    // An unknown profile leaves the anchor after '#' empty.
    const std::string hardware = info ? std::string(info->hardware_code) : std::string();
    return "<a href=\"" + std::string(kMakerSite) + "/Home/download/download.asp#" + hardware + "\">" +
           html_escaped(text) + "</a>";
}

}  // namespace gatecraft
