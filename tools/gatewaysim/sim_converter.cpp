// The simulated converter's analyzer channel and the meters on its line.
#include "sim_converter.h"

#include <algorithm>
#include <string_view>

#include "common/gateway_interface.h"
#include "scan/line_timing.h"
#include "scan/mbus_frames.h"

namespace gatecraft::sim {

namespace gw = gatecraft::gateway;
using scan::RequestKind;

namespace {

// One byte per char, with no terminating zero.
std::vector<uint8_t> text_bytes(std::string_view text) { return {text.begin(), text.end()}; }

// True only when length and bytes both match, so a datagram that merely starts with the text does
// not count.
bool is_text(std::span<const uint8_t> datagram, std::string_view text) {
    return std::equal(datagram.begin(), datagram.end(), text.begin(), text.end(),
                      [](uint8_t b, char c) { return b == static_cast<uint8_t>(c); });
}

}  // namespace

// sessions_ is sized from meters_ after the move, which works because meters_ is declared before
// sessions_. random_ is seeded from timing.seed.
SimConverter::SimConverter(std::vector<VirtualMeter> meters, ConverterFaults faults, BusTiming timing)
    : meters_(std::move(meters)), sessions_(meters_.size()), faults_(faults), timing_(timing), random_(timing.seed) {}

// Each answer is ANDed onto the bytes so far, and a longer answer's extra bytes start from 0xFF.
// Example: answers {F0} and {3C 11} give F0, then 30 11, then the appended 00.
std::vector<uint8_t> SimConverter::collision(const std::vector<std::vector<uint8_t>>& answers) {
    std::vector<uint8_t> line;
    for (const auto& a : answers) {
        if (line.size() < a.size()) line.resize(a.size(), 0xFF);
        for (size_t i = 0; i < a.size(); ++i) line[i] &= a[i];
    }
    line.push_back(0x00);
    return line;
}

// The same answer as handle_timed with the timing dropped.
std::optional<std::vector<uint8_t>> SimConverter::handle(std::span<const uint8_t> datagram) {
    return handle_timed(datagram).reply;
}

// Control text is checked first, in any mode. Outside analyzer mode any other datagram gets no
// reply and zero timing. Faults apply to control replies as well as to line answers.
TimedAnswer SimConverter::handle_timed(std::span<const uint8_t> datagram) {
    ++datagrams_;
    TimedAnswer out;
    if (auto reply = control_reply(datagram)) {
        out.reply = std::move(reply);  // the converter's own words need no line
    } else if (analyzer_mode_) {  // outside analyzer mode the M-Bus port is not the PC's
        out = handle_line_frame(datagram);
        // The converter's own word for a selection that no meter acknowledged.
        const auto request = scan::parse_request(datagram);
        // NO_SLAVE only for a selection that yields a pattern; a selection without one gets no
        // reply at all.
        if (!out.reply && request && request->kind == RequestKind::selection && scan::selection_pattern(*request))
            out.reply = text_bytes(gw::kNoSlaveReply);
    }
    // Silencing comes before apply_faults, so silenced replies do not advance the answers_ count
    // behind drop_every and garble_every.
    if (out.reply && faults_.silent) out.reply.reset();
    if (out.reply) out.reply = apply_faults(std::move(*out.reply));
    return out;
}

// All times count from when the converter took the datagram up: first the request's own
// characters, then each meter's delay and answer.
TimedAnswer SimConverter::handle_line_frame(std::span<const uint8_t> frame) {
    const int64_t request_end = scan::frame_time_us(frame.size(), baudrate_);
    const int64_t window_end = request_end + scan::latest_answer_us(baudrate_);
    LineAnswers line = line_answers(frame);
    TimedAnswer out;
    if (!line.relayed || line.answers.empty()) {
        out.reply_after_us = out.busy_us = window_end;
        return out;
    }
    int64_t end = 0;
    for (size_t i = 0; i < line.answers.size(); ++i) {
        const VirtualMeter& m = meters_[line.meters[i]];
        const int64_t delay = response_delay_us(m.response_delay.value_or(timing_.default_delay), baudrate_, random_);
        // end is the latest finish among the answers. Example: the request ends at 50000 µs. Meter
        // A with delay 11000 and a 5000 µs answer ends at 66000; meter B with 20000 and 4000 ends
        // at 74000; end is 74000.
        end = std::max(end, request_end + delay + scan::frame_time_us(line.answers[i].size(), baudrate_));
    }
    if (line.answers.size() == 1) {
        out.reply = std::move(line.answers.front());
    } else {
        out.reply = collision(line.answers);
        // The extra character time covers the 00 byte that collision appends.
        end += scan::frame_time_us(1, baudrate_);  // the broken last character
    }
    out.reply_after_us = out.busy_us = end;
    return out;
}

// answers_ counts every reply that gets this far. With drop_every 3 and garble_every 2, replies 2
// and 4 are garbled, and 3 and 6 are dropped because the drop is checked first. Garbling flips the
// low bit of the middle byte, index 2 of a 5-byte reply.
std::optional<std::vector<uint8_t>> SimConverter::apply_faults(std::vector<uint8_t> reply) {
    ++answers_;
    if (faults_.drop_every > 0 && answers_ % faults_.drop_every == 0) return std::nullopt;
    if (faults_.garble_every > 0 && answers_ % faults_.garble_every == 0 && !reply.empty())
        reply[reply.size() / 2] ^= 0x01;
    return reply;
}

// A set-line command has an exact size, the prefix, four rate bytes, a comma, then the parity
// byte.
std::optional<std::vector<uint8_t>> SimConverter::control_reply(std::span<const uint8_t> d) {
    if (is_text(d, gw::kEnableAnalyzerMode)) {
        analyzer_mode_ = true;
        return text_bytes(gw::kAnalyzerEnabledReply);
    }
    if (is_text(d, gw::kDisableAnalyzerMode)) {
        analyzer_mode_ = false;
        return text_bytes(gw::kAnalyzerDisabledReply);
    }
    const size_t prefix = gw::kSetLinePrefix.size();
    if (d.size() == gw::kSetLineCommandSize && is_text(d.first(prefix), gw::kSetLinePrefix) &&
        d[prefix + 4] == ',') {
        // Big-endian: rate bytes 00 00 09 60 give 2400.
        baudrate_ = static_cast<int>(uint32_t{d[prefix]} << 24 | uint32_t{d[prefix + 1]} << 16 |
                                     uint32_t{d[prefix + 2]} << 8 | uint32_t{d[prefix + 3]});
        parity_byte_ = d[prefix + 5];
        return text_bytes(gw::kSetLineReply);
    }
    return std::nullopt;
}

// The selected address picks the meters whose session is selected, and broadcast picks every
// meter. Otherwise every meter with that primary address is picked, so two meters sharing an
// address both answer.
std::vector<size_t> SimConverter::addressed(uint8_t address) const {
    std::vector<size_t> out;
    for (size_t i = 0; i < meters_.size(); ++i) {
        const bool hit = address == scan::kAddressSelected ? sessions_[i].selected
                         : address == scan::kAddressBroadcast ? true
                                                              : meters_[i].primary_address == address;
        if (hit) out.push_back(i);
    }
    return out;
}

// The first read after a reset or a new selection returns the current frame without advancing.
// Example: fcb 1 returns frame 0, then fcb 0 returns the next frame, and fcb 0 again repeats it.
std::vector<uint8_t> SimConverter::read_frame(size_t meter, bool fcb) {
    Session& s = sessions_[meter];
    // A toggled frame-count bit confirms the last frame: the next one follows.
    if (s.read_once && fcb != s.last_fcb) s.frame = meters_[meter].next_frame(s.frame);
    s.read_once = true;
    s.last_fcb = fcb;
    return meters_[meter].frames[s.frame];
}

SimConverter::LineAnswers SimConverter::line_answers(std::span<const uint8_t> frame) {
    LineAnswers line;
    const auto request = scan::parse_request(frame);
    if (!request) {
        line.relayed = false;  // a broken frame gets no answer on the bus
        return line;
    }
    const auto answer_from = [&line](size_t meter, std::vector<uint8_t> answer) {
        line.meters.push_back(meter);
        line.answers.push_back(std::move(answer));
    };
    switch (request->kind) {
        case RequestKind::snd_nke:
        case RequestKind::application_reset:
            for (size_t i : addressed(request->address)) {
                // A reset restarts the meter at frame 0 and forgets its last frame-count bit.
                sessions_[i].read_once = false;
                sessions_[i].frame = 0;
                answer_from(i, {scan::kSingleAck});
            }
            break;
        case RequestKind::selection: {
            ++selections_;
            const auto pattern = scan::selection_pattern(*request);
            if (!pattern) {
                line.relayed = false;
                return line;
            }
            for (size_t i = 0; i < meters_.size(); ++i) {
                const VirtualMeter& m = meters_[i];
                const bool match = scan::selection_matches(*pattern, m.identification_bcd, m.manufacturer,
                                                           m.version, m.medium);
                // A newly selected meter forgets its bit, so its first read does not advance. A
                // meter that stays selected keeps its place.
                if (match && !sessions_[i].selected) sessions_[i].read_once = false;
                // Every selection also deselects each meter that does not match.
                sessions_[i].selected = match;
                if (match) answer_from(i, {scan::kSingleAck});
            }
            break;
        }
        case RequestKind::req_ud2:
            ++data_requests_;
            for (size_t i : addressed(request->address)) answer_from(i, read_frame(i, scan::fcb_set(request->c_field)));
            break;
        case RequestKind::other:
            break;
    }
    // Session changes from a broadcast have already been applied; only the answers are withheld.
    if (request->address == scan::kAddressBroadcast) line.relayed = false;  // nobody answers a broadcast
    return line;
}

}  // namespace gatecraft::sim
