// Windows side of the file adapter (see platform_file.h), on the C runtime
// and the system's calls: Windows neither follows a planted link when
// creating a file exclusively ("x" mode) nor blocks on opening a pipe by name
// here. Replacing goes through MoveFileExW, which (unlike the C runtime's
// rename) replaces an existing file, and with write-through returns only once
// the rename is on the disk.
#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "common/error.h"
#include "common/platform_file.h"
#include "common/utf8_path.h"

namespace gatecraft::platform {
namespace fs = std::filesystem;

constexpr int kReplaceAttempts = 100;
constexpr DWORD kReplaceRetryMs = 10;

ReadResult read_regular_file(const fs::path& path, uintmax_t limit) {
    ReadResult result;
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (st.type() == fs::file_type::not_found) {
        result.status = ReadStatus::Missing;
        return result;
    }
    if (ec) {
        result.reason = ec.message();
        return result;
    }
    if (st.type() != fs::file_type::regular) {
        result.status = ReadStatus::NotRegular;
        return result;
    }
    // Shared for deletion too, so that reading never keeps another program
    // (or a second run of this one) from replacing the file meanwhile.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) result.status = ReadStatus::Missing;
        else result.reason = std::system_category().message(static_cast<int>(error));
        return result;
    }
    char chunk[65536];
    DWORD n = 0;
    result.status = ReadStatus::Ok;
    while (true) {
        if (!ReadFile(file, chunk, sizeof chunk, &n, nullptr)) {
            result.status = ReadStatus::Failed;
            result.reason = std::system_category().message(static_cast<int>(GetLastError()));
            result.bytes.clear();
            break;
        }
        if (n == 0) break;
        result.bytes.append(chunk, n);
        if (result.bytes.size() > limit) {
            result.status = ReadStatus::TooLarge;
            result.bytes.clear();
            break;
        }
    }
    CloseHandle(file);
    return result;
}

TemporaryFile::TemporaryFile(const fs::path& target) : target_(target) {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    for (int attempt = 0; attempt < 64; ++attempt) {
        fs::path candidate = target;
        candidate += ".tmp-" + std::to_string(generator());
        if (FILE* f = _wfopen(candidate.c_str(), L"wbx")) {
            path_ = std::move(candidate);
            handle_ = reinterpret_cast<intptr_t>(f);
            return;
        }
    }
    throw Error("Cannot write file \"" + utf8_from_path(target) + "\": cannot create a temporary file");
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : target_(std::move(other.target_)), path_(std::move(other.path_)), handle_(other.handle_),
      renamed_(other.renamed_) {
    other.handle_ = -1;
    other.renamed_ = true;
}

TemporaryFile::~TemporaryFile() { discard(); }

void TemporaryFile::discard() noexcept {
    if (handle_ != -1) std::fclose(reinterpret_cast<FILE*>(handle_));
    handle_ = -1;
    std::error_code ignored;
    if (!renamed_ && !path_.empty()) fs::remove(path_, ignored);
    renamed_ = true;
}

void TemporaryFile::write_all(const char* data, size_t size) {
    FILE* f = reinterpret_cast<FILE*>(handle_);
    const bool ok = std::fwrite(data, 1, size, f) == size && std::fflush(f) == 0 && _commit(_fileno(f)) == 0;
    handle_ = -1;
    if (std::fclose(f) != 0 || !ok) throw Error("Cannot write file \"" + utf8_from_path(target_) + "\"");
}

void TemporaryFile::rename_over_target() {
    // A file another program holds open (a reader, a virus scanner, the
    // indexer) cannot be replaced until it lets go: such a refusal is tried
    // again for about a second before it counts.
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
        if (MoveFileExW(path_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            renamed_ = true;
            return;
        }
        error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) break;
        Sleep(kReplaceRetryMs);
    }
    throw Error("Cannot replace file \"" + utf8_from_path(target_) +
                "\": " + std::system_category().message(static_cast<int>(error)));
}

}  // namespace gatecraft::platform
#endif
