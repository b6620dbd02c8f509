// Windows command-line quoting: see command_line.h.
#include "common/command_line.h"

namespace gatecraft {

std::string windows_quoted_argument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(argument);
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: then each is doubled.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');  // the closing quote follows
    quoted += '"';
    return quoted;
}

std::string windows_command_line(std::string_view program, std::span<const std::string> arguments) {
    // The program's name ends at the first blank unless quoted, and no
    // escaping applies to it (a file name holds no quote).
    std::string line = program.find_first_of(" \t") == std::string_view::npos
                           ? std::string(program)
                           : "\"" + std::string(program) + "\"";
    for (const std::string& a : arguments) line += " " + windows_quoted_argument(a);
    return line;
}

}  // namespace gatecraft
