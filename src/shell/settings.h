// The workspace (the folder of the running configurator with its MASTER,
// PROJECTS and LANGUAGE folders) and the settings file "Gatecraft.xml" that
// remembers the user's choices between runs.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace gatecraft {

inline constexpr std::string_view kSettingsFileName = "Gatecraft.xml";
inline constexpr std::string_view kMasterFolderName = "MASTER";
inline constexpr std::string_view kProjectsFolderName = "PROJECTS";
inline constexpr std::string_view kLanguageFolderName = "LANGUAGE";
inline constexpr std::string_view kDefaultIpAddress = "192.168.2.205";
inline constexpr std::string_view kDefaultLanguage = "English";

struct WorkspaceFolders {
    std::filesystem::path workspace;
    std::filesystem::path master;
    std::filesystem::path projects;
    std::filesystem::path language;
    std::filesystem::path settings_file;
};

WorkspaceFolders workspace_folders(const std::filesystem::path& workspace);

// Creates MASTER, PROJECTS and LANGUAGE (in that order, one level each) where
// missing. A folder that cannot be created is left to fail where it is used.
WorkspaceFolders prepare_workspace(const std::filesystem::path& workspace);

struct Settings {
    std::string project_name;
    std::string ip_address{kDefaultIpAddress};
    std::string language{kDefaultLanguage};
    bool use_internet = false;
    bool check_update = false;

    bool operator==(const Settings&) const = default;
};

enum class SettingsOrigin {
    Missing,    // no file: the defaults
    File,       // read from the file, each value on its own
    Unreadable  // a file that cannot be read or is not well-formed: the defaults
};

struct SettingsRead {
    Settings settings;
    SettingsOrigin origin = SettingsOrigin::Missing;
    std::string problem;  // why an unreadable file was not used
};

// Reads the settings file. Texts are taken as they stand; only "1" sets a flag.
SettingsRead read_settings(const std::filesystem::path& file);

// The document as written: root Conf_Settings, no declaration, no indentation.
std::string settings_xml(const Settings& settings);

// Replaces the file atomically; throws gatecraft::Error when it cannot.
void save_settings(const Settings& settings, const std::filesystem::path& file);

// The copy an unreadable settings file is kept as before it is first replaced.
std::filesystem::path settings_backup_file(const std::filesystem::path& file);

}  // namespace gatecraft
