// The bootloader link over a real serial port (Qt SerialPort). The port object
// is created by open() in the worker thread that uses it and released by close().
#pragma once

#include <memory>

#include "loader/arm_ser.h"

class QSerialPort;

namespace gatecraft::loader {

class QtSerialTransport : public BootTransport {
public:
    QtSerialTransport();
    ~QtSerialTransport() override;

    bool open(const std::string& port_name) override;
    void purge() override;
    void write(std::string_view data) override;
    int bytes_waiting() override;
    std::string read(int max_bytes) override;
    void wait_for_bytes(int count, int timeout_ms) override;
    void close();

private:
    std::unique_ptr<QSerialPort> port_;
};

}  // namespace gatecraft::loader
