// Reading and atomic replacement of files: see atomic_file.h.
#include "common/atomic_file.h"

#include "common/error.h"
#include "common/platform_file.h"
#include "common/utf8_path.h"

namespace gatecraft {
namespace fs = std::filesystem;

namespace {

std::string_view kind_name(FileKind kind) {
    switch (kind) {
        case FileKind::Project: return "a project file";
        case FileKind::Settings: return "a settings file";
        case FileKind::Language: return "a language file";
        case FileKind::Image: return "a memory image";
        case FileKind::FrameText: return "a frame file";
        case FileKind::KeyList: return "a key list";
    }
    return "a file";
}

// Reads through platform::read_regular_file, capped at the kind's size limit, and turns each
// status into either the content or an Error whose message starts with the file's name. Only a
// missing file with missing_is_nothing set gives nullopt; every other failure throws.
std::optional<std::string> read_text(const fs::path& path, FileKind kind, bool missing_is_nothing) {
    platform::ReadResult r = platform::read_regular_file(path, file_size_limit(kind));
    const std::string cannot = "Cannot read file \"" + utf8_from_path(path) + "\": ";
    switch (r.status) {
        case platform::ReadStatus::Ok: return std::move(r.bytes);
        case platform::ReadStatus::Missing:
            if (missing_is_nothing) return std::nullopt;
            throw Error(cannot + "it does not exist");
        case platform::ReadStatus::NotRegular: throw Error(cannot + "it is not a regular file");
        case platform::ReadStatus::TooLarge:
            // For example, a Settings file over 1 MiB gives "larger than the 1048576 bytes a
            // settings file can have".
            throw Error(cannot + "it is larger than the " + std::to_string(file_size_limit(kind)) + " bytes " +
                        std::string(kind_name(kind)) + " can have");
        case platform::ReadStatus::Failed: throw Error(cannot + r.reason);
    }
    // A status outside the cases above still throws, with the platform's reason.
    throw Error(cannot + r.reason);
}

}  // namespace

// With missing_is_nothing false, read_text either returns content or throws, so dereferencing here
// cannot meet an empty optional.
std::string read_file_text(const fs::path& path, FileKind kind) { return *read_text(path, kind, false); }

std::vector<uint8_t> read_file_bytes(const fs::path& path, FileKind kind) {
    const std::string text = read_file_text(path, kind);
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::optional<std::string> read_file_text_if_present(const fs::path& path, FileKind kind) {
    return read_text(path, kind, true);
}

// Each target gets its own temporary file. The vector is reserved up front so it does not
// reallocate while the files are added.
void write_files_atomically(std::span<const FileContent> files) {
    std::vector<platform::TemporaryFile> written;
    written.reserve(files.size());
    for (const FileContent& f : files) {
        written.emplace_back(f.path);
        written.back().write_all(reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size());
    }
    // Renaming within a folder needs no space: once all were written, all land.
    // A folder in a file's place is the one rename that would still fail, so
    // it is refused before the first rename.
    for (const FileContent& f : files) {
        std::error_code ec;
        // With the error code, a path whose status cannot be read does not throw here and is not
        // treated as a folder. A symlink to a folder has symlink type, so it is not refused.
        if (fs::symlink_status(f.path, ec).type() == fs::file_type::directory)
            throw Error("Cannot replace file \"" + utf8_from_path(f.path) + "\": a folder is in its place");
    }
    // Renames run in the order the files were given.
    for (platform::TemporaryFile& t : written) t.rename_over_target();
}

void write_file_atomically(const fs::path& path, std::string_view content) {
    // The span views the string's bytes without copying them, and it is only used during this
    // call.
    const FileContent file{path, {reinterpret_cast<const uint8_t*>(content.data()), content.size()}};
    write_files_atomically({&file, 1});
}

void write_file_atomically(const fs::path& path, const std::vector<uint8_t>& content) {
    const FileContent file{path, content};
    write_files_atomically({&file, 1});
}

}  // namespace gatecraft
