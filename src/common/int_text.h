// The integer-text rule every numeric text of the system follows (form fields,
// XML values, language file indexes): optional leading blanks, an optional
// sign, then decimal digits, or hexadecimal digits after "0x", "0X", "x", "X"
// or "$". Nothing else may follow; a value out of range is not a number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace gatecraft {

// Signed 32-bit reading. Hexadecimal texts take the 32-bit pattern, so
// "0xFFFFFFFF" is -1 and "0x100000000" is not a number.
std::optional<int32_t> parse_int(std::string_view text);

// Signed 64-bit reading for the fields that need it (storage numbers, tariffs,
// wireless addresses, identifiers).
std::optional<int64_t> parse_int64(std::string_view text);

// The form fields' reading: a text that is not a number counts as `fallback`.
int32_t int_or(std::string_view text, int32_t fallback);
int64_t int64_or(std::string_view text, int64_t fallback);

}  // namespace gatecraft
