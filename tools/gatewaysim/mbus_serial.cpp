// The virtual meters on a serial line.
#include "mbus_serial.h"

#include <chrono>

#include "line_frame_reader.h"
#include "scan/line_timing.h"

namespace gatecraft::sim {

namespace {

constexpr int kSilenceMs = 100;        // a gap this long ends a half-received frame
// Used when the terminal reports no rate above zero.
constexpr int kDefaultLineBaud = 2400;

}  // namespace

// The steps run in order: terminal, link, meters, thread. On a failure it returns before any
// thread exists, and link_ is set only once the link exists, so stop removes only a link that was
// made. The serial bus injects no converter faults.
bool MBusSerialService::start(const std::string& link, std::vector<VirtualMeter> meters,
                              std::optional<BusTiming> timing, std::string& error) {
    if (!pty_.open(error)) return false;
    if (!make_link(pty_.device_path(), link, error)) return false;
    link_ = link;
    timed_ = timing.has_value();
    meters_ = std::make_unique<SimConverter>(std::move(meters), ConverterFaults{}, timing.value_or(BusTiming{}));
    thread_ = std::thread([this] { serve(); });
    return true;
}

// The loop sees quit_ within kSilenceMs. After the first call the thread is no longer joinable and
// link_ is empty, so the destructor's call does nothing more.
void MBusSerialService::stop() {
    quit_ = true;
    if (thread_.joinable()) thread_.join();
    if (!link_.empty()) remove_link(link_);
    link_.clear();
}

void MBusSerialService::serve() {
    LineFrameReader reader;
    while (!quit_ && !stop_requested()) {
        // A silence of kSilenceMs ends any half-received frame.
        if (!pty_.wait_readable(kSilenceMs)) {
            reader.drop_partial();
            continue;
        }
        reader.feed(pty_.read_available());
        while (auto frame = reader.next_frame()) answer(*frame);
    }
}

void MBusSerialService::answer(const std::vector<uint8_t>& frame) {
    using Clock = std::chrono::steady_clock;
    // The rate is read for each frame, so a master that changes rate between requests is answered
    // at the new one.
    const int baud = pty_.line_baud();
    meters_->set_baudrate(baud > 0 ? baud : kDefaultLineBaud);
    // The request has already crossed the line: time runs from its end.
    const auto request_end = Clock::now();
    const TimedAnswer a = meters_->handle_line_frame(frame);
    // reply_after_us is counted from the start of the request. With R for it and t(n) for the time
    // of n characters, byte i leaves at R - t(size) + t(i+1) - t(request) after request_end. The
    // last byte therefore lands R after the request began.
    const int64_t request_us = scan::frame_time_us(frame.size(), meters_->baudrate());
    if (a.reply && timed_) {
        // Each character leaves in its own time, as the meter's UART sends it.
        const int64_t start_us = a.reply_after_us - scan::frame_time_us(a.reply->size(), meters_->baudrate());
        for (size_t i = 0; i < a.reply->size(); ++i) {
            const int64_t at_us = start_us + scan::frame_time_us(i + 1, meters_->baudrate()) - request_us;
            std::this_thread::sleep_until(request_end + std::chrono::microseconds(at_us));
            pty_.write_all(std::string_view(reinterpret_cast<const char*>(a.reply->data()) + i, 1));
        }
    } else if (a.reply) {
        pty_.write_all(std::string_view(reinterpret_cast<const char*>(a.reply->data()), a.reply->size()));
    }
    // This holds the loop back from the next request until the meters' busy time, counted from the
    // request's start, has passed.
    if (timed_) std::this_thread::sleep_until(request_end + std::chrono::microseconds(a.busy_us - request_us));
}

}  // namespace gatecraft::sim
