// One poll of the gateway's registers over Modbus, as an engine: it builds
// the read requests of the register map's ranges one after the other, takes
// the bytes the line delivers, and gives every range its read. Nothing waits
// here: the adapter feeds bytes and the time, and sends what `take_outgoing`
// hands it, so tests drive it in virtual time with scripted replies.
//
// What the line cannot do to a poll:
//   - keep it waiting: each request has its reply time-out and the whole poll
//     a limit; the first request left without an answer ends the poll, the
//     ranges after it are "not answering" and are not asked again;
//   - slip a value in that was not asked for: an answer counts only when its
//     transaction (TCP), unit id, function code and register count are those
//     of the request; an answer that does not fit is that range's error;
//     on TCP an answer to an earlier transaction is dropped as stale.
//
// Modbus TCP frame (MBAP header, then the PDU):
//   0  transaction id  u16 big-endian
//   2  protocol id     u16, 0
//   4  length          u16, bytes that follow (unit id + PDU)
//   6  unit id         u8
//   7  PDU: function (3 or 4), then
//      request:  first register u16, register count u16
//      answer:   byte count u8 (2 per register), the registers, u16 each
//      exception: function | 0x80, exception code u8
// Modbus RTU frame: unit id, PDU, CRC-16 (polynomial 0xA001, low byte first).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "live/register_values.h"

namespace gatecraft::live {

enum class ModbusFraming { Tcp, Rtu };

struct PollSettings {
    ModbusFraming framing = ModbusFraming::Tcp;
    int unit_id = 1;
    int function = 3;  // 3 holding registers, 4 input registers
    std::chrono::milliseconds reply_timeout{1000};
    // Whatever the line does, a poll ends within this.
    std::chrono::milliseconds poll_limit{10000};
};

// A range to read: its first register and its number of registers.
struct ReadRange {
    uint32_t first = 0;
    uint32_t count = 0;
};
std::vector<ReadRange> read_ranges(const std::vector<LiveRegister>& map);

// The most registers one read request may ask for.
inline constexpr uint32_t kMaxReadRegisters = 125;

class ModbusPollEngine {
public:
    using Clock = std::chrono::steady_clock;

    // `first_transaction` numbers the poll's first TCP request (the adapter
    // carries it from poll to poll, so a late answer to the last poll is
    // never taken for one of this poll). The poll's limit counts from
    // `poll_start`, the connection's set-up included.
    ModbusPollEngine(PollSettings settings, std::vector<ReadRange> ranges, uint16_t first_transaction,
                     Clock::time_point poll_start);

    // The connection is up: the first request goes out.
    void start(Clock::time_point now);
    // Bytes the line delivered.
    void on_bytes(const uint8_t* data, size_t size, Clock::time_point now);
    void on_bytes(const std::vector<uint8_t>& data, Clock::time_point now) { on_bytes(data.data(), data.size(), now); }
    // Time passes: a reply time-out or the poll's limit may have come.
    void step(Clock::time_point now);
    // The connection went away, or could not be made: what was not read is
    // "not connected".
    void on_connection_lost(const std::string& why);
    // When the poll must have ended.
    Clock::time_point poll_end() const { return poll_end_; }

    // Bytes to send now (emptied by the call).
    std::vector<uint8_t> take_outgoing();
    // When `step` has to be called next.
    Clock::time_point next_deadline() const { return deadline_; }
    bool done() const { return done_; }
    // The line is out of step with the requests (an answer is overdue or its
    // framing is lost): the adapter drops the connection after the poll.
    bool connection_spoilt() const { return spoilt_; }
    uint16_t next_transaction() const { return transaction_; }
    const std::vector<RegisterRead>& reads() const { return reads_; }

private:
    void send_current(Clock::time_point now);
    void next_range(Clock::time_point now);
    void take_frames(Clock::time_point now);
    // Sizes of a complete frame at the front of the buffer: 0 while it is incomplete.
    size_t tcp_frame_size() const;
    size_t rtu_frame_size() const;
    void answer(const uint8_t* unit_and_pdu, size_t size, Clock::time_point now);
    void fail_current(ReadStatus status, const std::string& why);
    void end_poll(ReadStatus rest);

    PollSettings settings_;
    std::vector<ReadRange> ranges_;
    std::vector<RegisterRead> reads_;
    size_t current_ = 0;
    uint16_t transaction_ = 0;
    uint16_t awaited_transaction_ = 0;
    std::vector<uint8_t> buffer_;
    std::vector<uint8_t> outgoing_;
    Clock::time_point poll_end_{};
    Clock::time_point deadline_{Clock::time_point::max()};
    bool started_ = false;
    bool done_ = false;
    bool spoilt_ = false;
};

// CRC-16 of a Modbus RTU frame.
uint16_t modbus_crc(const uint8_t* data, size_t size);

}  // namespace gatecraft::live
