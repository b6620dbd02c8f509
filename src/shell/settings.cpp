// Workspace folders and the settings file: see settings.h.
#include "shell/settings.h"

#include <optional>
#include <system_error>

#include "common/atomic_file.h"
#include "common/error.h"
#include "common/xml_util.h"

namespace gatecraft {
namespace fs = std::filesystem;

namespace {

// Joins without checking that anything exists; workspace_folders builds all four of its derived
// paths this way.
fs::path beside(const fs::path& folder, std::string_view name) { return folder / fs::path(name); }

// The text of parent/child, or the fallback when either element is missing.
std::string nested_text(const pugi::xml_node& root, const char* parent, std::string_view child,
                        std::string_view fallback) {
    const pugi::xml_node p = root.child(parent);
    if (!p) return std::string(fallback);
    return child_text(p, child, fallback);
}

}  // namespace

WorkspaceFolders workspace_folders(const fs::path& workspace) {
    return {workspace, beside(workspace, kMasterFolderName), beside(workspace, kProjectsFolderName),
            beside(workspace, kLanguageFolderName), beside(workspace, kSettingsFileName)};
}

WorkspaceFolders prepare_workspace(const fs::path& workspace) {
    WorkspaceFolders folders = workspace_folders(workspace);
    // The three folders are made in this order, one level each; create_directory builds no missing
    // parents, and every error is dropped.
    for (const fs::path* folder : {&folders.master, &folders.projects, &folders.language}) {
        std::error_code ignored;
        if (!fs::is_directory(*folder, ignored)) fs::create_directory(*folder, ignored);
    }
    return folders;
}

SettingsRead read_settings(const fs::path& file) {
    SettingsRead read;
    // Only a file that is not there gives the defaults silently; one that
    // cannot be reached is reported like one that cannot be parsed.
    // The document is parsed inside `text`, which must outlive it.
    std::optional<std::string> text;
    pugi::xml_document doc;
    try {
        text = read_file_text_if_present(file, FileKind::Settings);
        // No file at all: the origin stays Missing and the defaults already in `read` are
        // returned.
        if (!text) return read;
        doc = parse_xml_in_place(*text, file);
    } catch (const Error& e) {
        // Any read or parse failure keeps the settings at their defaults; only the origin and the
        // problem text change.
        read.origin = SettingsOrigin::Unreadable;
        read.problem = e.what();
        return read;
    }
    read.origin = SettingsOrigin::File;
    const pugi::xml_node root = first_node(doc);
    Settings& s = read.settings;
    // Each value is looked up on its own, so a file lacking one element still supplies the others;
    // the project name and both flags fall back to empty, and an empty flag reads as off.
    s.project_name = nested_text(root, "lastproj", "projectname", "");
    s.ip_address = nested_text(root, "lastipadd", "ipaddress", kDefaultIpAddress);
    s.language = nested_text(root, "lastlang", "language", kDefaultLanguage);
    // A flag is on only for the exact text "1"; "true", " 1" or "yes" leave it off.
    s.use_internet = nested_text(root, "lastinternet", "enable_internet", "") == "1";
    s.check_update = nested_text(root, "lastinternet", "enable_update", "") == "1";
    return read;
}

namespace {

pugi::xml_document settings_document(const Settings& s) {
    pugi::xml_document doc;
    // The element names are the ones read_settings looks up, so the file it writes is read back
    // through the same parent and child pairs.
    pugi::xml_node root = doc.append_child("Conf_Settings");
    pugi::xml_node proj = root.append_child("lastproj");
    append_text_element(proj, "projectname", s.project_name);
    pugi::xml_node ip = root.append_child("lastipadd");
    append_text_element(ip, "ipaddress", s.ip_address);
    pugi::xml_node lang = root.append_child("lastlang");
    append_text_element(lang, "language", s.language);
    pugi::xml_node net = root.append_child("lastinternet");
    // Flags are written as "1" or "0"; read_settings turns "1" back into true and anything else,
    // "0" included, into false.
    append_text_element(net, "enable_internet", s.use_internet ? "1" : "0");
    append_text_element(net, "enable_update", s.check_update ? "1" : "0");
    return doc;
}

}  // namespace

std::string settings_xml(const Settings& settings) { return xml_to_string(settings_document(settings)); }

void save_settings(const Settings& settings, const fs::path& file) {
    save_xml(settings_document(settings), file);
}

fs::path settings_backup_file(const fs::path& file) {
    fs::path backup = file;
    // Appends to the full file name and keeps the extension: "Gatecraft.xml" becomes
    // "Gatecraft.xml.bak".
    backup += ".bak";
    return backup;
}

}  // namespace gatecraft
