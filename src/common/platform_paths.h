// Where the running program lives. The configurator takes Qt's application
// path; the command-line tool has no Qt and asks the system here, the one
// place that knows each system's way.
#pragma once

#include <filesystem>

namespace gatecraft {

// The folder of the running executable (the workspace of the configurator
// and of gatecraft-cli); the current folder when the system does not say.
std::filesystem::path executable_folder();

// The user's own folder for this program's data, where an installed program
// keeps its workspace: $XDG_DATA_HOME/Gatecraft or ~/.local/share/Gatecraft,
// %APPDATA%\Gatecraft on Windows, ~/Library/Application Support/Gatecraft on
// macOS (what Qt names the application data location of "Gatecraft").
// Empty when the system names no home folder.
std::filesystem::path user_data_folder();

}  // namespace gatecraft
