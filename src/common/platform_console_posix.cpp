// POSIX side of the console adapter (see platform_console.h).
#ifndef _WIN32
#include <unistd.h>

#include "common/platform_console.h"

namespace gatecraft::platform {

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace gatecraft::platform
#endif
