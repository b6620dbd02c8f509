// Value texts of decoded records: numbers in the general format the scan
// window shows, and the meter date and time types G, F, J and I.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace gatecraft::scan {

// The number with up to 15 significant digits and no trailing zeros: fixed
// notation from 0.00001 up to 15 integer digits, otherwise mantissa and
// exponent ("1.5E-7", "1E20"). `decimal_separator` is the user's.
std::string format_general(long double value, char decimal_separator = '.');

// Type G (2 bytes) "dd/mm/yy"; the year is the meter's 7-bit year count.
std::string date_type_g(std::span<const uint8_t> data);
// Type F (4 bytes) "dd/mm/yy hh:mm".
std::string date_type_f(std::span<const uint8_t> data);
// Type J (3 bytes) "hh:mm:ss".
std::string time_type_j(std::span<const uint8_t> data);
// Type I (6 bytes) weekday name with its blank, then "dd/mm/yy hh:mm:ss".
std::string date_type_i(std::span<const uint8_t> data);

}  // namespace gatecraft::scan
