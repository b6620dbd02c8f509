// Wireless meters' keys as utilities hand them out: a text list, one meter a
// line, its identification and its AES key as 32 hex digits, separated by a
// comma, a semicolon or a tab (cells may be quoted, further cells are
// ignored); a header line and blank lines are allowed. The scan window's key
// dialog and `wmbus-listen --keys` read lists here, and `--key ID=KEY` is
// checked by the same cell rules. What is wrong is named by line and column,
// never by quoting the key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_source.h"
#include "scan/wmbus_crypto.h"

namespace gatecraft::scan {

// Texts of the key list's verdicts (English built in, Italian in the language file).
inline constexpr int kTextKeyListLine = 852;           // "Line "
inline constexpr int kTextKeyListColumn = 853;         // ", column "
inline constexpr int kTextKeyListNoKey = 854;
inline constexpr int kTextKeyListIdLength = 855;
inline constexpr int kTextKeyListIdDigit = 856;
inline constexpr int kTextKeyListKeyLength = 857;
inline constexpr int kTextKeyListKeyDigit = 858;
inline constexpr int kTextKeyListConflict = 859;       // "... listed with another key on line "

// The longest identification: eight digits. Shorter ones are the same
// number with its leading zeros dropped, as a spreadsheet writes them.
inline constexpr size_t kIdentificationDigits = 8;
inline constexpr size_t kKeyHexDigits = 32;

enum class KeyListProblem : uint8_t {
    no_key,                 // the line has no cell after the identification
    identification_length,  // empty, or more than eight digits
    identification_digit,   // a character that is not 0-9 or A-F
    key_length,             // not 32 hex digits
    key_digit,              // a character of the key that is not a hex digit
    conflicting_key,        // the identification is listed earlier with another key
};

// What is wrong with one cell, and where in it (0-based, in characters).
struct CellProblem {
    KeyListProblem problem;
    size_t offset = 0;
};

// An identification cell: up to eight hex digits, returned as eight upper-case
// digits with its leading zeros ("3016408" -> "03016408").
std::optional<CellProblem> read_identification_cell(std::string_view cell, std::string& identification);
// A key cell: exactly 32 hex digits.
std::optional<CellProblem> read_key_cell(std::string_view cell, WirelessKey& key);

struct KeyListError {
    size_t line = 0;    // 1-based
    size_t column = 0;  // 1-based, in characters
    KeyListProblem problem = KeyListProblem::no_key;
    size_t first_line = 0;  // conflicting_key: the line that listed it first
};

struct KeyListEntry {
    std::string identification;  // eight digits, as identification_text() writes a meter's
    WirelessKey key{};
    size_t line = 0;
};

struct KeyList {
    std::vector<KeyListEntry> entries;  // each identification once, in list order
    std::vector<KeyListError> errors;   // in line order

    const KeyListEntry* find(std::string_view identification) const;
};

// Reads a list's text (UTF-8, with or without a byte-order mark, any line ends).
KeyList read_key_list(std::string_view text);
// Reads a list file; throws gatecraft::Error naming the file when it cannot be
// read (missing, a folder, larger than a key list can be).
KeyList read_key_list_file(const std::filesystem::path& file);

// The key as the key dialog's field holds it: 32 upper-case hex digits. For
// that field only, never for a message.
std::string key_field_text(const WirelessKey& key);

// "Line 4, column 17: not a hexadecimal digit (0-9, A-F)", in the texts' language.
std::string key_list_error_text(const KeyListError& error, const TextSource& texts);
// The problem alone, for a verdict that names its place otherwise.
std::string key_problem_text(KeyListProblem problem, const TextSource& texts);

}  // namespace gatecraft::scan
