// The files of a configuration project, named once: the general parameters,
// the M-Bus network and the folder of the compiled images. The shell creates
// projects, the windows, the compiler, the command line and the update
// windows find their files through these names.
#pragma once

#include <filesystem>
#include <string_view>

namespace gatecraft {

inline constexpr std::string_view kParGenFileName = "ParGen.xml";
inline constexpr std::string_view kMBusFileName = "M_Bus.xml";
inline constexpr std::string_view kBinFolderName = "bin";

struct ProjectFiles {
    std::filesystem::path pargen;
    std::filesystem::path mbus;
    std::filesystem::path bin_folder;
};

// The files of a project folder; all empty while no project is open.
inline ProjectFiles project_files(const std::filesystem::path& project_folder) {
    if (project_folder.empty()) return {};
    return {project_folder / kParGenFileName, project_folder / kMBusFileName, project_folder / kBinFolderName};
}

}  // namespace gatecraft
