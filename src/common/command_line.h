// A program's arguments as one Windows command line. Windows hands a program
// one string, not a list; the C runtime (and CommandLineToArgvW) split it
// again by fixed rules, so each argument is quoted for those rules: a word
// with a blank, a tab or a quote, or an empty word, goes in double quotes;
// a quote inside is written \" and the backslashes just before a quote (or
// before the closing quote) are doubled. Anything else passes as it is,
// non-ASCII text included (the command line is UTF-16 on the system's side).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace gatecraft {

// One argument, quoted so the C runtime reads it back unchanged.
std::string windows_quoted_argument(std::string_view argument);

// The program (quoted when it has blanks) followed by each argument, quoted.
std::string windows_command_line(std::string_view program, std::span<const std::string> arguments);

}  // namespace gatecraft
