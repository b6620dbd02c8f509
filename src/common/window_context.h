// What a window reads of the program's state: the model profile, its software
// code, the user-interface texts, the workspace folders and the open project's
// files. The shell's AppState is one (it adds the settings, the device variant
// and what only the main window needs); a window takes a
// `const WindowContext&` and so never depends on the shell above it.
//
// The context is live: the shell fills it again when the user opens another
// project or language, and a window re-reads it each time it is shown.
#pragma once

#include <filesystem>
#include <string>

#include "common/text_source.h"

namespace gatecraft {

class WindowContext {
public:
    int profile = 1;
    std::string software_code;  // "CFG7410"...

    // Workspace: the folder of the running executable and its subfolders.
    std::filesystem::path workspace;
    std::filesystem::path master_folder;
    std::filesystem::path projects_folder;
    std::filesystem::path language_folder;

    // The open project; `project_folder` is empty while none is open.
    std::string project_name;
    std::filesystem::path project_folder;
    std::filesystem::path pargen_file;  // ParGen.xml of the project
    std::filesystem::path mbus_file;    // M_Bus.xml of the project

    bool project_open() const { return !project_folder.empty(); }

    // The texts in the language the user chose.
    virtual const TextSource& text_source() const = 0;
    const std::string& text(int index) const { return text_source().text(index); }

protected:
    WindowContext() = default;
    WindowContext(const WindowContext&) = default;
    WindowContext& operator=(const WindowContext&) = default;
    ~WindowContext() = default;
};

}  // namespace gatecraft
