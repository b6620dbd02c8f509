// Windows side of the file adapter (see platform_file.h), on the standard
// library: Windows neither follows a planted link when creating a file
// exclusively ("x" mode) nor blocks on opening a pipe by name here.
#ifdef _WIN32
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "common/error.h"
#include "common/platform_file.h"

namespace gatecraft::platform {
namespace fs = std::filesystem;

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
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) {
        result.reason = std::generic_category().message(errno);
        return result;
    }
    char chunk[65536];
    size_t n;
    result.status = ReadStatus::Ok;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        result.bytes.append(chunk, n);
        if (result.bytes.size() > limit) {
            result.status = ReadStatus::TooLarge;
            result.bytes.clear();
            break;
        }
    }
    if (std::ferror(f)) result.status = ReadStatus::Failed;
    std::fclose(f);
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
    throw Error("Cannot write file \"" + target.string() + "\": cannot create a temporary file");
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
    const bool ok = std::fwrite(data, 1, size, f) == size && std::fflush(f) == 0;
    handle_ = -1;
    if (std::fclose(f) != 0 || !ok) throw Error("Cannot write file \"" + target_.string() + "\"");
}

void TemporaryFile::rename_over_target() {
    std::error_code ec;
    fs::rename(path_, target_, ec);
    if (ec) throw Error("Cannot replace file \"" + target_.string() + "\": " + ec.message());
    renamed_ = true;
}

}  // namespace gatecraft::platform
#endif
