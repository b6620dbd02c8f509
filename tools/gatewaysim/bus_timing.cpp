// Response delays of the virtual meters.
#include "bus_timing.h"

#include <charconv>
#include <string>

#include "common/error.h"
#include "scan/line_timing.h"

namespace gatecraft::sim {

// Keywords match exactly, case included. Any other text must be a complete number of milliseconds
// from 0 to 60000; !(ms >= 0) also turns away a NaN, and 60000 is the upper limit. The value is
// rounded to microseconds: "1.2345" gives 1234.5 + 0.5, so 1235 µs.
std::optional<ResponseDelay> parse_response_delay(std::string_view text) {
    using Kind = ResponseDelay::Kind;
    if (text == "min") return ResponseDelay{Kind::earliest};
    if (text == "max") return ResponseDelay{Kind::latest};
    if (text == "late") return ResponseDelay{Kind::late};
    if (text == "random") return ResponseDelay{Kind::random};
    double ms = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !(ms >= 0) || ms > 60000)
        return std::nullopt;
    return ResponseDelay{Kind::fixed, static_cast<int64_t>(ms * 1000 + 0.5)};
}

BusTiming parse_bus_timing(std::string_view text) {
    BusTiming timing;
    std::string_view delay = text;
    // The text after "random:" must be a whole unsigned number that fits the seed field:
    // "random:42" gives seed 42 and a random delay, while plain "random" keeps seed 1.
    if (text.starts_with("random:")) {
        delay = "random";
        const std::string_view seed = text.substr(7);
        const auto [end, error] = std::from_chars(seed.data(), seed.data() + seed.size(), timing.seed);
        if (seed.empty() || error != std::errc() || end != seed.data() + seed.size())
            throw Error("--response-delay \"" + std::string(text) + "\": the seed is not a number");
    }
    const auto parsed = parse_response_delay(delay);
    if (!parsed)
        throw Error("--response-delay \"" + std::string(text) +
                    "\" is not min, max, late, random[:SEED] or milliseconds (0-60000)");
    timing.default_delay = *parsed;
    return timing;
}

// The earliest and latest answer times come from the line timing at this baud. A random draw can
// land on either end of the window. A fixed delay is returned as given, even outside the window.
// The final return is reached only for a kind outside the enum.
int64_t response_delay_us(const ResponseDelay& delay, int baud, std::mt19937& random) {
    const int64_t earliest = scan::earliest_answer_us(baud);
    const int64_t latest = scan::latest_answer_us(baud);
    switch (delay.kind) {
        case ResponseDelay::Kind::earliest:
            return earliest;
        case ResponseDelay::Kind::latest:
            return latest;
        case ResponseDelay::Kind::late:
            return latest + kLateAnswerUs;
        case ResponseDelay::Kind::random:
            return std::uniform_int_distribution<int64_t>(earliest, latest)(random);
        case ResponseDelay::Kind::fixed:
            return delay.fixed_us;
    }
    return earliest;
}

}  // namespace gatecraft::sim
