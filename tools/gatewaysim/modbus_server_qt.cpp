// gateway-sim's Modbus TCP slave: see modbus_server_qt.h.
#include "modbus_server_qt.h"

#include <QModbusDataUnitMap>
#include <QUrl>

#include <iostream>

#include "common/atomic_file.h"
#include "common/error.h"
#include "common/utf8_path.h"

namespace gatecraft::sim {

// Holding and input registers get the same 65535 words from address 0, so either read gives the
// same values. The server answers as unit 1, and refresh runs every 1000 ms.
ModbusServerService::ModbusServerService(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    QModbusDataUnitMap map;
    map.insert(QModbusDataUnit::HoldingRegisters, {QModbusDataUnit::HoldingRegisters, 0, 65535});
    map.insert(QModbusDataUnit::InputRegisters, {QModbusDataUnit::InputRegisters, 0, 65535});
    server_.setMap(map);
    server_.setServerAddress(1);
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, [this] { refresh(); });
}

// A --bank file is read once here and never again. Without one, gateway_ stays empty until refresh
// finds a flashed image. The first refresh runs at once, so registers exist before the first tick.
bool ModbusServerService::start(std::string& error) {
    try {
        if (options_.bank) {
            const auto bytes = read_file_bytes(*options_.bank);
            gateway_ = std::make_unique<ModbusGateway>(
                compiler::read_images({{utf8_from_path(options_.bank->filename()), bytes}}, options_.profile),
                options_.meters);
        }
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    server_.setConnectionParameter(QModbusDevice::NetworkAddressParameter, QString::fromStdString(options_.address));
    server_.setConnectionParameter(QModbusDevice::NetworkPortParameter, options_.port);
    if (!server_.connectDevice()) {
        error = "Modbus TCP on " + options_.address + ":" + std::to_string(options_.port) + ": " +
                server_.errorString().toStdString();
        return false;
    }
    refresh();
    timer_.start();
    return true;
}

void ModbusServerService::load_configuration(const std::vector<uint8_t>& region) {
    // Recorded before parsing, even when parsing fails, so the same bytes are not tried again each
    // second; only a changed region is read again.
    region_ = region;
    try {
        auto content = read_flashed_bank(region, options_.profile);
        // Empty when the region holds no image, for example while it is still erased.
        gateway_ = content ? std::make_unique<ModbusGateway>(std::move(*content), options_.meters) : nullptr;
        if (gateway_) std::cout << "modbus: configuration read from the flashed bank.bin" << std::endl;
    } catch (const std::exception& e) {
        // A half-written region while the loader works: try again on the next change.
        gateway_.reset();
        std::cout << "modbus: the configuration region holds no readable bank.bin: " << e.what() << std::endl;
    }
}

void ModbusServerService::refresh() {
    // With --bank the flashed region is never looked at.
    if (!options_.bank && options_.flashed_region) {
        std::vector<uint8_t> region = options_.flashed_region();
        if (region != region_) load_configuration(region);
    }
    // Each register set last round is zeroed first, so registers a new configuration no longer
    // maps do not keep old words. For example, if 100 and 101 were published and the new
    // configuration maps only 200, then 100 and 101 read 0.
    for (uint16_t r : published_) {
        server_.setData(QModbusDataUnit::HoldingRegisters, r, 0);
        server_.setData(QModbusDataUnit::InputRegisters, r, 0);
    }
    published_.clear();
    // Without a configuration, every register stays 0.
    if (!gateway_) return;
    gateway_->poll_meters();
    for (const auto& [r, word] : gateway_->registers()) {
        server_.setData(QModbusDataUnit::HoldingRegisters, r, word);
        server_.setData(QModbusDataUnit::InputRegisters, r, word);
        published_.push_back(r);
    }
}

}  // namespace gatecraft::sim
