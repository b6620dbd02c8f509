// The integer-text rule shared by every numeric field and file value.
#include <gtest/gtest.h>

#include <optional>

#include "common/int_text.h"

namespace gatecraft {
namespace {

// One input text and what parse_int must return; nullopt marks text that must be rejected rather
// than read as a number.
struct IntCase {
    const char* text;
    std::optional<int32_t> expected;
};

// Test names in ctest show the case, not its bytes.
inline void PrintTo(const IntCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class IntTextTest : public ::testing::TestWithParam<IntCase> {};

// Comparing optionals means a rejected text that came back as 0 would fail too.
TEST_P(IntTextTest, ReadsAsSigned32Bit) {
    const auto& c = GetParam();
    EXPECT_EQ(parse_int(c.text), c.expected) << "text: \"" << c.text << "\"";
}

// Leading spaces are skipped, but trailing spaces, tabs and inner blanks are rejected. Hex may use
// 0x, $ or x in any case, and a bare prefix fails. Hex fits 32 bits by bit pattern, so 0xFFFFFFFF
// is -1, while decimal 2147483648 is rejected.
INSTANTIATE_TEST_SUITE_P(
    Texts, IntTextTest,
    ::testing::Values(IntCase{"12", 12}, IntCase{" 12", 12}, IntCase{"   -7", -7}, IntCase{"+5", 5},
                      IntCase{"12 ", std::nullopt}, IntCase{"", std::nullopt}, IntCase{" ", std::nullopt},
                      IntCase{"-", std::nullopt}, IntCase{"1 2", std::nullopt}, IntCase{"\t12", std::nullopt},
                      IntCase{"0xFF", 255}, IntCase{"0XfF", 255}, IntCase{"$ff", 255}, IntCase{"x1A", 26},
                      IntCase{"X1a", 26}, IntCase{"-0x10", -16}, IntCase{"0x", std::nullopt},
                      IntCase{"$", std::nullopt}, IntCase{"ff", std::nullopt}, IntCase{"0x100", 256},
                      IntCase{"0xG", std::nullopt}, IntCase{"2147483647", 2147483647},
                      IntCase{"2147483648", std::nullopt}, IntCase{"-2147483648", INT32_MIN},
                      IntCase{"-2147483649", std::nullopt}, IntCase{"0xFFFFFFFF", -1},
                      IntCase{"0x100000000", std::nullopt}, IntCase{"99999999999999999999", std::nullopt},
                      IntCase{"1.5", std::nullopt}, IntCase{"0x-5", std::nullopt}));

// The 64-bit reader keeps the same rules over a wider range: 0xFFFFFFFFFFFFFFFF is -1 and
// 9223372036854775808 is rejected.
TEST(IntText64, ReadsValuesBeyond32Bit) {
    EXPECT_EQ(parse_int64("4294967295"), 4294967295LL);
    EXPECT_EQ(parse_int64("4294967296"), 4294967296LL);
    EXPECT_EQ(parse_int64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(parse_int64("9223372036854775808"), std::nullopt);
    EXPECT_EQ(parse_int64("0xFFFFFFFFFFFFFFFF"), -1);
    EXPECT_EQ(parse_int64(" 12 "), std::nullopt);
}

// int_or and int64_or return the fallback for any rejected text, the empty one included.
TEST(IntText, FormFieldsCountNonNumbersAsFallback) {
    EXPECT_EQ(int_or("abc", -1), -1);
    EXPECT_EQ(int_or("42", -1), 42);
    EXPECT_EQ(int64_or("", -1), -1);
}

}  // namespace
}  // namespace gatecraft
