// Windows side of the console adapter (see platform_console.h).
#ifdef _WIN32
#include <io.h>

#include <cstdio>

#include "common/platform_console.h"

namespace gatecraft::platform {

bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace gatecraft::platform
#endif
