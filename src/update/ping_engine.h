// The Ethernet update window's ping loop as an engine: echo requests of 24
// characters, 400 ms each, until two have been answered or 10001 ms have
// passed since the start; the answer of the last request decides. Clock and
// transport are injected, so tests run it in virtual time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/ping.h"

namespace gatecraft {

inline constexpr std::string_view kPingPayload = "abcdefghijklmnopqrstuvwa";
inline constexpr int64_t kPingRequestMs = 400;
inline constexpr int64_t kPingTotalMs = 10001;
inline constexpr int kPingSuccessesWanted = 2;

enum class PingVerdict {
    Running,
    Found,     // text 69, green
    NotFound,  // text 70, red
    Error,     // text 71, red: the address is not one or the echo failed
};

// How far the loop has got: the time gone of the most it may take, and the
// answers counted of those that end it early.
struct PingProgress {
    int64_t elapsed_ms = 0;
    int64_t limit_ms = kPingTotalMs;
    int requests = 0;
    int answered = 0;
    int wanted = kPingSuccessesWanted;
    bool operator==(const PingProgress&) const = default;
};

// "4 / 10 s, 1/2 answered" (`answered` is the word in the user's language).
std::string ping_progress_text(const PingProgress& progress, std::string_view answered);

class PingEngine {
public:
    explicit PingEngine(PingAdapter& adapter) : adapter_(adapter) {}

    // Starts the loop for the host (the four boxes joined by ".") at `now_ms`.
    PingVerdict start(std::string_view host, int64_t now_ms);
    // Advances the loop; call it often (every 10 ms) until it stops running.
    PingVerdict step(int64_t now_ms);
    // Stops a running loop (the window closed): not found.
    void abort();

    PingVerdict verdict() const { return verdict_; }
    bool running() const { return verdict_ == PingVerdict::Running; }
    int requests_sent() const { return requests_; }
    int successes() const { return successes_; }
    PingProgress progress(int64_t now_ms) const;
    // Why the loop ended in Error.
    const std::string& error() const { return error_; }

private:
    bool send(int64_t now_ms);
    PingVerdict finish(PingVerdict verdict);

    PingAdapter& adapter_;
    Ipv4Address address_{};
    PingVerdict verdict_ = PingVerdict::NotFound;
    int ping_result_ = 0;  // 0 none yet, 1 reply with data, 2 reply without data or time-out
    bool waiting_ = false;
    int64_t started_ms_ = 0;
    int64_t request_ms_ = 0;
    int requests_ = 0;
    int successes_ = 0;
    std::string error_;
};

// The text-table index of a verdict (69, 70, 71); -1 while running.
int ping_verdict_text(PingVerdict verdict);

}  // namespace gatecraft
