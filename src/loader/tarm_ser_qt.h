// Tarm_SER: the worker thread that owns the serial port and runs the
// protocol worker's passes for the loader window.
#pragma once

#include <QThread>
#include <atomic>
#include <string>

#include "loader/arm_ser.h"
#include "loader/serial_port_qt.h"

namespace gatecraft::loader {

// The worker thread's own sleep.
class ThreadSleepClock : public LoaderClock {
public:
    void sleep_ms(int ms) override { QThread::msleep(static_cast<unsigned long>(ms)); }
};

class Tarm_SER : public QThread {
public:
    explicit Tarm_SER(std::string port_name);
    ~Tarm_SER() override;

    ArmSerEngine& engine() { return engine_; }

    // Abandons a running transfer, closes its files and the port, and ends the thread.
    void stop();

protected:
    void run() override;

private:
    std::string port_name_;
    QtSerialTransport transport_;
    ThreadSleepClock clock_;
    ArmSerEngine engine_{transport_, clock_};
    std::atomic<bool> quit_{false};
};

}  // namespace gatecraft::loader
