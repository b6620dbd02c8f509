// Running a built program from a test, as a user would from a shell: its exit
// code and what it printed (standard output, and standard error unless the
// test wants only the output). run_program goes through the system's shell
// (for the tests that need one: mkfifo, loops); run_cli starts the
// command-line tool directly, through the system's process adapter.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform_process.h"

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
#ifdef _WIN32
    return std::filesystem::path(GATECRAFT_BINARY_DIR) / "apps" / "gatecraft-cli.exe";
#else
    return std::filesystem::path(GATECRAFT_BINARY_DIR) / "apps" / "gatecraft-cli";
#endif
}

// The words of a command written as for a shell: split at blanks, with
// '...' and "..." keeping blanks (and each other's quote) inside one word.
inline std::vector<std::string> shell_words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    char quote = 0;
    for (const char c : text) {
        if (quote) {
            if (c == quote) quote = 0;
            else word += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            in_word = true;
        } else if (c == ' ' || c == '\t') {
            if (in_word) words.push_back(std::move(word));
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(std::move(word));
    return words;
}

// The command-line tool started without a shell, its arguments as a list
// (the way the system's launcher passes them on every system).
inline ProgramRun run_cli(const std::vector<std::string>& arguments, bool with_errors = true) {
    const platform::ProcessRun run = platform::run_process(cli_program(), arguments, with_errors);
    return {run.exit_code, run.output + run.error};
}

inline ProgramRun run_cli(const std::string& arguments, bool with_errors = true) {
    return run_cli(shell_words(arguments), with_errors);
}

}  // namespace gatecraft::testing
