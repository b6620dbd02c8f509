// Where the running program lives. The configurator takes Qt's application
// path; the command-line tool has no Qt and asks the system here, the one
// place that knows each system's way.
#pragma once

#include <filesystem>

namespace gatecraft {

// The folder of the running executable (the workspace of the configurator
// and of gatecraft-cli); the current folder when the system does not say.
std::filesystem::path executable_folder();

}  // namespace gatecraft
