// The simulated converter's analyzer channel and the meters on its line.
#include "sim_converter.h"

#include <algorithm>
#include <string_view>

#include "common/gateway_interface.h"
#include "scan/mbus_frames.h"

namespace gatecraft::sim {

namespace gw = gatecraft::gateway;
using scan::RequestKind;

namespace {

std::vector<uint8_t> text_bytes(std::string_view text) { return {text.begin(), text.end()}; }

bool is_text(std::span<const uint8_t> datagram, std::string_view text) {
    return std::equal(datagram.begin(), datagram.end(), text.begin(), text.end(),
                      [](uint8_t b, char c) { return b == static_cast<uint8_t>(c); });
}

}  // namespace

SimConverter::SimConverter(std::vector<VirtualMeter> meters, ConverterFaults faults)
    : meters_(std::move(meters)), sessions_(meters_.size()), faults_(faults) {}

std::vector<uint8_t> SimConverter::collision(const std::vector<std::vector<uint8_t>>& answers) {
    std::vector<uint8_t> line;
    for (const auto& a : answers) {
        if (line.size() < a.size()) line.resize(a.size(), 0xFF);
        for (size_t i = 0; i < a.size(); ++i) line[i] &= a[i];
    }
    line.push_back(0x00);
    return line;
}

std::optional<std::vector<uint8_t>> SimConverter::handle(std::span<const uint8_t> datagram) {
    ++datagrams_;
    auto reply = answer(datagram);
    if (!reply || faults_.silent) return std::nullopt;
    return apply_faults(std::move(*reply));
}

std::optional<std::vector<uint8_t>> SimConverter::apply_faults(std::vector<uint8_t> reply) {
    ++answers_;
    if (faults_.drop_every > 0 && answers_ % faults_.drop_every == 0) return std::nullopt;
    if (faults_.garble_every > 0 && answers_ % faults_.garble_every == 0 && !reply.empty())
        reply[reply.size() / 2] ^= 0x01;
    return reply;
}

std::optional<std::vector<uint8_t>> SimConverter::answer(std::span<const uint8_t> d) {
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
        baudrate_ = static_cast<int>(uint32_t{d[prefix]} << 24 | uint32_t{d[prefix + 1]} << 16 |
                                     uint32_t{d[prefix + 2]} << 8 | uint32_t{d[prefix + 3]});
        parity_byte_ = d[prefix + 5];
        return text_bytes(gw::kSetLineReply);
    }
    // Outside analyzer mode the M-Bus port is not the PC's.
    if (!analyzer_mode_) return std::nullopt;
    return answer_mbus(d);
}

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

std::vector<uint8_t> SimConverter::read_frame(size_t meter, bool fcb) {
    Session& s = sessions_[meter];
    // A toggled frame-count bit confirms the last frame: the next one follows.
    if (s.read_once && fcb != s.last_fcb) s.frame = meters_[meter].next_frame(s.frame);
    s.read_once = true;
    s.last_fcb = fcb;
    return meters_[meter].frames[s.frame];
}

std::optional<std::vector<uint8_t>> SimConverter::answer_mbus(std::span<const uint8_t> frame) {
    const auto request = scan::parse_request(frame);
    if (!request) return std::nullopt;  // a broken frame gets no answer on the bus
    const bool broadcast = request->address == scan::kAddressBroadcast;
    std::vector<std::vector<uint8_t>> answers;
    switch (request->kind) {
        case RequestKind::snd_nke:
        case RequestKind::application_reset:
            for (size_t i : addressed(request->address)) {
                sessions_[i].read_once = false;
                sessions_[i].frame = 0;
                answers.push_back({scan::kSingleAck});
            }
            break;
        case RequestKind::selection: {
            ++selections_;
            const auto pattern = scan::selection_pattern(*request);
            if (!pattern) return std::nullopt;
            for (size_t i = 0; i < meters_.size(); ++i) {
                const VirtualMeter& m = meters_[i];
                const bool match = scan::selection_matches(*pattern, m.identification_bcd, m.manufacturer,
                                                           m.version, m.medium);
                if (match && !sessions_[i].selected) sessions_[i].read_once = false;
                sessions_[i].selected = match;
                if (match) answers.push_back({scan::kSingleAck});
            }
            if (answers.empty()) return text_bytes(gw::kNoSlaveReply);
            break;
        }
        case RequestKind::req_ud2:
            ++data_requests_;
            for (size_t i : addressed(request->address)) answers.push_back(read_frame(i, scan::fcb_set(request->c_field)));
            break;
        case RequestKind::other:
            return std::nullopt;
    }
    if (broadcast || answers.empty()) return std::nullopt;  // nobody answers a broadcast
    if (answers.size() == 1) return answers.front();
    return collision(answers);
}

}  // namespace gatecraft::sim
