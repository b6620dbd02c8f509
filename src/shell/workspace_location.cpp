// The workspace rule: see workspace_location.h.
#include "shell/workspace_location.h"

#include "common/atomic_file.h"
#include "common/error.h"

#include <fstream>
#include <system_error>

#include "common/platform_paths.h"
#include "shell/settings.h"

namespace gatecraft {
namespace fs = std::filesystem;

bool folder_is_writable(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return false;
    const fs::path probe = folder / ".gatecraft-write-probe";
    bool created = false;
    {
        std::ofstream out(probe, std::ios::binary | std::ios::app);
        created = static_cast<bool>(out);
    }
    if (created) fs::remove(probe, ec);
    return created;
}

fs::path choose_workspace(const fs::path& executable_folder, const fs::path& user_folder) {
    if (user_folder.empty() || folder_is_writable(executable_folder)) return executable_folder;
    return user_folder;
}

void bring_shipped_languages(const fs::path& shipped, const fs::path& workspace) {
    std::error_code ec;
    const fs::path from = shipped / fs::path(kLanguageFolderName);
    const fs::path to = workspace / fs::path(kLanguageFolderName);
    fs::create_directories(to, ec);
    for (const auto& entry : fs::directory_iterator(from, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const fs::path target = to / entry.path().filename();
        std::error_code stale;
        const bool missing = !fs::exists(target, stale);
        if (missing || fs::last_write_time(target, stale) < entry.last_write_time(stale)) {
            // Through the atomic writer, which replaces a file on every system
            // (the library's copy with overwrite does not on Windows); a file
            // that cannot be copied is skipped: the texts fall back to English.
            try {
                write_file_atomically(target, read_file_bytes(entry.path(), FileKind::Language));
            } catch (const Error&) {
            }
        }
    }
}

fs::path program_workspace() {
    const fs::path beside = executable_folder();
    const fs::path workspace = choose_workspace(beside, user_data_folder());
    if (workspace != beside) bring_shipped_languages(beside, workspace);
    return workspace;
}

}  // namespace gatecraft
