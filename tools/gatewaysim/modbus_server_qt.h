// gateway-sim's Modbus TCP slave (Qt Serial Bus server): every second it
// takes the configuration the gateway holds (the bank.bin flashed over the
// serial bootloader, or the --bank file), polls the virtual meters through
// ModbusGateway and publishes the registers, as holding and input registers.
#pragma once

#include <QModbusTcpServer>
#include <QObject>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modbus_gateway.h"

namespace gatecraft::sim {

class ModbusServerService : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::string address = "127.0.0.1";
        int port = 502;
        int profile = 1;
        std::optional<std::filesystem::path> bank;  // else the flashed region
        std::vector<VirtualMeter> meters;
        std::function<std::vector<uint8_t>()> flashed_region;  // a copy of the configuration region
    };

    explicit ModbusServerService(Options options, QObject* parent = nullptr);
    bool start(std::string& error);

private:
    void refresh();
    void load_configuration(const std::vector<uint8_t>& region);

    Options options_;
    QModbusTcpServer server_;
    QTimer timer_;
    std::unique_ptr<ModbusGateway> gateway_;
    std::vector<uint8_t> region_;  // the region the configuration was read from
    std::vector<uint16_t> published_;  // registers set in the server, to clear on a new configuration
};

}  // namespace gatecraft::sim
