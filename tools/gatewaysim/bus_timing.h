// How long a virtual meter takes to answer on the simulated M-Bus. The line
// itself is timed by the configurator's own line timing (scan/line_timing.h):
// every character 11 bit times, a meter's answer between 11 bit times and 330
// bit times + 50 ms after the request. A meter's response delay is one of:
//   min      the earliest moment the line allows (11 bit times)
//   max      the latest (330 bit times + 50 ms)
//   late     a fault: 100 ms after the latest, outside the window
//   random   anywhere within the window, drawn for every answer from a
//            generator seeded once per converter (random:SEED sets the seed)
//   N        N milliseconds (a fraction allowed); beyond the window it is late
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string_view>

namespace gatecraft::sim {

struct ResponseDelay {
    enum class Kind : uint8_t { earliest, latest, late, random, fixed };
    Kind kind = Kind::earliest;
    int64_t fixed_us = 0;  // for Kind::fixed
};

// How much later than the window's end a "late" meter answers.
inline constexpr int64_t kLateAnswerUs = 100000;

// Reads "min", "max", "late", "random" or milliseconds; nothing for any other text.
std::optional<ResponseDelay> parse_response_delay(std::string_view text);

// The converter-wide default: a delay, or "random:SEED" with its seed.
struct BusTiming {
    ResponseDelay default_delay;
    uint32_t seed = 1;
};
// Reads --response-delay (a delay, or random:SEED). Throws gatecraft::Error naming the text.
BusTiming parse_bus_timing(std::string_view text);

// The delay in microseconds at `baud`; random ones come from `random`.
int64_t response_delay_us(const ResponseDelay& delay, int baud, std::mt19937& random);

}  // namespace gatecraft::sim
