// Integer texts: see int_text.h for the rule.
#include "common/int_text.h"

namespace gatecraft {
namespace {

int digit_value(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    return v < base ? v : -1;
}

// Reads the magnitude as an unsigned value no wider than `bits`; the caller
// applies the sign. Hex texts may fill all `bits` (their pattern is taken as
// two's complement), decimal ones only the signed range.
std::optional<int64_t> parse_with_width(std::string_view text, int bits) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) return std::nullopt;

    const unsigned __int128 limit_hex = (static_cast<unsigned __int128>(1) << bits) - 1;
    const unsigned __int128 limit_dec = (static_cast<unsigned __int128>(1) << (bits - 1));
    unsigned __int128 value = 0;
    for (; i < text.size(); ++i) {
        int d = digit_value(text[i], base);
        if (d < 0) return std::nullopt;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (value > limit_hex) return std::nullopt;
    }

    __int128 result;
    if (base == 16) {
        // Hex digits give a bit pattern of the target width.
        __int128 pattern = static_cast<__int128>(value);
        if (value >= limit_dec) pattern -= static_cast<__int128>(limit_hex) + 1;
        result = negative ? -pattern : pattern;
        const __int128 min = -static_cast<__int128>(limit_dec);
        const __int128 max = static_cast<__int128>(limit_dec) - 1;
        if (result < min || result > max) return std::nullopt;
    } else {
        if (negative) {
            if (value > limit_dec) return std::nullopt;
            result = -static_cast<__int128>(value);
        } else {
            if (value >= limit_dec) return std::nullopt;
            result = static_cast<__int128>(value);
        }
    }
    return static_cast<int64_t>(result);
}

}  // namespace

std::optional<int32_t> parse_int(std::string_view text) {
    auto v = parse_with_width(text, 32);
    if (!v) return std::nullopt;
    return static_cast<int32_t>(*v);
}

std::optional<int64_t> parse_int64(std::string_view text) {
    return parse_with_width(text, 64);
}

int32_t int_or(std::string_view text, int32_t fallback) {
    auto v = parse_int(text);
    return v ? *v : fallback;
}

int64_t int64_or(std::string_view text, int64_t fallback) {
    auto v = parse_int64(text);
    return v ? *v : fallback;
}

}  // namespace gatecraft
