// Replacing a file so that a failure never leaves it half-written: the new
// content goes into a temporary file beside it, which is then renamed over it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace gatecraft {

// Throws gatecraft::Error naming the file when the content cannot be written;
// the old file is then left as it was.
void write_file_atomically(const std::filesystem::path& path, std::string_view content);
void write_file_atomically(const std::filesystem::path& path, const std::vector<uint8_t>& content);

// Whole-file read; throws gatecraft::Error naming the file when it cannot be read.
std::vector<uint8_t> read_file_bytes(const std::filesystem::path& path);
std::string read_file_text(const std::filesystem::path& path);

}  // namespace gatecraft
