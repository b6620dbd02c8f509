// The console side of a command-line program.
#pragma once

#include <string>
#include <vector>

namespace gatecraft::platform {

// Whether the program's standard error is a terminal: a person watching
// (progress rewritten in place) or a log or pipe (plain lines).
bool stderr_is_terminal();

// The program's arguments (without its name) in UTF-8. POSIX hands them over
// as they were given; Windows hands main() the ANSI code page, which loses
// what it cannot spell (a "Łódź" folder), so there they are taken from the
// UTF-16 command line.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// Standard input, output and error pass bytes unchanged, as on POSIX: Windows
// would otherwise turn each "\n" written into "\r\n" (a CSV's "\r\n" into
// "\r\r\n"), so output sent to a file differs between the systems.
void use_binary_standard_streams();

}  // namespace gatecraft::platform
