// The simulated converter and its timed M-Bus in virtual time, as the scan
// engine's clock, sleep and channel: the engine's real worker loop (run_turn)
// runs a whole scan against it in milliseconds of real time, with every frame
// taking its line time, every meter its response delay and the converter
// passing one request at a time. What the line carried is kept, so the line's
// own bound of the scan can be added up from the same frames.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "scan/scan_transport.h"
#include "sim_converter.h"

namespace gatecraft::sim {

class VirtualBus : public scan::TickClock, public scan::Sleeper, public scan::DatagramChannel {
public:
    // `timed` false: the converter answers at once (as gateway-sim --fast).
    explicit VirtualBus(SimConverter converter, bool timed = true);

    // ---- Clock and sleep (virtual microseconds; the tick counter in ms) ----
    uint32_t tick_ms() override { return static_cast<uint32_t>(now_us_ / 1000); }
    void sleep_ms(uint32_t ms) override;
    void sleep_ms_or_answer(uint32_t ms, scan::AnswerSignal& answer) override;
    int64_t now_us() const { return now_us_; }

    // ---- Channel ----
    void set_receiver(scan::DatagramReceiver receiver) override { receiver_ = std::move(receiver); }
    bool open(uint16_t, std::string&) override;
    void close() override { open_ = false; }
    bool is_open() const override { return open_; }
    bool send(const std::string& ip, uint16_t port, std::span<const uint8_t> data) override;

    // What the datagram's way to the converter and back adds to each reply.
    int64_t transport_us = 0;

    // Every datagram sent, with the virtual time it left.
    struct Sent {
        int64_t at_us;
        std::vector<uint8_t> bytes;
    };
    std::vector<Sent> sent;

    // The line's own time for what it carried: every frame passed to it, its
    // answer, or the whole answer window when nobody answered.
    int64_t line_busy_us() const { return line_busy_us_; }
    SimConverter& converter() { return converter_; }

private:
    void advance_to(int64_t when_us);

    SimConverter converter_;
    bool timed_;
    bool open_ = false;
    scan::DatagramReceiver receiver_;
    int64_t now_us_ = 100000000;  // away from 0, like a tick counter that has run a while
    int64_t line_free_us_ = 0;
    int64_t line_busy_us_ = 0;
    std::deque<std::pair<int64_t, std::vector<uint8_t>>> replies_;  // in the order they arrive
};

}  // namespace gatecraft::sim
