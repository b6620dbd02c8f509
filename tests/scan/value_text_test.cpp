// The general number format of value texts.
#include <gtest/gtest.h>

#include "scan/value_text.h"

using namespace gatecraft::scan;

namespace {

struct NumberCase {
    long double value;
    const char* text;
};

TEST(ValueText, GeneralFormatWith15SignificantDigits) {
    const NumberCase cases[] = {
        {12345.678L, "12345.678"},
        {1234000, "1234000"},
        {0, "0"},
        {-312, "-312"},
        {0.1L + 0.2L, "0.3"},                      // no noise beyond 15 digits
        {2.0L / 3.0L, "0.666666666666667"},        // rounded at the 15th digit
        {0.00001L, "0.00001"},                     // smallest fixed magnitude
        {0.000001L, "1E-6"},
        {1.5e-7L, "1.5E-7"},
        {123456789012345.0L, "123456789012345"},   // 15 integer digits: fixed
        {1e15L, "1E15"},
        {-1.25e20L, "-1.25E20"},
        {99999.99999999999L, "100000"},            // rounding carries into a new digit
    };
    for (const auto& c : cases) EXPECT_EQ(format_general(c.value), c.text) << c.text;
}

TEST(ValueText, UsersDecimalSeparator) {
    EXPECT_EQ(format_general(-0.5L, ','), "-0,5");
    EXPECT_EQ(format_general(2.5e-9L, ','), "2,5E-9");
}

TEST(ValueText, NotANumber) {
    EXPECT_EQ(format_general(std::numeric_limits<long double>::quiet_NaN()), "NAN");
    EXPECT_EQ(format_general(-std::numeric_limits<long double>::infinity()), "-INF");
}

TEST(ValueText, DatesOfShortDataReadMissingBytesAsZero) {
    const uint8_t one[] = {0x1F};
    EXPECT_EQ(date_type_g(one), "31/00/00");
}

}  // namespace
