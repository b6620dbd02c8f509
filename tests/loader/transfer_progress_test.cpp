// The serial update's progress as text: bytes, percent and the time left at
// the line rate, and how much of it reaches a log or a terminal.
#include "loader/transfer_progress.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace gatecraft::loader;

namespace {

TEST(TransferProgress, TimeLeftAtTheLineRateCountsWholeBlocksOfCommandAndAnswer) {
    // A write block: 273 command characters and "02 O.K." (7) back; a read
    // block: 15 out and 258 back; 10 bits a character at 115200 baud.
    struct Case {
        Status kind;
        uint64_t remaining;
        double seconds;
    };
    const Case cases[] = {
        {Status::WriteInProgress, 0, 0.0},
        {Status::WriteInProgress, 1, 2800.0 / 115200},
        {Status::WriteInProgress, 128, 2800.0 / 115200},
        {Status::WriteInProgress, 129, 2 * 2800.0 / 115200},
        {Status::ReadInProgress, 128 * 100, 100 * 2730.0 / 115200},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(seconds_left_at_line_rate(c.kind, c.remaining), c.seconds) << c.remaining;
    }
}

TEST(TransferProgress, TextNamesTheLineTheWorkTheBytesAndTheTimeLeft) {
    // 61440 bytes left are 480 blocks: 480 * 2800 / 115200 = 11.7 s.
    EXPECT_EQ(transfer_progress_text(StatusLine::Firmware, Status::WriteInProgress, {4096, 65536}),
              "FIRMWARE : write: 4096 of 65536 bytes (6 %), about 12 s left");
    EXPECT_EQ(transfer_progress_text(StatusLine::Project, Status::ReadInProgress, {6196, 6196}),
              "PROJECT : read back: 6196 of 6196 bytes (100 %), about 0 s left");
}

TEST(TransferProgress, ALogGetsAPlainLineEveryTenthATerminalEveryChange) {
    for (const bool terminal : {false, true}) {
        std::ostringstream out;
        TransferProgressPrinter printer(out, terminal);
        const uint64_t total = 128 * 50;
        for (uint64_t done = 0; done <= total; done += 128) {
            printer.show(StatusLine::Firmware, Status::WriteInProgress, {done, total});
        }
        printer.finish();
        const std::string text = out.str();
        if (terminal) {
            EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 51);
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
        } else {
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11);  // 0 %, 10 % ... 100 %
            EXPECT_EQ(text.find('\r'), std::string::npos);
        }
        EXPECT_NE(text.find("6400 of 6400 bytes (100 %)"), std::string::npos);
    }
}

}  // namespace
