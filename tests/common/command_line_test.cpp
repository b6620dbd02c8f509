// Arguments reach a started program exactly as given: the Windows command
// line quotes them for the C runtime's rules, and the command-line tool,
// started through the process adapter, reads back blanks, quotes,
// backslashes and non-ASCII letters unchanged on every system.
#include "common/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/program_run.h"

namespace gatecraft {
namespace {

TEST(WindowsCommandLine, QuotesOnlyWhatTheRuntimeWouldSplitOrStrip) {
    struct Row {
        const char* argument;
        const char* quoted;
    };
    const Row rows[] = {
        {"PW", "PW"},
        {"C:\\Gate\\bank.bin", "C:\\Gate\\bank.bin"},  // backslashes not before a quote stay single
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"tab\there", "\"tab\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},                          // a\"b: the backslash doubled, the quote escaped
        {"C:\\My Projects\\", "\"C:\\My Projects\\\\\""},      // a trailing backslash doubled before the closing quote
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xC5\x81\xC3\xB3" "d\xC5\xBA"},
    };
    for (const Row& r : rows) EXPECT_EQ(windows_quoted_argument(r.argument), r.quoted) << r.argument;

    const std::vector<std::string> arguments = {"COM3", "FW", "C:\\Work Space\\fw.bin"};
    EXPECT_EQ(windows_command_line("C:\\Program Files\\Gate\\Romloader7410.exe", arguments),
              "\"C:\\Program Files\\Gate\\Romloader7410.exe\" COM3 FW \"C:\\Work Space\\fw.bin\"");
}

// The tool names the folder it was given when the folder does not exist, so
// its message shows the argument as the program received it.
TEST(ProcessLaunch, ArgumentsReachTheProgramUnchanged) {
    if (!std::filesystem::exists(testing::cli_program())) GTEST_SKIP() << "gatecraft-cli was not built";
    for (const std::string folder :
         {"Projects with blanks", "say \"hi\"", "ends with a backslash\\", "a\\\"b", "50% & more | <nothing>",
          "\xC5\x81\xC3\xB3" "d\xC5\xBA Citt\xC3\xA0 \xC3\x9C" "berpr\xC3\xBC" "fung"}) {
        const testing::ProgramRun run = testing::run_cli(std::vector<std::string>{"params", folder, "--profile", "1"});
        EXPECT_EQ(run.exit_code, 2) << folder;
        EXPECT_NE(run.output.find("Project folder \"" + folder + "\" does not exist"), std::string::npos)
            << folder << ": " << run.output;
    }
}

}  // namespace
}  // namespace gatecraft
