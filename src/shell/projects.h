// Configuration projects: a project is a folder, named after the project,
// inside the workspace's PROJECTS folder, holding ParGen.xml, M_Bus.xml and
// the bin folder of the compiled images.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/project_files.h"
#include "common/utf8_path.h"  // project names are UTF-8, turned into paths and back

namespace gatecraft {

// A name that stands for exactly one folder inside PROJECTS: not empty, no
// separator, not "." or "..". Anything else would reach outside PROJECTS.
bool is_single_folder_name(std::string_view name);

enum class NewProjectVerdict {
    Created,
    EmptyName,      // text 32
    AlreadyExists,  // text 31
    CannotCreate,   // text 30
};

// The text-table index of a refused name's message; -1 for Created.
int new_project_message(NewProjectVerdict verdict);

// Creates the project folder N (one level) with its empty bin folder.
NewProjectVerdict create_project(const std::filesystem::path& projects_folder, std::string_view name);

// The project folders in the order the file system lists them.
std::vector<std::string> list_projects(const std::filesystem::path& projects_folder);

// Index of the first entry equal to `name` when both are upper-cased, or -1.
int Search_Open_Conf(const std::vector<std::string>& list, std::string_view name);

// The name of the open project as its folder spells it: the part of the
// project folder after the PROJECTS folder and one separator ("" when none).
std::string project_name_of_folder(const std::filesystem::path& project_folder,
                                   const std::filesystem::path& projects_folder);

// The folder of a project, when the name is a single folder name and that
// folder exists; an empty path otherwise.
std::filesystem::path existing_project_folder(const std::filesystem::path& projects_folder,
                                              std::string_view name);

}  // namespace gatecraft
