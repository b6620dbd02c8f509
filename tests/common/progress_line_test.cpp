// Progress lines: the text of a step, the time left, and the two ways of
// showing them (rewritten on a terminal, plain lines elsewhere).
#include "common/progress_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace gatecraft {
namespace {

TEST(ProgressText, NamesStepTotalPercentAndTimeLeft) {
    struct Case {
        uint64_t done, total;
        const char* unit;
        std::optional<double> left;
        const char* expected;
    };
    // 125 of 250 is 50 %, and 12.2 s left is shown rounded up as 13. A zero total drops the "of"
    // part and the percent, and 300 of 250 is capped at 100 %.
    const Case cases[] = {
        {0, 250, "", std::nullopt, "Scan: 0 of 250 (0 %)"},
        {125, 250, "", 12.2, "Scan: 125 of 250 (50 %), about 13 s left"},
        {4096, 16384, "bytes", std::nullopt, "Scan: 4096 of 16384 bytes (25 %)"},
        {7, 0, "meters", std::nullopt, "Scan: 7 meters"},
        {300, 250, "", 0.0, "Scan: 300 of 250 (100 %), about 0 s left"},
    };
    for (const Case& c : cases) EXPECT_EQ(progress_text("Scan", c.done, c.total, c.unit, c.left), c.expected);
}

TEST(ProgressText, TimeLeftFollowsTheRateSoFar) {
    // There is no estimate before any progress or without a total; 25 of 100 after 5 s leaves 75
    // at 5 per second, giving 15 s.
    EXPECT_FALSE(seconds_left(0, 100, 5.0));
    EXPECT_FALSE(seconds_left(10, 0, 5.0));
    EXPECT_DOUBLE_EQ(*seconds_left(25, 100, 5.0), 15.0);
    EXPECT_DOUBLE_EQ(*seconds_left(100, 100, 5.0), 0.0);
}

// Without a terminal a repeated text is skipped, and each change becomes its own line.
TEST(ProgressLine, PlainLinesOncePerChange) {
    std::ostringstream out;
    {
        ProgressLine line(out, false);
        line.show("a");
        line.show("a");
        line.show("bb");
    }
    EXPECT_EQ(out.str(), "a\nbb\n");
}

// Each text starts with a carriage return, "short" is padded with four spaces to cover the nine
// characters of "long text", finish ends the line, and destruction ends the still open "next"
// line.
TEST(ProgressLine, TerminalRewritesInPlaceAndWipesLongerText) {
    std::ostringstream out;
    {
        ProgressLine line(out, true);
        line.show("long text");
        line.show("short");
        line.finish();
        line.show("next");
    }
    EXPECT_EQ(out.str(), "\rlong text\rshort    \n\rnext\n");
}

}  // namespace
}  // namespace gatecraft
