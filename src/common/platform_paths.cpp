// The running executable's folder on each system: see platform_paths.h.
#include "common/platform_paths.h"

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

fs::path executable_path() {
#if defined(_WIN32)
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return fs::path(std::wstring(buffer.data(), n));
        buffer.resize(buffer.size() * 2);  // the name was cut: try a larger buffer
    }
#elif defined(__APPLE__)
    uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) return {};
    std::error_code ec;
    const fs::path resolved = fs::canonical(buffer.data(), ec);
    return ec ? fs::path(buffer.data()) : resolved;
#else
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self;
#endif
}

}  // namespace

fs::path executable_folder() {
    const fs::path self = executable_path();
    if (!self.empty()) return self.parent_path();
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    return ec ? fs::path(".") : here;
}

}  // namespace gatecraft
