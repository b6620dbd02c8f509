// The simulated converter on a timed M-Bus, in virtual time.
#include "virtual_bus.h"

#include <algorithm>

namespace gatecraft::sim {

VirtualBus::VirtualBus(SimConverter converter, bool timed) : converter_(std::move(converter)), timed_(timed) {}

bool VirtualBus::open(uint16_t, std::string&) {
    open_ = true;
    return true;
}

bool VirtualBus::send(const std::string&, uint16_t, std::span<const uint8_t> data) {
    sent.push_back({now_us_, std::vector<uint8_t>(data.begin(), data.end())});
    // The converter takes a datagram up once its line is free.
    const int64_t taken_up = std::max(now_us_, line_free_us_);
    TimedAnswer answer = converter_.handle_timed(data);
    if (!timed_) answer.reply_after_us = answer.busy_us = 0;
    line_free_us_ = taken_up + answer.busy_us;
    line_busy_us_ += answer.busy_us;
    if (answer.reply) {
        const int64_t at = taken_up + answer.reply_after_us + transport_us;
        // Replies leave in the order the converter took the datagrams up.
        const int64_t after_last = replies_.empty() ? at : std::max(at, replies_.back().first);
        replies_.emplace_back(after_last, std::move(*answer.reply));
    }
    return true;
}

void VirtualBus::advance_to(int64_t when_us) {
    while (!replies_.empty() && replies_.front().first <= when_us) {
        now_us_ = std::max(now_us_, replies_.front().first);
        std::vector<uint8_t> reply = std::move(replies_.front().second);
        replies_.pop_front();
        if (open_ && receiver_) receiver_(reply);
    }
    now_us_ = std::max(now_us_, when_us);
}

void VirtualBus::sleep_ms(uint32_t ms) { advance_to(now_us_ + int64_t{ms} * 1000); }

void VirtualBus::sleep_ms_or_answer(uint32_t ms, scan::AnswerSignal&) {
    const int64_t deadline = now_us_ + int64_t{ms} * 1000;
    // Wake when the next reply is due: the listener would hand it over then.
    const int64_t wake = replies_.empty() ? deadline : std::min(deadline, replies_.front().first);
    advance_to(wake);
}

}  // namespace gatecraft::sim
