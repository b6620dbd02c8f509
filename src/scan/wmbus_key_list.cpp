// Reading key lists: see wmbus_key_list.h.
#include "scan/wmbus_key_list.h"

#include <algorithm>
#include <map>

#include "common/atomic_file.h"

namespace gatecraft::scan {
namespace {

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Only called on characters already checked by is_hex. OR-ing 0x20 lowercases a letter, so 'C'
// (0x43) becomes 'c' (0x63) and yields 12.
uint8_t hex_value(char c) {
    if (c <= '9') return static_cast<uint8_t>(c - '0');
    return static_cast<uint8_t>((c | 0x20) - 'a' + 10);
}

// The first character that is not a hex digit, if any.
std::optional<size_t> first_non_hex(std::string_view cell) {
    const auto it = std::find_if(cell.begin(), cell.end(), [](char c) { return !is_hex(c); });
    if (it == cell.end()) return std::nullopt;
    return static_cast<size_t>(it - cell.begin());
}

// Characters (UTF-8 code points) before byte `offset`: what an editor shows as the column.
size_t characters_before(std::string_view line, size_t offset) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a two-byte letter
    // before the cell shifts the column by one, not two.
    return static_cast<size_t>(std::count_if(line.begin(), line.begin() + static_cast<ptrdiff_t>(offset),
                                             [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; }));
}

// One cell of a line: its text without blanks around it and without the
// quotes a spreadsheet may put around it, and where that text starts.
struct Cell {
    std::string_view text;
    size_t begin = 0;  // byte offset in the line
};

Cell trimmed(std::string_view line, size_t begin, size_t end) {
    while (begin < end && line[begin] == ' ') ++begin;
    while (end > begin && line[end - 1] == ' ') --end;
    // Quotes are stripped only when both ends have one, and begin moves past the opening quote, so
    // columns point at the first digit inside.
    if (end - begin >= 2 && line[begin] == '"' && line[end - 1] == '"') {
        ++begin;
        --end;
    }
    return {line.substr(begin, end - begin), begin};
}

std::vector<Cell> cells_of(std::string_view line) {
    std::vector<Cell> cells;
    size_t begin = 0;
    // Runs one past the end so the last cell is emitted too. Even an empty line yields one cell,
    // so cells[0] always exists. "12;;AB" gives "12", an empty cell and "AB" at byte 4.
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ',' || line[i] == ';' || line[i] == '\t') {
            cells.push_back(trimmed(line, begin, i));
            begin = i + 1;
        }
    }
    return cells;
}

bool has_decimal_digit(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool blank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

class ListReader {
public:
    KeyList read(std::string_view text) {
        // Without this, a UTF-8 byte order mark would make the first identification fail the hex
        // check.
        if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        size_t number = 0;
        bool header_possible = true;
        while (!text.empty()) {
            // A last line without '\n' gets npos from find, clamped to the text's size; the
            // remove_prefix below is clamped alike.
            const size_t end = std::min(text.find('\n'), text.size());
            std::string_view line = text.substr(0, end);
            text.remove_prefix(std::min(end + 1, text.size()));
            if (line.ends_with('\r')) line.remove_suffix(1);
            // Blank lines are counted too, so reported line numbers match what an editor shows.
            ++number;
            if (blank(line)) continue;
            const std::vector<Cell> cells = cells_of(line);
            // Only the first line that holds anything may be a header: its
            // first cell is a caption, with no digit at all.
            const bool header = header_possible && !has_decimal_digit(cells[0].text);
            header_possible = false;
            if (!header) read_line(line, number, cells);
        }
        return std::move(list_);
    }

private:
    void read_line(std::string_view line, size_t number, const std::vector<Cell>& cells) {
        std::string identification;
        if (auto wrong = read_identification_cell(cells[0].text, identification))
            return fail(line, number, cells[0], *wrong);
        // No second cell: the column points one past the line's last character.
        if (cells.size() < 2) return fail(line, number, Cell{{}, line.size()}, {KeyListProblem::no_key, 0});
        KeyListEntry entry{identification, {}, number};
        if (auto wrong = read_key_cell(cells[1].text, entry.key)) return fail(line, number, cells[1], *wrong);
        // Keyed by the zero-padded, upper-case identification, so "1a2" and "01A2" count as the
        // same meter. The value is the index of the first entry.
        const auto [known, added] = by_identification_.try_emplace(identification, list_.entries.size());
        if (added) {
            list_.entries.push_back(std::move(entry));
            return;
        }
        // The same key twice is harmless; another key for the same meter is not.
        const KeyListEntry& first = list_.entries[known->second];
        if (first.key != entry.key) {
            // The first entry is kept and the later one dropped. The error points at the later
            // line's identification cell and names the first line.
            list_.errors.push_back({number, characters_before(line, cells[0].begin) + 1,
                                    KeyListProblem::conflicting_key, first.line});
        }
    }

    void fail(std::string_view line, size_t number, const Cell& cell, const CellProblem& wrong) {
        // One-based column: characters before the cell, plus the byte offset inside it, plus 1.
        // The offset is exact in characters because everything before a reported character is a
        // hex digit. E.g. cell at byte 2 with a bad character at offset 2 gives column 5.
        const size_t column = characters_before(line, cell.begin) + wrong.offset + 1;
        list_.errors.push_back({number, column, wrong.problem, 0});
    }

    KeyList list_;
    std::map<std::string, size_t, std::less<>> by_identification_;
};

}  // namespace

