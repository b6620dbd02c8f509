// Virtual time and a scripted converter for the scan engine's tests: the
// engine's sleeps advance the virtual clock, its datagrams go to a responder
// (a script or the simulated converter) whose replies arrive after a chosen
// latency. A whole scan runs in milliseconds of real time.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scan/scan_engine.h"
#include "scan/wired_frame.h"
#include "sim_converter.h"

namespace gatecraft::scan::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes hex(const char* text) { return parse_hex_bytes(text).value(); }
inline Bytes text_bytes(std::string_view s) { return {s.begin(), s.end()}; }

// A meter's answer: address 5, identification 12345678, KAM, version 1,
// water, one record 0C 13 (volume, 8 BCD digits); CS 27 added up by hand.
inline constexpr const char* kFrame =
    "68 15 15 68 08 05 72 78 56 34 12 2D 2C 01 07 00 00 00 00 0C 13 78 56 34 12 27 16";
// The same with a last record 1F: more records follow (CS 27 + 1F = 46).
inline constexpr const char* kFrameMore =
    "68 16 16 68 08 05 72 78 56 34 12 2D 2C 01 07 00 00 00 00 0C 13 78 56 34 12 1F 46 16";

class VirtualTime : public TickClock, public Sleeper {
public:
    uint32_t now = 100000;
    uint32_t oversleep_ms = 0;  // a busy system wakes the sleeper late
    uint32_t tick_ms() override { return now; }
    void sleep_ms(uint32_t ms) override { now += ms + oversleep_ms; }
};

struct SentDatagram {
    uint32_t at;
    std::string ip;
    uint16_t port;
    Bytes bytes;
};

class ScriptedChannel : public DatagramChannel {
public:
    using Responder = std::function<std::vector<Bytes>(std::span<const uint8_t>)>;

    explicit ScriptedChannel(VirtualTime& time) : time_(time) {}

    Responder responder;
    uint32_t latency_ms = 0;
    // When set, the latency of the reply to this datagram.
    std::function<uint32_t(std::span<const uint8_t>)> latency_of;
    std::vector<SentDatagram> sent;
    int opens = 0;
    int closes = 0;

    void set_receiver(DatagramReceiver receiver) override { receiver_ = std::move(receiver); }
    bool open(uint16_t, std::string&) override {
        ++opens;
        open_ = true;
        return true;
    }
    void close() override {
        if (open_) ++closes;
        open_ = false;
    }
    bool is_open() const override { return open_; }
    bool send(const std::string& ip, uint16_t port, std::span<const uint8_t> data) override {
        sent.push_back({time_.now, ip, port, Bytes(data.begin(), data.end())});
        const uint32_t latency = latency_of ? latency_of(data) : latency_ms;
        if (responder)
            for (Bytes& reply : responder(data)) pending_.push_back({time_.now + latency, std::move(reply)});
        return true;
    }
    // Hands over the replies that have arrived by now.
    void deliver_due() {
        while (!pending_.empty() && static_cast<int32_t>(time_.now - pending_.front().first) >= 0) {
            Bytes b = std::move(pending_.front().second);
            pending_.pop_front();
            if (open_ && receiver_) receiver_(b);
        }
    }
    void inject(const Bytes& b) {
        if (receiver_) receiver_(b);
    }

    // The M-Bus frames sent (the text commands left out).
    std::vector<Bytes> frames() const {
        std::vector<Bytes> out;
        for (const auto& s : sent)
            if (!s.bytes.empty() && (s.bytes[0] == 0x10 || s.bytes[0] == 0x68)) out.push_back(s.bytes);
        return out;
    }
    int count_text(std::string_view text) const {
        int n = 0;
        for (const auto& s : sent) n += s.bytes == text_bytes(text);
        return n;
    }

private:
    VirtualTime& time_;
    DatagramReceiver receiver_;
    bool open_ = false;
    std::deque<std::pair<uint32_t, Bytes>> pending_;
};

// The simulated converter as a responder.
inline ScriptedChannel::Responder converter_responder(sim::SimConverter& converter) {
    return [&converter](std::span<const uint8_t> d) {
        std::vector<Bytes> out;
        if (auto r = converter.handle(d)) out.push_back(std::move(*r));
        return out;
    };
}

struct ScanSettings {
    TScanType type = TScanType::saPrimaryAddress;
    int baud = 2400;
    int parity = 1;
    bool app_reset = false;
    bool snd_nke = false;
    int cut_after = 3;
    bool fix_c = false;
    uint8_t fix_c_value = 0;
    bool remote = false;
    int app_reset_byte = -1;
    PrimaryRange range{};
};

using Notification = std::array<int, 4>;

// An engine on virtual time and a scripted channel, with its notifications.
struct EngineRig {
    VirtualTime time;
    ScriptedChannel channel{time};
    TMBusScanDecode engine{time, time, channel};
    std::vector<Notification> notes;

    bool start(const ScanSettings& s = {}) {
        return engine.Start_Scan(s.type, TSelectHard::shEthernet, "127.0.0.2", s.baud, s.parity, s.app_reset,
                                 s.snd_nke, s.cut_after, s.fix_c, s.fix_c_value, s.remote, s.app_reset_byte,
                                 [this](int k, int v, int f, int t) { notes.push_back({k, v, f, t}); }, s.range);
    }
    // Turns the engine until the scan ends; `each_turn` may poke the engine.
    // Returns the virtual milliseconds the scan took.
    uint32_t run(const std::function<void()>& each_turn = {}, uint32_t limit_ms = 3u * 3600 * 1000) {
        const uint32_t begin = time.now;
        while (engine.FInScan()) {
            channel.deliver_due();
            if (each_turn) each_turn();
            time.sleep_ms(engine.step(time.now));
            if (time.now - begin > limit_ms) {
                ADD_FAILURE() << "scan did not end within " << limit_ms << " virtual ms, step " << engine.Step_Scan();
                break;
            }
        }
        return time.now - begin;
    }
    std::vector<Notification> of_kind(int kind) const {
        std::vector<Notification> out;
        for (const auto& n : notes)
            if (n[0] == kind) out.push_back(n);
        return out;
    }
};

}  // namespace gatecraft::scan::testing
