// One poll of the gateway's registers: see modbus_poll.h.
#include "live/modbus_poll.h"

#include <algorithm>
#include <utility>

namespace gatecraft::live {
namespace {

// The MBAP header with the unit id is 7 bytes. A buffer of at least that size is enough to read
// the length field at offset 4.
constexpr size_t kMbapSize = 7;        // transaction, protocol, length, unit id
// The largest length field accepted. Anything larger is treated as lost framing in take_frames.
constexpr size_t kMaxAduBody = 254;    // unit id + the longest PDU (253 bytes)
constexpr uint8_t kExceptionFlag = 0x80;

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Only the low 16 bits of v are written. send_current keeps first and count within 16 bits before
// calling this.
void put_be16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

std::string registers_text(size_t n) { return std::to_string(n) + (n == 1 ? " register" : " registers"); }

}  // namespace

uint16_t modbus_crc(const uint8_t* data, size_t size) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // Reflected CRC-16 with polynomial 0xA001 and start value 0xFFFF. send_current appends it
        // low byte first.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>(crc >> 1 ^ 0xA001) : crc >> 1;
    }
    return crc;
}

std::vector<ReadRange> read_ranges(const std::vector<LiveRegister>& map) {
    std::vector<ReadRange> out;
    out.reserve(map.size());
    // The count is last - first + 1, so registers 100 to 101 give {100, 2}. send_current skips
    // counts outside 1..125.
    for (const LiveRegister& r : map) out.push_back({r.range.first, r.range.last - r.range.first + 1});
    return out;
}

ModbusPollEngine::ModbusPollEngine(PollSettings settings, std::vector<ReadRange> ranges, uint16_t first_transaction,
                                   Clock::time_point poll_start)
    : settings_(settings),
      ranges_(std::move(ranges)),
      reads_(ranges_.size()),
      transaction_(first_transaction),
      poll_end_(poll_start + settings.poll_limit),
      deadline_(poll_end_) {
    // With no ranges the engine is done from the start, and start() does nothing.
    if (ranges_.empty()) done_ = true;
}

void ModbusPollEngine::start(Clock::time_point now) {
    // start runs once; repeated calls, or calls after the poll is done, are ignored.
    if (started_ || done_) return;
    started_ = true;
    current_ = 0;
    send_current(now);
}

// The request of the current range; a range no request can ask for is skipped.
void ModbusPollEngine::send_current(Clock::time_point now) {
    while (current_ < ranges_.size()) {
        const ReadRange r = ranges_[current_];
        // A range is sent only if its count is 1..125 and it ends at or below 0xFFFF. For example,
        // first 65500 with count 50 ends at 65549, so it is marked NotRead and skipped.
        if (r.first <= 0xFFFF && r.count >= 1 && r.count <= kMaxReadRegisters && r.first + r.count - 1 <= 0xFFFF) break;
        reads_[current_].status = ReadStatus::NotRead;
        reads_[current_].error = "more registers than one request can read";
        ++current_;
    }
    if (current_ >= ranges_.size()) {
        done_ = true;
        // A max deadline makes every later step a no-op.
        deadline_ = Clock::time_point::max();
        return;
    }
    const ReadRange r = ranges_[current_];
    std::vector<uint8_t> pdu{static_cast<uint8_t>(settings_.function)};
    put_be16(pdu, r.first);  // register N is PDU address N
    put_be16(pdu, r.count);
    const auto unit = static_cast<uint8_t>(settings_.unit_id);
    if (settings_.framing == ModbusFraming::Tcp) {
        // Each request gets its own id. transaction_ is uint16, so after 65535 it wraps to 0.
        awaited_transaction_ = transaction_++;
        put_be16(outgoing_, awaited_transaction_);
        put_be16(outgoing_, 0);
        // The length counts the unit id plus the PDU: 1 + 5 = 6 for a read request.
        put_be16(outgoing_, static_cast<uint32_t>(pdu.size() + 1));
        outgoing_.push_back(unit);
        outgoing_.insert(outgoing_.end(), pdu.begin(), pdu.end());
    } else {
        // An RTU line has no transactions: what is left of an earlier answer is not this one's.
        buffer_.clear();
        // The RTU frame is unit id then PDU, and the CRC covers both.
        std::vector<uint8_t> frame{unit};
        frame.insert(frame.end(), pdu.begin(), pdu.end());
        const uint16_t crc = modbus_crc(frame.data(), frame.size());
        frame.push_back(static_cast<uint8_t>(crc));
        frame.push_back(static_cast<uint8_t>(crc >> 8));
        outgoing_.insert(outgoing_.end(), frame.begin(), frame.end());
    }
    // The reply deadline is the reply time-out, capped at the poll's end.
    deadline_ = std::min(poll_end_, now + settings_.reply_timeout);
}

void ModbusPollEngine::next_range(Clock::time_point now) {
    ++current_;
    send_current(now);
}

void ModbusPollEngine::on_bytes(const uint8_t* data, size_t size, Clock::time_point now) {
    if (done_ || !started_) return;
    step(now);  // an answer after its deadline is too late
    // If step ended the poll because the deadline passed, the new bytes are dropped unread.
    if (done_) return;
    buffer_.insert(buffer_.end(), data, data + size);
    take_frames(now);
}