std::optional<CellProblem> read_identification_cell(std::string_view cell, std::string& identification) {
    // Digits are checked before length, so a too-long cell holding a bad character reports that
    // character.
    if (const auto at = first_non_hex(cell)) return CellProblem{KeyListProblem::identification_digit, *at};
    if (cell.empty() || cell.size() > kIdentificationDigits) return CellProblem{KeyListProblem::identification_length, 0};
    // Left-pads with '0' up to kIdentificationDigits, then upper-cases; the c >= 'a' test is
    // enough because only hex digits reach here.
    identification.assign(kIdentificationDigits - cell.size(), '0');
    for (char c : cell) identification += static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
    return std::nullopt;
}

std::optional<CellProblem> read_key_cell(std::string_view cell, WirelessKey& key) {
    if (const auto at = first_non_hex(cell)) return CellProblem{KeyListProblem::key_digit, *at};
    if (cell.size() != kKeyHexDigits) return CellProblem{KeyListProblem::key_length, 0};
    // Two hex digits per key byte, high nibble first.
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(hex_value(cell[2 * i]) << 4 | hex_value(cell[2 * i + 1]));
    return std::nullopt;
}

const KeyListEntry* KeyList::find(std::string_view identification) const {
    // Linear search returning the first match. The identification must already be in the padded,
    // upper-case form that read_identification_cell produces.
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const KeyListEntry& e) { return e.identification == identification; });
    return it == entries.end() ? nullptr : &*it;
}

// A new reader per call, so entries and duplicate tracking never carry over between lists.
KeyList read_key_list(std::string_view text) { return ListReader().read(text); }

KeyList read_key_list_file(const std::filesystem::path& file) {
    return read_key_list(read_file_text(file, FileKind::KeyList));
}

std::string key_field_text(const WirelessKey& key) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : key) {
        text += kHex[b >> 4];
        text += kHex[b & 0x0F];
    }
    return text;
}

std::string key_problem_text(KeyListProblem problem, const TextSource& texts) {
    switch (problem) {
        case KeyListProblem::no_key: return texts[kTextKeyListNoKey];
        case KeyListProblem::identification_length: return texts[kTextKeyListIdLength];
        case KeyListProblem::identification_digit: return texts[kTextKeyListIdDigit];
        case KeyListProblem::key_length: return texts[kTextKeyListKeyLength];
        case KeyListProblem::key_digit: return texts[kTextKeyListKeyDigit];
        case KeyListProblem::conflicting_key: return texts[kTextKeyListConflict];
    }
    // Reached only for a value outside the enum; it gives an empty text.
    return {};
}

std::string key_list_error_text(const KeyListError& error, const TextSource& texts) {
    std::string text = texts[kTextKeyListLine] + std::to_string(error.line) + texts[kTextKeyListColumn] +
                       std::to_string(error.column) + ": " + key_problem_text(error.problem, texts);
    // For a conflict, the text ends with the line number of the meter's first key.
    if (error.problem == KeyListProblem::conflicting_key) text += std::to_string(error.first_line);
    return text;
}

}  // namespace gatecraft::scan
