// Windows side of the console adapter (see platform_console.h).
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "common/platform_console.h"
#include "common/utf8_path.h"

namespace gatecraft::platform {

bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

std::vector<std::string> utf8_arguments(int, char**) {
    int count = 0;
    // The UTF-16 command line is split by the system's quoting rules; word 0 is the program
    // itself, so the loop starts at 1, and a failed split yields no arguments.
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; words && i < count; ++i) arguments.push_back(utf8_from_path(std::filesystem::path(words[i])));
    LocalFree(words);
    return arguments;
}

void use_binary_standard_streams() {
    // Binary mode on all three descriptors also keeps a "\r\n" read from standard input intact
    // instead of shortening it to "\n".
    for (FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
}

}  // namespace gatecraft::platform
#endif
