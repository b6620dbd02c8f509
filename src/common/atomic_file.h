// Reading and replacing the files the system works on. Replacing never leaves
// a file half-written: the new content goes into a temporary file beside it,
// created under a name of its own, which is then renamed over it. Reading
// takes only a regular file, of a size its kind of file can have.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gatecraft {

// What a file is, for the largest size it can have.
enum class FileKind {
    Project,   // ParGen.xml, M_Bus.xml and their imports
    Settings,  // Gatecraft.xml
    Language,  // a language file
    Image,     // a memory image or a firmware file
    FrameText, // a meter frame written in hex
    KeyList,   // wireless meters' keys, a line each
};

// The largest file of each kind that can be a real one. A project's network
// fills at most the gateway's 200 kB image; its XML, some hundred bytes per
// variable for a few bytes of image, stays far below 32 MiB.
constexpr uintmax_t file_size_limit(FileKind kind) {
    switch (kind) {
        case FileKind::Project: return uintmax_t{32} << 20;
        case FileKind::Settings: return uintmax_t{1} << 20;
        case FileKind::Language: return uintmax_t{4} << 20;
        case FileKind::Image: return uintmax_t{16} << 20;
        case FileKind::FrameText: return uintmax_t{1} << 20;
        case FileKind::KeyList: return uintmax_t{1} << 20;
    }
    return 0;
}

// Whole-file read. Throws gatecraft::Error naming the file when it cannot be
// read, is not a regular file (a folder, a FIFO, a device) or is larger than
// its kind allows.
std::vector<uint8_t> read_file_bytes(const std::filesystem::path& path, FileKind kind = FileKind::Project);
std::string read_file_text(const std::filesystem::path& path, FileKind kind = FileKind::Project);
// The same, but a file that truly does not exist gives nothing; any other
// failure to reach it (a symlink loop, a folder that cannot be searched) is
// still an error.
std::optional<std::string> read_file_text_if_present(const std::filesystem::path& path,
                                                     FileKind kind = FileKind::Project);

// Throws gatecraft::Error naming the file when the content cannot be written;
// the old file is then left as it was and no temporary file stays behind.
void write_file_atomically(const std::filesystem::path& path, std::string_view content);
void write_file_atomically(const std::filesystem::path& path, const std::vector<uint8_t>& content);

// Several files replaced together: every content is written to its temporary
// file first, and only when all were written are they renamed over their
// files. A failure while writing leaves every old file as it was.
struct FileContent {
    std::filesystem::path path;
    std::span<const uint8_t> bytes;
};
void write_files_atomically(std::span<const FileContent> files);

}  // namespace gatecraft
