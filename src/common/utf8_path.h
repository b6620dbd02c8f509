// The one pair of conversions between a path and its text. Files, messages
// and job files carry UTF-8; a path's own string() is the system's narrow
// encoding (the ANSI code page on Windows), so every path that becomes text,
// or text that becomes a path, goes through these two.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace gatecraft {

inline std::string utf8_from_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

inline std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace gatecraft
