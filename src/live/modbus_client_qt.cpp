// The Modbus client of the live values: see modbus_client_qt.h.
#include "live/modbus_client_qt.h"

#include <QModbusRtuSerialClient>
#include <QModbusTcpClient>
#include <QSerialPort>
#include <QVariant>

namespace gatecraft::live {

ModbusPoller::ModbusPoller(ModbusTarget target, QObject* parent) : QObject(parent), target_(std::move(target)) {
    connect_timer_.setSingleShot(true);
    connect(&connect_timer_, &QTimer::timeout, this, [this] {
        if (done_ && next_ == 0) fail_all(ReadStatus::NotConnected, "the gateway did not accept the connection");
    });
}

ModbusPoller::~ModbusPoller() {
    if (client_) client_->disconnectDevice();
}

void ModbusPoller::connect_device() {
    if (!client_) {
        if (target_.tcp) {
            client_ = std::make_unique<QModbusTcpClient>();
            client_->setConnectionParameter(QModbusDevice::NetworkAddressParameter, QString::fromStdString(target_.host));
            client_->setConnectionParameter(QModbusDevice::NetworkPortParameter, target_.port);
        } else {
            client_ = std::make_unique<QModbusRtuSerialClient>();
            client_->setConnectionParameter(QModbusDevice::SerialPortNameParameter,
                                            QString::fromStdString(target_.serial_port));
            client_->setConnectionParameter(QModbusDevice::SerialBaudRateParameter, target_.baud);
            const auto parity = target_.parity == 'E'   ? QSerialPort::EvenParity
                                : target_.parity == 'O' ? QSerialPort::OddParity
                                                        : QSerialPort::NoParity;
            client_->setConnectionParameter(QModbusDevice::SerialParityParameter, parity);
            client_->setConnectionParameter(QModbusDevice::SerialDataBitsParameter, QSerialPort::Data8);
            client_->setConnectionParameter(QModbusDevice::SerialStopBitsParameter,
                                            target_.stop_bits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
        }
        client_->setTimeout(target_.timeout_ms);
        client_->setNumberOfRetries(target_.retries);
        connect(client_.get(), &QModbusDevice::stateChanged, this, [this] { on_state_changed(); });
        connect(client_.get(), &QModbusDevice::errorOccurred, this, [this](QModbusDevice::Error e) {
            if (e == QModbusDevice::ConnectionError && done_ && next_ == 0) {
                fail_all(ReadStatus::NotConnected, client_->errorString().toStdString());
            }
        });
    }
    connect_timer_.start(target_.connect_timeout_ms);
    if (!client_->connectDevice()) fail_all(ReadStatus::NotConnected, client_->errorString().toStdString());
}

void ModbusPoller::on_state_changed() {
    if (!client_ || !done_) return;
    if (client_->state() == QModbusDevice::ConnectedState && next_ == 0) {
        connect_timer_.stop();
        send_next();
    } else if (client_->state() == QModbusDevice::UnconnectedState && next_ == 0) {
        fail_all(ReadStatus::NotConnected, client_->errorString().toStdString());
    }
}

bool ModbusPoller::poll(const std::vector<LiveRegister>& map, Done done) {
    if (done_) return false;
    done_ = std::move(done);
    ranges_.clear();
    for (const LiveRegister& r : map) ranges_.emplace_back(r.range.first, r.range.last - r.range.first + 1);
    reads_.assign(ranges_.size(), RegisterRead{});
    next_ = 0;
    if (ranges_.empty()) {
        QTimer::singleShot(0, this, [this] { finish(); });
    } else if (client_ && client_->state() == QModbusDevice::ConnectedState) {
        QTimer::singleShot(0, this, [this] { send_next(); });
    } else if (!client_ || client_->state() == QModbusDevice::UnconnectedState) {
        connect_device();
    }
    return true;
}

void ModbusPoller::send_next() {
    if (!done_) return;
    if (next_ >= ranges_.size()) {
        finish();
        return;
    }
    const auto [first, count] = ranges_[next_];
    const auto type = target_.function == 4 ? QModbusDataUnit::InputRegisters : QModbusDataUnit::HoldingRegisters;
    // The gateway's registers are plain numbers: register N is PDU address N.
    QModbusReply* reply = nullptr;
    if (first <= 0xFFFF && count <= 125) {
        reply = client_->sendReadRequest(QModbusDataUnit(type, static_cast<int>(first), static_cast<quint16>(count)),
                                         target_.server_id);
    }
    if (!reply) {
        reads_[next_].status = client_->state() == QModbusDevice::ConnectedState ? ReadStatus::Exception
                                                                                  : ReadStatus::NotConnected;
        reads_[next_].error = client_->errorString().toStdString();
        ++next_;
        QTimer::singleShot(0, this, [this] { send_next(); });
        return;
    }
    if (reply->isFinished()) {
        on_reply(reply);
        return;
    }
    connect(reply, &QModbusReply::finished, this, [this, reply] { on_reply(reply); });
}

void ModbusPoller::on_reply(QModbusReply* reply) {
    reply->deleteLater();
    if (!done_ || next_ >= reads_.size()) return;
    RegisterRead& r = reads_[next_];
    switch (reply->error()) {
        case QModbusDevice::NoError: {
            r.status = ReadStatus::Ok;
            const QModbusDataUnit unit = reply->result();
            for (qsizetype i = 0; i < unit.valueCount(); ++i) r.words.push_back(unit.value(i));
            break;
        }
        case QModbusDevice::ProtocolError:
            r.status = ReadStatus::Exception;
            r.exception_code = static_cast<int>(reply->rawResult().exceptionCode());
            break;
        case QModbusDevice::TimeoutError: r.status = ReadStatus::Timeout; break;
        default: r.status = ReadStatus::NotConnected; break;
    }
    r.error = reply->errorString().toStdString();
    ++next_;
    // A gateway that went away: the rest of the poll would only wait for time-outs.
    if (client_->state() != QModbusDevice::ConnectedState) {
        for (size_t i = next_; i < reads_.size(); ++i) reads_[i].status = ReadStatus::NotConnected;
        next_ = reads_.size();
    }
    QTimer::singleShot(0, this, [this] { send_next(); });
}

void ModbusPoller::fail_all(ReadStatus status, const std::string& error) {
    connect_timer_.stop();
    for (RegisterRead& r : reads_) {
        r.status = status;
        r.error = error;
    }
    next_ = reads_.size();
    if (client_) client_->disconnectDevice();
    finish();
}

void ModbusPoller::finish() {
    if (!done_) return;
    Done done = std::move(done_);
    done_ = nullptr;
    done(std::move(reads_));
}

}  // namespace gatecraft::live
