// The wired M-Bus line's timing.
#include "scan/line_timing.h"

namespace gatecraft::scan {

// The division rounds up by adding rate-1 first: 11 bits at 2400 baud gives (11000000 + 2399) /
// 2400 = 4584 µs for 4583.3. A baud of zero or less is treated as 2400.
int64_t bit_time_us(int64_t bits, int baud) {
    const int64_t rate = baud > 0 ? baud : 2400;
    return (bits * 1000000 + rate - 1) / rate;
}

int64_t frame_time_us(size_t bytes, int baud) { return bit_time_us(static_cast<int64_t>(bytes) * kBitsPerCharacter, baud); }

int64_t earliest_answer_us(int baud) { return bit_time_us(kEarliestAnswerBits, baud); }

int64_t latest_answer_us(int baud) { return bit_time_us(kLatestAnswerBits, baud) + kLatestAnswerExtraUs; }

int quick_answer_timeout(size_t request_bytes, int baud, int add_timeout) {
    const int64_t line_us = frame_time_us(request_bytes, baud) + latest_answer_us(baud) +
                            frame_time_us(kQuickAnswerCharacters, baud);
    // Adding 999 before dividing by 1000 rounds the microseconds up to whole milliseconds. For
    // example, a 5-byte request at 9600 baud takes 5730 + 84375 + 2292 = 92397 µs, which gives 93
    // ms, plus 8 ms of allowance, for 101 ms.
    return static_cast<int>((line_us + 999) / 1000) + kQuickConverterAllowanceMs + add_timeout;
}

}  // namespace gatecraft::scan
