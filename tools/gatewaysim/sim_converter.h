// The converter's UDP control and analyzer channel in software: analyzer
// mode on and off, the set-line command, and, in analyzer mode, the M-Bus
// frames passed to the virtual meters on the line and their answers passed
// back. No sockets here: gateway-sim serves it on UDP port 10000, tests
// call it in-process.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "bus_timing.h"
#include "virtual_meter.h"

namespace gatecraft::sim {

struct ConverterFaults {
    bool silent = false;   // answer nothing at all
    int drop_every = 0;    // every Nth answer is not sent (0: never)
    int garble_every = 0;  // every Nth answer has one byte changed (0: never)
    int delay_ms = 0;      // answers leave this late (applied by the transport)
};

// One datagram's answer on the timed line: the reply (if any), how long
// after the converter took the datagram up it leaves, and how long the
// converter's M-Bus port stays busy with it. A frame passed to the line takes
// its characters' time; each meter addressed answers after its response delay
// and its answer takes its characters' time; a collision ends a character
// after the last answer. When nobody answers, the port listens for the whole
// answer window (and then reports "NO_SLAVE" for a selection). A late answer
// is passed on late: the converter relays whatever the line carries.
struct TimedAnswer {
    std::optional<std::vector<uint8_t>> reply;
    int64_t reply_after_us = 0;
    int64_t busy_us = 0;
};

class SimConverter {
public:
    explicit SimConverter(std::vector<VirtualMeter> meters, ConverterFaults faults = {}, BusTiming timing = {});

    // The answer to one datagram, faults applied; nothing when the converter
    // stays silent.
    std::optional<std::vector<uint8_t>> handle(std::span<const uint8_t> datagram);
    // The same with the line's timing.
    TimedAnswer handle_timed(std::span<const uint8_t> datagram);
    // An M-Bus frame as the line's master sends it, without the converter's
    // analyzer channel around it (the serial face of the bus).
    TimedAnswer handle_line_frame(std::span<const uint8_t> frame);

    bool analyzer_mode() const { return analyzer_mode_; }
    int baudrate() const { return baudrate_; }
    // The line's rate where no set-line command sets it (the serial face).
    void set_baudrate(int baud) { baudrate_ = baud; }
    uint8_t parity_byte() const { return parity_byte_; }
    const ConverterFaults& faults() const { return faults_; }
    int datagrams() const { return datagrams_; }
    // M-Bus frames passed to the line, by kind of request.
    int selections() const { return selections_; }
    int data_requests() const { return data_requests_; }
    const std::vector<VirtualMeter>& meters() const { return meters_; }

    // What several meters answering at once leave on the line: their bytes
    // ANDed (a 0 bit wins on the bus) and a broken last character, so that
    // it is never one acknowledge nor a valid frame.
    static std::vector<uint8_t> collision(const std::vector<std::vector<uint8_t>>& answers);

private:
    struct Session {
        bool selected = false;
        bool read_once = false;  // a REQ_UD2 was answered since the last reset
        bool last_fcb = false;
        size_t frame = 0;
    };

    // What one frame on the line brought back, before the converter's verdict.
    struct LineAnswers {
        std::vector<size_t> meters;  // who answered, in the order of `answers`
        std::vector<std::vector<uint8_t>> answers;
        bool relayed = true;         // false: a broadcast or a broken frame, which nobody answers
    };

    std::optional<std::vector<uint8_t>> control_reply(std::span<const uint8_t> datagram);
    LineAnswers line_answers(std::span<const uint8_t> frame);
    std::vector<size_t> addressed(uint8_t address) const;
    std::vector<uint8_t> read_frame(size_t meter, bool fcb);
    std::optional<std::vector<uint8_t>> apply_faults(std::vector<uint8_t> reply);

    std::vector<VirtualMeter> meters_;
    std::vector<Session> sessions_;
    ConverterFaults faults_;
    BusTiming timing_;
    std::mt19937 random_;
    bool analyzer_mode_ = false;
    int baudrate_ = 2400;
    uint8_t parity_byte_ = 2;
    int datagrams_ = 0;
    int answers_ = 0;
    int selections_ = 0;
    int data_requests_ = 0;
};

}  // namespace gatecraft::sim
