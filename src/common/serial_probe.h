// Listing the serial ports that exist, for the serial update window. The
// system's own list is behind this interface so that tests can supply theirs.
#pragma once

#include <string>
#include <vector>

namespace gatecraft {

class SerialPortProbe {
public:
    virtual ~SerialPortProbe() = default;
    // Port names ("COM3", "ttyUSB0"), ascending; ports held by another program included.
    virtual std::vector<std::string> list_serial_ports() = 0;
};

}  // namespace gatecraft
