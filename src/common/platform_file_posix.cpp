// POSIX side of the file adapter: see platform_file.h.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

#include "common/error.h"
#include "common/platform_file.h"
#include "common/utf8_path.h"

namespace gatecraft::platform {
namespace {

std::string system_reason(int error) { return std::generic_category().message(error); }

Error write_error(const std::filesystem::path& target, std::string_view what, int error) {
    return Error("Cannot write file \"" + utf8_from_path(target) + "\": " + std::string(what) + ": " +
                 system_reason(error));
}

// A name nobody else picks: random, so neither a second writer in this or
// another process nor a file planted in advance can be in its place.
std::string random_suffix() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdef";
    uint64_t value = generator();
    std::string out;
    for (int i = 0; i < 16; ++i, value >>= 4) out.push_back(kDigits[value & 0xF]);
    return out;
}

constexpr int kCreateAttempts = 64;

}  // namespace

ReadResult read_regular_file(const std::filesystem::path& path, uintmax_t limit) {
    ReadResult result;
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.status = errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
        result.reason = system_reason(errno);
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        result.reason = system_reason(errno);
    } else if (!S_ISREG(st.st_mode)) {
        result.status = ReadStatus::NotRegular;
    } else if (static_cast<uintmax_t>(st.st_size) > limit) {
        result.status = ReadStatus::TooLarge;
    } else {
        result.bytes.resize(static_cast<size_t>(st.st_size));
        size_t filled = 0;
        result.status = ReadStatus::Ok;
        for (;;) {
            // A file that grows while it is read is read on, up to the limit.
            if (filled == result.bytes.size()) {
                if (filled > limit) {
                    result.status = ReadStatus::TooLarge;
                    break;
                }
                result.bytes.resize(filled + 65536);
            }
            const ssize_t n = ::read(fd, result.bytes.data() + filled, result.bytes.size() - filled);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                result.status = ReadStatus::Failed;
                result.reason = system_reason(errno);
                break;
            }
            if (n == 0) break;
            filled += static_cast<size_t>(n);
        }
        result.bytes.resize(result.status == ReadStatus::Ok ? filled : 0);
        if (result.status == ReadStatus::Ok && filled > limit) {
            result.status = ReadStatus::TooLarge;
            result.bytes.clear();
        }
    }
    ::close(fd);
    return result;
}

TemporaryFile::TemporaryFile(const std::filesystem::path& target) : target_(target) {
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    int last_error = EEXIST;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::filesystem::path candidate = folder / (target.filename().native() + ".tmp-" + random_suffix());
        // O_EXCL with O_CREAT never follows a symbolic link, even a dangling one.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            path_ = std::move(candidate);
            handle_ = fd;
            return;
        }
        last_error = errno;
        if (last_error != EEXIST) break;
    }
    throw write_error(target, "cannot create a temporary file", last_error);
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : target_(std::move(other.target_)), path_(std::move(other.path_)), handle_(other.handle_),
      renamed_(other.renamed_) {
    other.handle_ = -1;
    other.renamed_ = true;  // nothing left for the moved-from object to remove
}

TemporaryFile::~TemporaryFile() { discard(); }

void TemporaryFile::discard() noexcept {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
    if (!renamed_ && !path_.empty()) ::unlink(path_.c_str());
    renamed_ = true;
}

void TemporaryFile::write_all(const char* data, size_t size) {
    const int fd = static_cast<int>(handle_);
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw write_error(target_, "writing", errno);
        data += n;
        size -= static_cast<size_t>(n);
    }
    // The replaced file keeps its permission bits; a new file has the usual
    // ones, which the creation already gave it.
    struct stat old {};
    if (::lstat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
        ::fchmod(fd, old.st_mode & 0777) != 0)
        throw write_error(target_, "keeping the permissions", errno);
    // On the disk before the rename: a crash then leaves the old file or the
    // new one, never an empty one.
    if (::fsync(fd) != 0) throw write_error(target_, "flushing", errno);
    handle_ = -1;
    if (::close(fd) != 0) throw write_error(target_, "closing", errno);
}

void TemporaryFile::rename_over_target() {
    if (::rename(path_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        throw Error("Cannot replace file \"" + utf8_from_path(target_) + "\": " + system_reason(error));
    }
    renamed_ = true;
}

}  // namespace gatecraft::platform
#endif
