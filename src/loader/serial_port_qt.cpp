// Qt SerialPort behind the bootloader link: 115200 8N1, no flow control, DTR set.
#include "loader/serial_port_qt.h"

#include <QDeadlineTimer>
#include <QSerialPort>

#include "common/gateway_interface.h"

namespace gatecraft::loader {

namespace gw = gatecraft::gateway;

QtSerialTransport::QtSerialTransport() = default;
QtSerialTransport::~QtSerialTransport() = default;

bool QtSerialTransport::open(const std::string& port_name) {
    port_ = std::make_unique<QSerialPort>();
    // A device path (/dev/ttyUSB0, \\.\COM3) or a bare port name are both accepted.
    port_->setPortName(QString::fromStdString(port_name));
    port_->setReadBufferSize(gw::kBootReceiveBuffer);  // the transmit buffer is the system's own
    if (!port_->open(QIODevice::ReadWrite)) {
        port_.reset();
        return false;
    }
    const bool settings = port_->setBaudRate(gw::kBootBaudRate) && port_->setDataBits(QSerialPort::Data8) &&
                          port_->setParity(QSerialPort::NoParity) && port_->setStopBits(QSerialPort::OneStop) &&
                          port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!settings) {
        port_->close();
        port_.reset();
        return false;
    }
    // A pseudo-terminal has no modem lines and refuses DTR: the link works without it.
    if (!port_->setDataTerminalReady(true)) port_->clearError();
    return true;
}

void QtSerialTransport::close() {
    if (port_) port_->close();
    port_.reset();
}

void QtSerialTransport::purge() {
    if (!port_) return;
    port_->clear(QSerialPort::AllDirections);
    port_->clearError();
}

void QtSerialTransport::write(std::string_view data) {
    if (!port_) return;
    port_->write(data.data(), static_cast<qint64>(data.size()));
    QDeadlineTimer deadline(gw::kBootTimeoutMs);
    while (port_->bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!port_->waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) break;
    }
}

int QtSerialTransport::bytes_waiting() {
    if (!port_) return 0;
    // Without an event loop in the worker, this is what moves arrived bytes
    // from the system into the port's buffer.
    port_->waitForReadyRead(0);
    port_->clearError();
    return static_cast<int>(port_->bytesAvailable());
}

std::string QtSerialTransport::read(int max_bytes) {
    if (!port_ || max_bytes <= 0) return {};
    const QByteArray bytes = port_->read(max_bytes);
    return bytes.toStdString();
}

void QtSerialTransport::wait_for_bytes(int count, int timeout_ms) {
    if (!port_) return;
    QDeadlineTimer deadline(timeout_ms);
    while (port_->bytesAvailable() < count) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0) break;
        if (!port_->waitForReadyRead(static_cast<int>(left))) {
            port_->clearError();
            break;
        }
    }
}

}  // namespace gatecraft::loader
