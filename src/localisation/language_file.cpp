// Language files and the language loader: see language_file.h.
#include "common/utf8_path.h"
#include "localisation/language_file.h"

#include <system_error>

#include "common/atomic_file.h"
#include "common/error.h"
#include "common/int_text.h"

namespace gatecraft {
namespace fs = std::filesystem;

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Surrogates and values above 0x10FFFF become U+FFFD. U+20AC is written as E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Windows-1252 positions 0x80..0x9F; the rest of the page equals Latin-1.
// Positions the code page leaves undefined map to their C1 control.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Bytes 0x80 to 0x9F go through the table; every other byte is the code point of the same value.
std::string decode_cp1252(const uint8_t* p, size_t n) {
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = p[i];
        append_utf8(out, (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : b);
    }
    return out;
}

std::string decode_utf16(const uint8_t* p, size_t n, bool big_endian) {
    std::string out;
    out.reserve(n);
    auto unit = [&](size_t i) -> char32_t {
        // Builds one 16-bit unit from two bytes in the order the byte-order mark gave.
        return big_endian ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i]);
    };
    size_t i = 0;
    for (; i + 1 < n; i += 2) {
        char32_t c = unit(i);
        // A high surrogate joins the next unit only if that unit is a low surrogate; i + 3 < n
        // makes sure both of its bytes exist. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < n) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        append_utf8(out, c);  // an unpaired surrogate becomes U+FFFD
    }
    // A lone last byte cannot form a unit and becomes U+FFFD.
    if (i < n) append_utf8(out, kReplacement);  // odd trailing byte
    return out;
}

// Keeps valid UTF-8 as it is and replaces each invalid byte by U+FFFD, so a
// damaged file still yields texts a window can show.
std::string sanitise_utf8(const uint8_t* p, size_t n) {
    std::string out;
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        const uint8_t b = p[i];
        size_t len = 0;
        char32_t c = 0;
        if (b < 0x80) { len = 1; c = b; }
        else if ((b & 0xE0) == 0xC0) { len = 2; c = b & 0x1F; }
        else if ((b & 0xF0) == 0xE0) { len = 3; c = b & 0x0F; }
        else if ((b & 0xF8) == 0xF0) { len = 4; c = b & 0x07; }
        // len stays 0 for a continuation byte or a byte from 0xF8 up. A sequence cut off by the
        // end of the data also fails.
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) ok = false;
            else c = (c << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms and surrogates are not UTF-8.
        static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        // Only one byte is skipped on failure, so C0 80 gives two U+FFFD: C0 80 decodes to 0,
        // below the minimum 0x80, and the lone 80 that follows has no valid length.
        if (ok && (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
        if (!ok) {
            append_utf8(out, kReplacement);
            ++i;
            continue;
        }
        out.append(reinterpret_cast<const char*>(p + i), len);
        i += len;
    }
    return out;
}

// Removes characters with codes 0 to 32 at both ends.
std::string_view trim_controls(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

}  // namespace

std::string decode_language_bytes(const std::vector<uint8_t>& bytes) {
    const uint8_t* p = bytes.data();
    const size_t n = bytes.size();
    // The byte-order marks are tested in turn: UTF-8, then FF FE little-endian, then FE FF
    // big-endian. Data with no mark, including UTF-8 without one, is read as Windows-1252.
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return sanitise_utf8(p + 3, n - 3);
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) return decode_utf16(p + 2, n - 2, false);
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) return decode_utf16(p + 2, n - 2, true);
    return decode_cp1252(p, n);
}