void ModbusPollEngine::take_frames(Clock::time_point now) {
    while (!done_) {
        if (settings_.framing == ModbusFraming::Tcp) {
            if (buffer_.size() >= kMbapSize) {
                const uint16_t length = be16(&buffer_[4]);
                // The protocol id must be 0 and the length 2..254. Anything else ends the poll:
                // the current range becomes BadReply, the rest NotRead, and the connection is
                // marked spoilt.
                if (be16(&buffer_[2]) != 0 || length < 2 || length > kMaxAduBody) {
                    // No way to find the next frame in this stream.
                    fail_current(ReadStatus::BadReply, "not a Modbus TCP answer");
                    end_poll(ReadStatus::NotRead);
                    spoilt_ = true;
                    return;
                }
            }
            const size_t size = tcp_frame_size();
            if (size == 0) return;
            const uint16_t transaction = be16(&buffer_[0]);
            // The frame from offset 6 is unit id plus PDU, exactly the length field's byte count.
            std::vector<uint8_t> frame(buffer_.begin() + 6, buffer_.begin() + static_cast<std::ptrdiff_t>(size));
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(size));
            // Stale frames are consumed and skipped, and the loop looks for the next frame in the
            // buffer.
            if (transaction != awaited_transaction_) continue;  // a late answer to an earlier request
            answer(frame.data(), frame.size(), now);
        } else {
            const size_t size = rtu_frame_size();
            if (size == 0) return;
            std::vector<uint8_t> frame(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(size));
            // On RTU only one answer is outstanding, so any bytes after the frame are discarded
            // with it.
            buffer_.clear();
            const uint16_t crc = modbus_crc(frame.data(), size - 2);
            // A CRC mismatch fails only the current range; the next request still goes out.
            if (frame[size - 2] != static_cast<uint8_t>(crc) || frame[size - 1] != static_cast<uint8_t>(crc >> 8)) {
                fail_current(ReadStatus::BadReply, "CRC error");
                next_range(now);
                continue;
            }
            answer(frame.data(), size - 2, now);
        }
    }
}

size_t ModbusPollEngine::tcp_frame_size() const {
    if (buffer_.size() < kMbapSize) return 0;
    // The length field counts from offset 6, so the whole frame is 6 + length bytes.
    const size_t size = 6 + be16(&buffer_[4]);
    return buffer_.size() >= size ? size : 0;
}

// An RTU answer's end follows from its function code and byte count.
size_t ModbusPollEngine::rtu_frame_size() const {
    if (buffer_.size() < 3) return 0;
    // An exception frame is unit, function|0x80, code and CRC, 5 bytes. A normal one is unit,
    // function, byte count, the data and CRC. For example, 2 registers give 3 + 4 + 2 = 9 bytes.
    const size_t size = (buffer_[1] & kExceptionFlag) ? 5 : 3 + size_t{buffer_[2]} + 2;
    return buffer_.size() >= size ? size : 0;
}

// An answer to the current request: unit id, PDU.
void ModbusPollEngine::answer(const uint8_t* frame, size_t size, Clock::time_point now) {
    const ReadRange r = ranges_[current_];
    const uint8_t unit = frame[0];
    const uint8_t function = size > 1 ? frame[1] : 0;
    if (unit != settings_.unit_id) {
        fail_current(ReadStatus::BadReply,
                     "unit id " + std::to_string(unit) + " instead of " + std::to_string(settings_.unit_id));
    } else if (size == 3 && function == (settings_.function | kExceptionFlag)) {
        reads_[current_].status = ReadStatus::Exception;
        reads_[current_].exception_code = frame[2];
    } else if (function != settings_.function) {
        fail_current(ReadStatus::BadReply,
                     "function " + std::to_string(function) + " instead of " + std::to_string(settings_.function));
    } else if (size < 3 || size - 3 != frame[2] || frame[2] % 2 != 0) {
        fail_current(ReadStatus::BadReply, "the answer's length does not match its byte count");
    } else if (frame[2] / 2u != r.count) {
        fail_current(ReadStatus::BadReply, registers_text(frame[2] / 2u) + " instead of " + std::to_string(r.count));
    } else {
        RegisterRead& read = reads_[current_];
        read.status = ReadStatus::Ok;
        // Registers arrive big-endian, starting at offset 3 after unit, function and byte count.
        for (size_t i = 0; i < r.count; ++i) read.words.push_back(be16(frame + 3 + 2 * i));
    }
    // Whatever the outcome, the next range's request goes out, so a bad answer costs only its own
    // range.
    next_range(now);
}

void ModbusPollEngine::step(Clock::time_point now) {
    if (done_ || now < deadline_) return;
    // If not started, the connection never came up, so every range becomes NotConnected.
    if (!started_) {
        on_connection_lost("the gateway did not accept the connection in time");
        return;
    }
    // The gateway stopped answering: the rest would only wait for time-outs.
    fail_current(ReadStatus::Timeout, "no answer in time");
    spoilt_ = true;
    end_poll(ReadStatus::NotAnswering);
}

void ModbusPollEngine::on_connection_lost(const std::string& why) {
    if (done_) return;
    // Ranges before current_ already hold their reads, so only current_ onward is marked. Before
    // start, all ranges are marked.
    for (size_t i = started_ ? current_ : 0; i < reads_.size(); ++i) {
        reads_[i].status = ReadStatus::NotConnected;
        reads_[i].error = why;
    }
    done_ = true;
    spoilt_ = true;
    deadline_ = Clock::time_point::max();
}

void ModbusPollEngine::fail_current(ReadStatus status, const std::string& why) {
    // current_ can be past the end after end_poll or once every range has been sent.
    if (current_ >= reads_.size()) return;
    reads_[current_].status = status;
    reads_[current_].error = why;
}

void ModbusPollEngine::end_poll(ReadStatus rest) {
    // Only the ranges after current_ are set, so the current range keeps the status fail_current
    // gave it.
    for (size_t i = current_ + 1; i < reads_.size(); ++i) reads_[i].status = rest;
    current_ = reads_.size();
    done_ = true;
    deadline_ = Clock::time_point::max();
}

std::vector<uint8_t> ModbusPollEngine::take_outgoing() { return std::exchange(outgoing_, {}); }

}  // namespace gatecraft::live
