// Running a built program from a test, as a user would from a shell: its exit
// code and what it printed (standard output, and standard error unless the
// test wants only the output). The one place
// in the tests that starts processes through the platform's C library.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace gatecraft::testing {

struct ProgramRun {
    int exit_code = -1;  // -1 when the program could not be run or was killed
    std::string output;
};

inline ProgramRun run_program(const std::string& command_line, bool with_errors = true) {
    ProgramRun run;
    const std::string command = with_errors ? command_line + " 2>&1" : command_line;
#ifdef _WIN32
    FILE* pipe = _popen(command.c_str(), "rb");
#else
    FILE* pipe = popen(command.c_str(), "r");
#endif
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
#ifdef _WIN32
    run.exit_code = _pclose(pipe);
#else
    const int status = pclose(pipe);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return run;
}

// The command-line tool of this build.
inline std::filesystem::path cli_program() {
    return std::filesystem::path(GATECRAFT_BINARY_DIR) / "apps" / "gatecraft-cli";
}

inline ProgramRun run_cli(const std::string& arguments) {
    return run_program(cli_program().string() + " " + arguments);
}

}  // namespace gatecraft::testing
