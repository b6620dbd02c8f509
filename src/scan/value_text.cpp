// Number and date texts of decoded records.
#include "scan/value_text.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace gatecraft::scan {
namespace {

// Pads single digits with a leading zero, so 7 gives "07"; values of 100 or more keep three
// digits, which the year count (up to 127) can reach.
void append_2(std::string& out, int v) {
    if (v < 10) out.push_back('0');
    char buf[8];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Byte i of a date, 0 when the record is shorter than its type.
uint8_t at(std::span<const uint8_t> data, size_t i) { return i < data.size() ? data[i] : 0; }

void append_date(std::string& out, int day, int month, int year) {
    append_2(out, day);
    out.push_back('/');
    append_2(out, month);
    out.push_back('/');
    append_2(out, year);
}

void append_time(std::string& out, int hour, int minute) {
    append_2(out, hour);
    out.push_back(':');
    append_2(out, minute);
}

}  // namespace

// Prints the value in scientific notation with 15 significant digits, pulls out its digits and
// exponent, drops trailing zeros, then lays the digits out by exponent. Example: 1234.5 gives
// "1.23450000000000e+03", digits "12345", exponent 3, so "1234.5".
std::string format_general(long double value, char decimal_separator) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";

    // 15 significant digits: "d.dddddddddddddde+XX".
    char buf[40];
    // The long double is narrowed to double here, so only double precision reaches the text.
    const double d = static_cast<double>(value);
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific, 14);
    std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
    std::string out;
    out.reserve(24);
    if (s.front() == '-') {
        out.push_back('-');
        s.remove_prefix(1);
    }
    const size_t e_pos = s.find('e');
    int exponent = 0;
    // Skips a '+' after the 'e' because std::from_chars does not accept a leading plus sign.
    std::from_chars(s.data() + e_pos + (s[e_pos + 1] == '+' ? 2 : 1), s.data() + s.size(), exponent);
    char digits[16];
    int count = 0;
    for (size_t i = 0; i < e_pos; ++i) {
        if (s[i] != '.') digits[count++] = s[i];
    }
    while (count > 1 && digits[count - 1] == '0') --count;

    // The exponent is written with no '+' and no padding: 1.5e-7 gives "1.5E-7".
    if (exponent < -5 || exponent >= 15) {
        out.push_back(digits[0]);
        if (count > 1) {
            out.push_back(decimal_separator);
            out.append(digits + 1, static_cast<size_t>(count - 1));
        }
        out.push_back('E');
        char e[8];
        auto er = std::to_chars(e, e + sizeof e, exponent);
        out.append(e, er.ptr);
        return out;
    }
    // Exponents -1 to -5: 0.00015 has exponent -4, so "0." plus three zeros plus "15" gives
    // "0.00015".
    if (exponent < 0) {
        out.push_back('0');
        out.push_back(decimal_separator);
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out.append(digits, static_cast<size_t>(count));
        return out;
    }
    // Exponents 0 to 14: integer places past the kept digits become zeros, so 1.5e3 with digits
    // "15" gives "1500".
    const int integer_digits = exponent + 1;
    for (int i = 0; i < integer_digits; ++i) out.push_back(i < count ? digits[i] : '0');
    if (count > integer_digits) {
        out.push_back(decimal_separator);
        out.append(digits + integer_digits, static_cast<size_t>(count - integer_digits));
    }
    return out;
}

// Day is the low 5 bits of byte 0 and month the low 4 bits of byte 1; the year joins bits 5-7 of
// byte 0 with bits 4-7 of byte 1 times 8. Bytes 0x25 0x23 give "05/03/17".
std::string date_type_g(std::span<const uint8_t> data) {
    const uint8_t b0 = at(data, 0), b1 = at(data, 1);
    std::string out;
    append_date(out, b0 & 0x1F, b1 & 0x0F, ((b0 >> 5) & 0x07) + ((b1 >> 4) & 0x0F) * 8);
    return out;
}

// The date sits in bytes 2 and 3 as in type G; byte 1 holds the hour and byte 0 the minute.
std::string date_type_f(std::span<const uint8_t> data) {
    const uint8_t b0 = at(data, 0), b1 = at(data, 1), b2 = at(data, 2), b3 = at(data, 3);
    std::string out;
    append_date(out, b2 & 0x1F, b3 & 0x0F, ((b2 >> 5) & 0x07) + ((b3 >> 4) & 0x0F) * 8);
    out.push_back(' ');
    append_time(out, b1 & 0x1F, b0 & 0x3F);
    return out;
}

std::string time_type_j(std::span<const uint8_t> data) {
    const uint8_t b0 = at(data, 0), b1 = at(data, 1), b2 = at(data, 2);
    std::string out;
    append_time(out, b2 & 0x1F, b1 & 0x3F);
    out.push_back(':');
    append_2(out, b0 & 0x3F);
    return out;
}

std::string date_type_i(std::span<const uint8_t> data) {
    static constexpr std::string_view kWeekdays[8] = {
        "", "Monday ", "Tuesday ", "Wednesday ", "Thursday ", "Friday ", "Saturday ", "Sunday "};
    const uint8_t b0 = at(data, 0), b1 = at(data, 1), b2 = at(data, 2), b3 = at(data, 3),
                  b4 = at(data, 4);
    // Bits 5-7 of byte 2 pick the weekday; 0 adds no name and no blank.
    std::string out(kWeekdays[(b2 >> 5) & 0x07]);
    append_date(out, b3 & 0x1F, b4 & 0x0F, ((b3 >> 5) & 0x07) + ((b4 >> 4) & 0x0F) * 8);
    out.push_back(' ');
    append_time(out, b2 & 0x1F, b1 & 0x3F);
    out.push_back(':');
    append_2(out, b0 & 0x3F);
    return out;
}

}  // namespace gatecraft::scan
