// The running executable's folder on each system: see platform_paths.h.
#include "common/platform_paths.h"

#include <cstdlib>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#include <vector>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#include <vector>
#endif

namespace gatecraft {
namespace fs = std::filesystem;

namespace {

// The full path of this program's own file, found the way each system offers, or an empty path
// when the system gives none; executable_folder relies on that empty result to fall back.
fs::path executable_path() {
#if defined(_WIN32)
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        // A count below the buffer size means the whole name fit. A 300-character path in the
        // first 260-wide buffer returns 260 instead, so the loop doubles the buffer to 520 and
        // asks again.
        if (n < buffer.size()) return fs::path(std::wstring(buffer.data(), n));
        buffer.resize(buffer.size() * 2);  // the name was cut: try a larger buffer
    }
#elif defined(__APPLE__)
    uint32_t size = 0;
    // This first call gets no buffer, so it fails but writes the needed size into `size`; the
    // extra zeroed byte keeps the second result terminated.
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) return {};
    std::error_code ec;
    // canonical resolves links and relative parts; if it fails, the name as the system gave it is
    // returned.
    const fs::path resolved = fs::canonical(buffer.data(), ec);
    return ec ? fs::path(buffer.data()) : resolved;
#else
    std::error_code ec;
    // /proc/self/exe is a link to the running file; an unreadable link yields an empty path.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self;
#endif
}

constexpr const char* kProgramFolderName = "Gatecraft";

#if !defined(_WIN32)
// An absolute folder from the environment variable, or nothing.
fs::path absolute_from_environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset or empty variable yields an empty path, and so does a relative value below.
    if (value == nullptr || *value == '\0') return {};
    const fs::path folder(value);
    return folder.is_absolute() ? folder : fs::path();
}
#endif

}  // namespace

fs::path user_data_folder() {
#if defined(_WIN32)
    const wchar_t* appdata = _wgetenv(L"APPDATA");
    if (appdata == nullptr || *appdata == L'\0') return {};
    return fs::path(std::wstring(appdata)) / kProgramFolderName;
#else
    const fs::path home = absolute_from_environment("HOME");
#if defined(__APPLE__)
    if (home.empty()) return {};
    return home / "Library" / "Application Support" / kProgramFolderName;
#else
    // An XDG_DATA_HOME that is not absolute is to be ignored.
    if (const fs::path data = absolute_from_environment("XDG_DATA_HOME"); !data.empty())
        return data / kProgramFolderName;
    // With no absolute XDG_DATA_HOME, HOME=/home/u gives /home/u/.local/share/Gatecraft.
    if (home.empty()) return {};
    return home / ".local" / "share" / kProgramFolderName;
#endif
#endif
}

fs::path executable_folder() {
    const fs::path self = executable_path();
    if (!self.empty()) return self.parent_path();
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    // If the current folder cannot be read either, "." still names it relative to wherever paths
    // get resolved.
    return ec ? fs::path(".") : here;
}

}  // namespace gatecraft
