// The platform's file calls that the reading and replacing helpers need and
// that the standard library cannot do safely: opening a file without blocking
// on a FIFO and refusing what is not a regular file, creating a temporary file
// exclusively (never through a symbolic link), keeping the permission bits of
// the file it replaces and flushing it to the disk before it is renamed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace gatecraft::platform {

enum class ReadStatus { Ok, Missing, NotRegular, TooLarge, Failed };

struct ReadResult {
    ReadStatus status = ReadStatus::Failed;
    std::string bytes;
    std::string reason;  // the system's words when the status is Failed
};

// Reads a whole regular file of at most `limit` bytes. Missing only when the
// file truly does not exist; any other failure to reach it is Failed.
ReadResult read_regular_file(const std::filesystem::path& path, uintmax_t limit);

// A temporary file beside `target`, created exclusively under a name no other
// writer can have chosen, open for writing.
class TemporaryFile {
public:
    // Throws gatecraft::Error naming `target` when no temporary file could be created.
    explicit TemporaryFile(const std::filesystem::path& target);
    ~TemporaryFile();  // removes the file unless it was renamed
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;

    // Writes everything, gives the file the permission bits of the file it
    // replaces (or the usual ones for a new file) and flushes it to the disk;
    // throws gatecraft::Error naming `target` when any of it fails.
    void write_all(const char* data, size_t size);
    // Renames the temporary file over the target; throws gatecraft::Error on failure.
    void rename_over_target();

    const std::filesystem::path& path() const { return path_; }

private:
    void discard() noexcept;

    std::filesystem::path target_;
    std::filesystem::path path_;
    intptr_t handle_ = -1;
    bool renamed_ = false;
};

}  // namespace gatecraft::platform
