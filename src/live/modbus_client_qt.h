// The Modbus client of the live values: Modbus TCP for the models with an
// Ethernet slave, Modbus RTU on a serial port for the serial ones. It runs
// the poll engine (live/modbus_poll.h) on a socket or a serial port: one
// request per range of the register map, so that each range gets its own
// status. A poll ends within the engine's limit whatever the line does; a
// gateway that cannot be reached ends it with every range "not connected".
// Nothing here blocks: the caller's event loop runs while the requests are
// out (only `poll_once` runs its own loop, for the command line).
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "live/modbus_poll.h"
#include "live/register_values.h"

class QIODevice;

namespace gatecraft::live {

struct ModbusTarget {
    bool tcp = true;
    std::string host = "127.0.0.1";
    int port = 502;
    std::string serial_port;
    int baud = 9600;
    char parity = 'N';  // 'N', 'E' or 'O'
    int stop_bits = 1;
    int server_id = 1;
    int function = 3;  // 3 holding registers, 4 input registers
    int timeout_ms = 1000;        // for each answer
    int connect_timeout_ms = 3000;
    int poll_limit_ms = 10000;    // for the whole poll, the connection included
};

class ModbusPoller : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(std::vector<RegisterRead>)>;

    explicit ModbusPoller(ModbusTarget target, QObject* parent = nullptr);
    ~ModbusPoller() override;

    // Reads every range of `map`; `done` gets one read per range, in order. A
    // poll asked for while one is running is refused (returns false).
    bool poll(const std::vector<LiveRegister>& map, Done done);
    bool busy() const { return static_cast<bool>(done_); }

private:
    void open_device();
    void on_connected();
    void on_bytes();
    void on_lost(const std::string& why);
    void on_timer();
    void drive();
    void drop_device();

    ModbusTarget target_;
    QPointer<QIODevice> device_;
    bool connected_ = false;
    std::optional<ModbusPollEngine> engine_;
    ModbusPollEngine::Clock::time_point connect_deadline_{};
    QTimer timer_;
    uint16_t transaction_ = 1;
    Done done_;
};

// One poll of a project's map, waiting for it in a local event loop (the
// command line, a report's snapshot): the values with the time the poll was
// taken.
struct LivePoll {
    std::chrono::system_clock::time_point time;
    std::vector<RegisterRead> reads;
    std::vector<LiveValue> values;
};
LivePoll poll_once(ModbusPoller& poller, const LiveProject& project);
LivePoll poll_once(const LiveProject& project, const ModbusTarget& target);

}  // namespace gatecraft::live
