// POSIX side of the console adapter (see platform_console.h).
#ifndef _WIN32
#include <unistd.h>

#include "common/platform_console.h"

namespace gatecraft::platform {

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void use_binary_standard_streams() {}  // POSIX streams are bytes already

}  // namespace gatecraft::platform
#endif
