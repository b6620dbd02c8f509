// The converter's analyzer channel on UDP.
#include "udp_converter.h"

#include <chrono>

#include "common/gateway_interface.h"
#include "pty_posix.h"

namespace gatecraft::sim {

// bind comes first, so when it fails no converter or thread is created and stop has nothing to
// join.
bool UdpConverterService::start(const std::string& ip, std::vector<VirtualMeter> meters, ConverterFaults faults,
                                std::string& error, std::optional<BusTiming> timing) {
    if (!endpoint_.bind(ip, gateway::kAnalyzerPort, error)) return false;
    // Without timing, the converter still computes times from a default BusTiming, but serve never
    // waits for them.
    timed_ = timing.has_value();
    converter_ = std::make_unique<SimConverter>(std::move(meters), faults, timing.value_or(BusTiming{}));
    // The thread uses this object, which is why the destructor calls stop before members are
    // destroyed.
    thread_ = std::thread([this] { serve(); });
    return true;
}

void UdpConverterService::stop() {
    // serve notices quit_ only between datagrams, so stop can wait out the current answer's
    // sleeps.
    quit_ = true;
    if (thread_.joinable()) thread_.join();
}

void UdpConverterService::serve() {
    while (!quit_ && !stop_requested()) {
        // The 100 ms timeout bounds how long a quit or stop signal goes unnoticed while idle.
        if (!endpoint_.wait_readable(100)) continue;
        UdpPeer peer;
        const auto datagram = endpoint_.receive(peer);
        if (!datagram) continue;
        // One request at a time, as the real converter passes them: a datagram
        // that comes meanwhile waits until the line is free.
        const auto taken_up = std::chrono::steady_clock::now();
        const TimedAnswer answer = converter_->handle_timed(*datagram);
        // Both waits count from taken_up, so the time spent in handle_timed is part of the delay.
        // The later wait until busy_us leaves the next datagram queued in the socket until the
        // line is free.
        if (timed_) std::this_thread::sleep_until(taken_up + std::chrono::microseconds(answer.reply_after_us));
        if (answer.reply) {
            // delay_ms is added on top of the line timing, including in --fast mode.
            if (converter_->faults().delay_ms > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(converter_->faults().delay_ms));
            endpoint_.send_to(peer, *answer.reply);
        }
        if (timed_) std::this_thread::sleep_until(taken_up + std::chrono::microseconds(answer.busy_us));
    }
}

}  // namespace gatecraft::sim
