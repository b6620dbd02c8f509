// The converter's UDP control and analyzer channel served on port 10000 of
// one address, on a thread of its own beside the serial bootloader.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim_converter.h"
#include "udp_posix.h"

namespace gatecraft::sim {

class UdpConverterService {
public:
    // Binds ip:10000; false with a message when the address is refused.
    // `timing`: the line's timing and the meters' response delays; none: every
    // answer at once (--fast).
    bool start(const std::string& ip, std::vector<VirtualMeter> meters, ConverterFaults faults, std::string& error,
               std::optional<BusTiming> timing = BusTiming{});
    // Ends the thread (also ended by the stop signals).
    void stop();
    ~UdpConverterService() { stop(); }

private:
    void serve();

    std::unique_ptr<SimConverter> converter_;
    bool timed_ = true;
    UdpEndpoint endpoint_;
    std::thread thread_;
    std::atomic<bool> quit_{false};
};

// The --meter and fault options of gateway-sim as one record.
struct ConverterOptions {
    std::string udp_ip;                 // empty: no converter
    std::vector<std::string> meters;    // ADDR:FILE[,FILE...][@ID][+DELAY]
    ConverterFaults faults;
    bool fast = false;                  // answers at once instead of at the line's timing
    std::string response_delay = "min"; // the meters' default (bus_timing.h)
    std::string mbus_serial;            // a link to the meters' serial face; empty: none
};

}  // namespace gatecraft::sim
