// Progress lines of the command-line programs (see progress_line.h).
#include "common/progress_line.h"

#include <cmath>

namespace gatecraft {

// The text is built piece by piece, and a total of 0 leaves out both "of" and the percent.
// Example: "Reading", 30, 120, "records", 7.2 gives "Reading: 30 of 120 records (25 %), about 8 s
// left".
std::string progress_text(std::string_view what, uint64_t done, uint64_t total, std::string_view unit,
                          std::optional<double> left) {
    std::string text(what);
    text += ": " + std::to_string(done);
    if (total > 0) text += " of " + std::to_string(total);
    if (!unit.empty()) {
        text += ' ';
        text += unit;
    }
    if (total > 0) {
        // Progress past the total is capped so the percent stops at 100; integer division rounds
        // down, so 199 of 200 shows 99 %.
        const uint64_t shown = done > total ? total : done;
        text += " (" + std::to_string(shown * 100 / total) + " %)";
    }
    if (left) text += ", about " + std::to_string(static_cast<long long>(std::ceil(*left))) + " s left";
    return text;
}

std::optional<double> seconds_left(uint64_t done, uint64_t total, double elapsed_seconds) {
    // With no progress, no total or no elapsed time there is nothing to divide by, so no estimate
    // is given.
    if (done == 0 || total == 0 || elapsed_seconds <= 0) return std::nullopt;
    if (done >= total) return 0.0;
    // Seconds per unit so far times the units left: 25 of 100 done after 10 s gives 10 * 75 / 25 =
    // 30 s.
    return elapsed_seconds * static_cast<double>(total - done) / static_cast<double>(done);
}

void ProgressLine::show(const std::string& text) {
    // A repeat is skipped only while a line is open; finish clears last_, so the same text after
    // it prints again.
    if (open_ && text == last_) return;
    if (terminal_) {
        // Rewrite in place; blanks wipe what a longer previous text left.
        out_ << '\r' << text;
        // Example: a 12-character text followed by a 9-character one gets 3 trailing blanks.
        if (text.size() < last_width_) out_ << std::string(last_width_ - text.size(), ' ');
        out_.flush();
        last_width_ = text.size();
    } else {
        out_ << text << '\n';
        out_.flush();
    }
    last_ = text;
    open_ = true;
}

void ProgressLine::finish() {
    // Plain lines already end in a newline, so only an open terminal line needs one here.
    if (terminal_ && open_) {
        out_ << '\n';
        out_.flush();
    }
    // The reset lets the next show start a fresh line with nothing to pad over.
    open_ = false;
    last_.clear();
    last_width_ = 0;
}

}  // namespace gatecraft
