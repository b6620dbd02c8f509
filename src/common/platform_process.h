// Starting a program without a shell and collecting what it prints, for the
// command-line side (the configurator's windows start their loaders through
// Qt's QProcess). The arguments travel as a list: on POSIX as the program's
// argv, on Windows as one command line built by windows_command_line(), so
// blanks, quotes and non-ASCII text reach the program unchanged and nothing
// in them is ever run.
#pragma once

#include <filesystem>
#include <span>
#include <string>

namespace gatecraft::platform {

struct ProcessRun {
    int exit_code = -1;  // -1 when the program could not be started or did not end normally
    std::string output;  // standard output, and standard error too when asked
    std::string error;   // the system's words when the program could not be started
};

// Runs `program` with the UTF-8 `arguments`, standard input empty, and waits
// for it to end.
ProcessRun run_process(const std::filesystem::path& program, std::span<const std::string> arguments,
                       bool with_errors = true);

}  // namespace gatecraft::platform
