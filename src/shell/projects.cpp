// Configuration projects: see projects.h.
#include "shell/projects.h"

#include <system_error>

namespace gatecraft {
namespace fs = std::filesystem;

namespace {

// Folder names compare as the original configurator did: ASCII letters only.
std::string upper_ascii(std::string_view s) {
    // Only the bytes a to z are raised, so letters outside ASCII and every byte of a UTF-8
    // sequence stay as they are; "Demo" and "DEMO" give the same key.
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace

bool is_single_folder_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The view is built with an explicit length of three so the NUL byte is searched too; a name
    // holding a slash, a backslash or a NUL is refused.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

int new_project_message(NewProjectVerdict verdict) {
    switch (verdict) {
        case NewProjectVerdict::Created: return -1;
        case NewProjectVerdict::EmptyName: return 32;
        case NewProjectVerdict::AlreadyExists: return 31;
        case NewProjectVerdict::CannotCreate: return 30;
    }
    return -1;
}

NewProjectVerdict create_project(const fs::path& projects_folder, std::string_view name) {
    if (name.empty()) return NewProjectVerdict::EmptyName;
    // ".." would name PROJECTS' parent, which exists: the name clashes.
    if (name == "." || name == "..") return NewProjectVerdict::AlreadyExists;
    if (!is_single_folder_name(name)) return NewProjectVerdict::CannotCreate;
    const fs::path folder = projects_folder / path_from_utf8(name);
    std::error_code ec;
    // A file system that ignores letter case finds "demo" for "DEMO" here.
    if (fs::is_directory(folder, ec)) return NewProjectVerdict::AlreadyExists;
    // Any failure, shown either by the false result or by the error code, refuses the name, and
    // the bin folder is tried only once the project folder itself is new.
    if (!fs::create_directory(folder, ec) || ec) return NewProjectVerdict::CannotCreate;
    // An error here is dropped: the project still counts as created, with or without its bin
    // folder.
    fs::create_directories(folder / kBinFolderName, ec);
    return NewProjectVerdict::Created;
}

std::vector<std::string> list_projects(const fs::path& projects_folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // An error opening the folder or moving to the next entry ends the walk, and the names
    // gathered so far are returned; a missing PROJECTS folder gives an empty list.
    for (fs::directory_iterator it(projects_folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        // An entry whose type cannot be read counts as not a folder and is left out.
        if (it->is_directory(type_ec)) names.push_back(utf8_from_path(it->path().filename()));
    }
    return names;
}

int Search_Open_Conf(const std::vector<std::string>& list, std::string_view name) {
    const std::string wanted = upper_ascii(name);
    for (size_t i = 0; i < list.size(); ++i) {
        if (upper_ascii(list[i]) == wanted) return static_cast<int>(i);
    }
    return -1;
}

std::string project_name_of_folder(const fs::path& project_folder, const fs::path& projects_folder) {
    if (project_folder.empty()) return {};
    const std::string folder = utf8_from_path(project_folder);
    const std::string projects = utf8_from_path(projects_folder);
    // Example: folder "W/PROJECTS/Demo" with projects "W/PROJECTS" passes both tests, and the name
    // starts after the one separator, giving "Demo"; a folder no longer than PROJECTS plus one
    // character gives "".
    if (folder.size() <= projects.size() + 1 || folder.compare(0, projects.size(), projects) != 0) return {};
    return folder.substr(projects.size() + 1);
}

fs::path existing_project_folder(const fs::path& projects_folder, std::string_view name) {
    if (!is_single_folder_name(name)) return {};
    const fs::path folder = projects_folder / path_from_utf8(name);
    std::error_code ec;
    return fs::is_directory(folder, ec) ? folder : fs::path();
}

}  // namespace gatecraft
