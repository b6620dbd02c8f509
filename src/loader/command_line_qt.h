// The loader's arguments as the system delivers them.
#pragma once

#include <string>
#include <vector>

namespace gatecraft::loader {

// The arguments without the program name. On Windows the raw command line is
// split by the loader's own rule (a quoted folder keeps its trailing
// backslash); elsewhere the arguments arrive already split.
std::vector<std::string> loader_program_arguments(int argc, char** argv);

}  // namespace gatecraft::loader
