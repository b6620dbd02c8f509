// The serial ports the system lists (Qt SerialPort), by name.
#pragma once

#include "common/serial_probe.h"

namespace gatecraft {

class QtSerialPortProbe : public SerialPortProbe {
public:
    std::vector<std::string> list_serial_ports() override;
};

}  // namespace gatecraft
