// The virtual meters as a serial M-Bus (--mbus-serial LINK): the meter side of
// the bus on a pseudo-terminal, so any M-Bus master (a tool, or the scan's
// serial hardware choice) can be pointed at the link. Frames are read as a
// meter reads them and answered with the line's timing at the baud rate the
// master set on the terminal (2400 when it set none of the usual rates).
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pty_posix.h"
#include "sim_converter.h"

namespace gatecraft::sim {

class MBusSerialService {
public:
    // Opens the terminal, links `link` to it and serves on a thread of its
    // own; false with a message when the system refuses. `timing` none:
    // answers at once (--fast).
    bool start(const std::string& link, std::vector<VirtualMeter> meters, std::optional<BusTiming> timing,
               std::string& error);
    void stop();
    ~MBusSerialService() { stop(); }
    const std::string& device_path() const { return pty_.device_path(); }

private:
    void serve();
    void answer(const std::vector<uint8_t>& frame);

    PseudoTerminal pty_;
    std::string link_;
    std::unique_ptr<SimConverter> meters_;
    bool timed_ = true;
    std::thread thread_;
    std::atomic<bool> quit_{false};
};

}  // namespace gatecraft::sim
