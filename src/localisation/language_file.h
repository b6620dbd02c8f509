// Language files: the text files in the LANGUAGE folder that overlay the
// built-in English texts, line by line ("STR<index> = <text>"), and the loader
// that picks the stored language's file with its English fallback.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "localisation/text_table.h"

namespace gatecraft {

inline constexpr std::string_view kEnglishLanguage = "English";
inline constexpr std::string_view kLanguageFileExtension = ".lng";
inline constexpr std::string_view kFlagFileExtension = ".bmp";
inline constexpr std::string_view kDefaultFlagFile = "DefaultFlag.bmp";
inline constexpr std::string_view kPilcrow = "\xC2\xB6";  // U+00B6 in UTF-8

// The whole file as UTF-8: a byte-order mark selects UTF-8, UTF-16 LE or
// UTF-16 BE; without one the bytes are Windows-1252, the 8-bit code page such
// files are written in. Invalid sequences become U+FFFD.
std::string decode_language_bytes(const std::vector<uint8_t>& bytes);

// Applies one line to the table when it is a text line; any other line
// (header, comment, malformed, index outside 0..799) is ignored. Returns
// whether the line stored a text.
bool apply_language_line(TextTable& table, std::string_view line);

// Overlays every text line of the file, in file order. Returns false (and
// leaves the table untouched) when the file cannot be read.
bool read_language_file(TextTable& table, const std::filesystem::path& file);

// The file of a language in the language folder.
std::filesystem::path language_file(const std::filesystem::path& language_folder, std::string_view language);

// Loading a language: the built-in texts, then the language's file. When that
// file is missing the language becomes English and "English.lng" is read when
// present. Returns the language actually in use, which the caller stores.
std::string load_language(TextTable& table, const std::filesystem::path& language_folder,
                          std::string_view language);

// The table as a complete language file (UTF-8 with byte-order mark, every
// text wrapped in pilcrows): the template a translator starts from.
std::string language_file_text(const TextTable& table, std::string_view language_name);

// A caption as a label shows it: a doubled ampersand stands for one.
std::string label_text(std::string_view caption);

}  // namespace gatecraft
