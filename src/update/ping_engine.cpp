// The ping loop: see ping_engine.h.
#include "update/ping_engine.h"

#include <algorithm>

namespace gatecraft {

PingVerdict PingEngine::start(std::string_view host, int64_t now_ms) {
    verdict_ = PingVerdict::Running;
    ping_result_ = 0;
    waiting_ = false;
    requests_ = 0;
    successes_ = 0;
    error_.clear();
    started_ms_ = now_ms;
    const std::optional<Ipv4Address> address = parse_ipv4(host);
    if (!address) {
        error_ = "\"" + std::string(host) + "\" is not an IPv4 address";
        return finish(PingVerdict::Error);
    }
    address_ = *address;
    send(now_ms);
    return verdict_;
}

bool PingEngine::send(int64_t now_ms) {
    if (!adapter_.send_echo(address_, kPingPayload, error_)) {
        finish(PingVerdict::Error);
        return false;
    }
    request_ms_ = now_ms;
    waiting_ = true;
    ++requests_;
    return true;
}

PingVerdict PingEngine::step(int64_t now_ms) {
    if (!running() || !waiting_) return verdict_;
    // PingReply: the request ends with a reply or with its time-out.
    switch (adapter_.poll()) {
        case EchoOutcome::Pending:
            if (now_ms - request_ms_ < kPingRequestMs) return verdict_;
            adapter_.cancel();
            ping_result_ = 2;
            break;
        case EchoOutcome::ReplyWithData: ping_result_ = 1; break;
        case EchoOutcome::ReplyNoData: ping_result_ = 2; break;
        case EchoOutcome::Failed:
            if (error_.empty()) error_ = "the echo request failed";
            return finish(PingVerdict::Error);
    }
    waiting_ = false;
    if (ping_result_ == 1) ++successes_;
    if (successes_ >= kPingSuccessesWanted || now_ms - started_ms_ >= kPingTotalMs) {
        // The last request decides, whatever the ones before it gave.
        return finish(ping_result_ == 1 ? PingVerdict::Found : PingVerdict::NotFound);
    }
    // The next request goes out now and is looked at on the next step, so a
    // device that answers at once without data cannot hold one step for ever.
    send(now_ms);
    return verdict_;
}

void PingEngine::abort() {
    if (running()) finish(PingVerdict::NotFound);
}

PingVerdict PingEngine::finish(PingVerdict verdict) {
    if (waiting_) adapter_.cancel();
    waiting_ = false;
    verdict_ = verdict;
    return verdict_;
}

PingProgress PingEngine::progress(int64_t now_ms) const {
    const int64_t elapsed = std::clamp<int64_t>(now_ms - started_ms_, 0, kPingTotalMs);
    return {elapsed, kPingTotalMs, requests_, successes_, kPingSuccessesWanted};
}

std::string ping_progress_text(const PingProgress& p, std::string_view answered) {
    // Whole seconds gone of the limit in whole seconds, as a person counts them.
    return std::to_string(p.elapsed_ms / 1000) + " / " + std::to_string((p.limit_ms + 500) / 1000) + " s, " +
           std::to_string(p.answered) + "/" + std::to_string(p.wanted) + " " + std::string(answered);
}

int ping_verdict_text(PingVerdict verdict) {
    switch (verdict) {
        case PingVerdict::Running: return -1;
        case PingVerdict::Found: return 69;
        case PingVerdict::NotFound: return 70;
        case PingVerdict::Error: return 71;
    }
    return -1;
}

}  // namespace gatecraft
