// The converter's analyzer channel on UDP.
#include "udp_converter.h"

#include <chrono>

#include "common/gateway_interface.h"
#include "pty_posix.h"

namespace gatecraft::sim {

bool UdpConverterService::start(const std::string& ip, std::vector<VirtualMeter> meters, ConverterFaults faults,
                                std::string& error) {
    if (!endpoint_.bind(ip, gateway::kAnalyzerPort, error)) return false;
    converter_ = std::make_unique<SimConverter>(std::move(meters), faults);
    thread_ = std::thread([this] { serve(); });
    return true;
}

void UdpConverterService::stop() {
    quit_ = true;
    if (thread_.joinable()) thread_.join();
}

void UdpConverterService::serve() {
    while (!quit_ && !stop_requested()) {
        if (!endpoint_.wait_readable(100)) continue;
        UdpPeer peer;
        const auto datagram = endpoint_.receive(peer);
        if (!datagram) continue;
        const auto reply = converter_->handle(*datagram);
        if (!reply) continue;
        // The line and the converter take their time; one request at a time,
        // as the real converter passes them.
        if (converter_->faults().delay_ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(converter_->faults().delay_ms));
        endpoint_.send_to(peer, *reply);
    }
}

}  // namespace gatecraft::sim
