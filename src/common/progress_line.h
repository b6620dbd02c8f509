// How far long work has got, for the command line: on a terminal one line
// rewritten in place, elsewhere (a log, a pipe, a test) plain lines, one per
// change, so a script reads every step and a person watches one line move.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace gatecraft {

// "<what>: <done> of <total> <unit> (<percent> %)[, about <N> s left]".
// A total of 0 gives no percent (the end is not known yet).
std::string progress_text(std::string_view what, uint64_t done, uint64_t total, std::string_view unit = {},
                          std::optional<double> seconds_left = std::nullopt);

// Seconds left at a constant rate: what remains of `total` after `done`,
// at the rate seen so far over `elapsed_seconds`; nothing before any progress.
std::optional<double> seconds_left(uint64_t done, uint64_t total, double elapsed_seconds);

class ProgressLine {
public:
    ProgressLine(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}
    ~ProgressLine() { finish(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Shows `text`; a text equal to the last one shown prints nothing.
    void show(const std::string& text);
    // Ends the updating line on a terminal, so what follows starts on a line of its own.
    void finish();

    bool terminal() const { return terminal_; }

private:
    std::ostream& out_;
    bool terminal_;
    std::string last_;
    size_t last_width_ = 0;
    bool open_ = false;
};

}  // namespace gatecraft