bool apply_language_line(TextTable& table, std::string_view raw) {
    const std::string_view line = trim_controls(raw);
    if (line.substr(0, 3) != "STR") return false;
    const size_t eq = line.find('=');
    // The index ends before the separator, the character just before "=".
    if (eq == std::string_view::npos || eq < 4) return false;
    // For "STR12 = x", "=" stands at 6 and the index text is the two characters from 3, "12".
    const auto index = parse_int(trim_controls(line.substr(3, eq - 1 - 3)));
    // The index must lie from 0 to kTextTableSize - 1; any other line is skipped.
    if (!index || *index < 0 || *index >= kTextTableSize) return false;

    std::string_view value = trim_controls(line.substr(eq + 1));
    if (value.empty()) return false;
    // "/#/" starts a remark; only the text before it is kept, and a line with nothing before it
    // sets no text.
    if (const size_t c = value.find("/#/"); c != std::string_view::npos) {
        value = trim_controls(value.substr(0, c));
        if (value.empty()) return false;
    }
    // The pilcrows guard blanks at either end from the trimming: "¶ Hi ¶" gives " Hi ". Without a
    // closing pilcrow the rest of the value is kept.
    if (value.substr(0, kPilcrow.size()) == kPilcrow) {
        value.remove_prefix(kPilcrow.size());
        if (const size_t end = value.find(kPilcrow); end != std::string_view::npos) value = value.substr(0, end);
    }
    // A later line with the same index overwrites the earlier text.
    table.set(*index, std::string(value));
    return true;
}

// Fails only when the file cannot be read; lines that do not fit the format are skipped without
// notice.
bool read_language_file(TextTable& table, const fs::path& file) {
    std::vector<uint8_t> bytes;
    try {
        bytes = read_file_bytes(file, FileKind::Language);
    } catch (const Error&) {
        return false;
    }
    const std::string text = decode_language_bytes(bytes);
    // Lines end with CR LF, LF or a lone CR.
    size_t start = 0;
    // A CR LF leaves an empty line between its two characters, which apply_language_line rejects.
    // A last line with no line end is still applied.
    while (start <= text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        const size_t stop = end == std::string::npos ? text.size() : end;
        apply_language_line(table, std::string_view(text).substr(start, stop - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

fs::path language_file(const fs::path& language_folder, std::string_view language) {
    return language_folder / path_from_utf8(std::string(language) + std::string(kLanguageFileExtension));
}

std::string load_language(TextTable& table, const fs::path& language_folder, std::string_view language) {
    // The defaults are restored first, so any index the file leaves out keeps its default text.
    table.reset_to_defaults();
    std::error_code ec;
    const fs::path file = language_file(language_folder, language);
    if (fs::is_regular_file(file, ec)) {
        read_language_file(table, file);
        return std::string(language);
    }
    // With no file for the language, English is loaded and its name returned, even when the
    // English file is missing as well.
    const fs::path english = language_file(language_folder, kEnglishLanguage);
    if (fs::is_regular_file(english, ec)) read_language_file(table, english);
    return std::string(kEnglishLanguage);
}

std::string language_file_text(const TextTable& table, std::string_view language_name) {
    // The UTF-8 byte-order mark makes decode_language_bytes read the file back as UTF-8. The
    // header lines do not begin with "STR", so reading skips them.
    std::string out = "\xEF\xBB\xBF";
    out += "Gatecraft language file: ";
    out += language_name;
    out += "\r\nEach text line: STR<index> = " + std::string(kPilcrow) + "text" + std::string(kPilcrow) +
           "   (the pilcrows keep blanks at either end)\r\n\r\n";
    for (int i = 0; i < table.size(); ++i) {
        out += "STR" + std::to_string(i) + " = ";
        out += kPilcrow;
        out += table.text(i);
        out += kPilcrow;
        out += "\r\n";
    }
    return out;
}

// Each "&&" becomes one "&" and a single "&" is kept, so "Save && Exit" gives "Save & Exit".
std::string label_text(std::string_view caption) {
    std::string out;
    out.reserve(caption.size());
    for (size_t i = 0; i < caption.size(); ++i) {
        out += caption[i];
        if (caption[i] == '&' && i + 1 < caption.size() && caption[i + 1] == '&') ++i;
    }
    return out;
}

}  // namespace gatecraft
