// The Modbus client of the live values, over Qt Serial Bus: Modbus TCP for the
// models with an Ethernet slave, Modbus RTU on a serial port for the serial
// ones. One poll reads every range of the register map, one request per range
// so that each range gets its own status; time-outs, retries and exception
// responses come back as such, and a gateway that cannot be reached ends the
// poll with every range "not connected". Nothing here blocks: the caller's
// event loop runs while the requests are out.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "live/register_values.h"

class QModbusClient;
class QModbusReply;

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
    int timeout_ms = 1000;
    int retries = 1;
    int connect_timeout_ms = 3000;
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
    void connect_device();
    void on_state_changed();
    void send_next();
    void on_reply(QModbusReply* reply);
    void fail_all(ReadStatus status, const std::string& error);
    void finish();

    ModbusTarget target_;
    std::unique_ptr<QModbusClient> client_;
    QTimer connect_timer_;
    std::vector<std::pair<uint32_t, uint32_t>> ranges_;  // first, count
    std::vector<RegisterRead> reads_;
    size_t next_ = 0;
    Done done_;
};

}  // namespace gatecraft::live
