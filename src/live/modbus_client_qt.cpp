// The Modbus client of the live values: see modbus_client_qt.h.
#include "live/modbus_client_qt.h"

#include <QEventLoop>
#include <QSerialPort>
#include <QTcpSocket>

#include <algorithm>

namespace gatecraft::live {
namespace {

using Clock = ModbusPollEngine::Clock;
using std::chrono::milliseconds;

int ms_until(Clock::time_point when) {
    const auto left = std::chrono::duration_cast<milliseconds>(when - Clock::now()).count();
    // Milliseconds left until the deadline, clamped to 0 through one hour. A deadline already past
    // fires at once, and a far deadline such as time_point::max still fits in the int that QTimer
    // takes.
    return static_cast<int>(std::clamp<long long>(left, 0, 3600 * 1000));
}

QSerialPort::Parity parity_of(char p) {
    // 'E' and 'O' select even and odd parity; any other character, 'N' included, gives no parity.
    return p == 'E' ? QSerialPort::EvenParity : p == 'O' ? QSerialPort::OddParity : QSerialPort::NoParity;
}

}  // namespace

ModbusPoller::ModbusPoller(ModbusTarget target, QObject* parent) : QObject(parent), target_(std::move(target)) {
    // Single-shot: open_device and drive re-arm it for the next deadline each time.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { on_timer(); });
}

ModbusPoller::~ModbusPoller() { drop_device(); }

bool ModbusPoller::poll(const std::vector<LiveRegister>& map, Done done) {
    // done_ holds the callback while a poll runs, so a non-empty done_ means busy.
    if (done_) return false;
    done_ = std::move(done);
    PollSettings s;
    s.framing = target_.tcp ? ModbusFraming::Tcp : ModbusFraming::Rtu;
    s.unit_id = target_.server_id;
    s.function = target_.function;
    s.reply_timeout = milliseconds(target_.timeout_ms);
    s.poll_limit = milliseconds(target_.poll_limit_ms);
    const Clock::time_point now = Clock::now();
    // The carried transaction number lets TCP ids continue from the previous poll, so the engine
    // can tell a late answer from a fresh one.
    engine_.emplace(s, read_ranges(map), transaction_, now);
    if (engine_->done()) {
        // An empty map leaves the engine done at once. drive is deferred so that done runs after
        // poll has returned, not inside it.
        QTimer::singleShot(0, this, [this] { drive(); });
    } else if (device_ && connected_) {
        // The connection from an earlier poll is reused, and the first request goes out
        // immediately.
        engine_->start(now);
        QTimer::singleShot(0, this, [this] { drive(); });
    } else {
        // The connect deadline is the earlier of the connect time-out and the poll's end. on_timer
        // compares against it while connected_ is false.
        connect_deadline_ = std::min(engine_->poll_end(), now + milliseconds(target_.connect_timeout_ms));
        open_device();
    }
    return true;
}

void ModbusPoller::open_device() {
    // Dropping any earlier device first disconnects its signals, so nothing from the old line
    // reaches this poll.
    drop_device();
    connected_ = false;
    if (target_.tcp) {
        auto* socket = new QTcpSocket(this);
        device_ = socket;
        connect(socket, &QTcpSocket::connected, this, [this] { on_connected(); });
        connect(socket, &QTcpSocket::readyRead, this, [this] { on_bytes(); });
        connect(socket, &QTcpSocket::errorOccurred, this,
                [this, socket](QAbstractSocket::SocketError) { on_lost(socket->errorString().toStdString()); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { on_lost("the gateway closed the connection"); });
        socket->connectToHost(QString::fromStdString(target_.host), static_cast<quint16>(target_.port));
        // If connected never comes, the timer fires at the connect deadline and on_timer ends the
        // poll as not connected.
        timer_.start(ms_until(connect_deadline_));
        return;
    }
    // A serial port has no connection phase: open succeeds or fails at once. Both outcomes are
    // delivered through the event loop so that poll returns first.
    auto* port = new QSerialPort(this);
    device_ = port;
    port->setPortName(QString::fromStdString(target_.serial_port));
    port->setBaudRate(target_.baud);
    port->setParity(parity_of(target_.parity));
    port->setDataBits(QSerialPort::Data8);
    port->setStopBits(target_.stop_bits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    connect(port, &QSerialPort::readyRead, this, [this] { on_bytes(); });
    if (!port->open(QIODevice::ReadWrite)) {
        const std::string why = port->errorString().toStdString();
        QTimer::singleShot(0, this, [this, why] { on_lost(why); });
        return;
    }
    QTimer::singleShot(0, this, [this] { on_connected(); });
}

void ModbusPoller::on_connected() {
    connected_ = true;
    // The connection can come up after the poll already ended. connected_ is still set so the next
    // poll reuses it.
    if (!engine_ || engine_->done()) return;
    engine_->start(Clock::now());
    drive();
}

void ModbusPoller::on_bytes() {
    if (!device_) return;
    // Bytes are always drained from the device, even between polls, so they cannot sit buffered
    // and mix into a later answer.
    const QByteArray bytes = device_->readAll();
    if (!engine_ || !done_) return;  // between polls: a late answer, dropped
    engine_->on_bytes(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()),
                      Clock::now());
    drive();
}

void ModbusPoller::on_lost(const std::string& why) {
    connected_ = false;
    if (!engine_ || !done_ || engine_->done()) return;
    engine_->on_connection_lost(why);
    drive();
}

void ModbusPoller::on_timer() {
    if (!engine_ || !done_) return;
    // Before the connection is up, reaching the connect deadline fails every range. Afterwards,
    // step checks the reply time-out and the poll limit.
    if (!connected_ && Clock::now() >= connect_deadline_) {
        engine_->on_connection_lost("the gateway did not accept the connection");
    } else {
        engine_->step(Clock::now());
    }
    drive();
}

// Sends what the engine asks, waits for its next deadline, or hands the poll over.
void ModbusPoller::drive() {
    if (!engine_ || !done_) return;
    // take_outgoing empties the engine's queue, so each request is written once.
    const std::vector<uint8_t> out = engine_->take_outgoing();
    if (!out.empty() && device_) device_->write(reinterpret_cast<const char*>(out.data()), static_cast<qint64>(out.size()));
    if (!engine_->done()) {
        timer_.start(ms_until(engine_->next_deadline()));
        return;
    }
    timer_.stop();
    // The engine's next transaction number is kept for the next poll.
    transaction_ = engine_->next_transaction();
    // Answers still owed would arrive out of step with the next poll's requests.
    if (engine_->connection_spoilt()) drop_device();
    std::vector<RegisterRead> reads = engine_->reads();
    engine_.reset();
    // done_ is moved out and explicitly cleared before the call, so busy() is false inside the
    // callback and the callback may start the next poll.
    Done done = std::move(done_);
    done_ = nullptr;
    done(std::move(reads));
}

void ModbusPoller::drop_device() {
    connected_ = false;
    if (!device_) return;
    QIODevice* device = device_;
    device_ = nullptr;
    // Signals are cut before abort or close, so an error or disconnect raised while tearing down
    // never reaches on_lost. deleteLater defers the deletion because this may run inside one of
    // the device's own signal handlers.
    device->disconnect(this);
    if (auto* socket = qobject_cast<QTcpSocket*>(device)) socket->abort();
    else device->close();
    device->deleteLater();
}

LivePoll poll_once(ModbusPoller& poller, const LiveProject& project) {
    LivePoll result;
    result.time = std::chrono::system_clock::now();
    QEventLoop loop;
    bool finished = false;
    const bool started = poller.poll(project.map, [&](std::vector<RegisterRead> reads) {
        result.reads = std::move(reads);
        finished = true;
        loop.quit();
    });
    // finished covers a done that ran before exec. A quit sent before exec would be lost and leave
    // exec waiting.
    if (started && !finished) loop.exec();
    // A refused poll leaves reads empty, and interpret_all still yields one value per map row.
    result.values = interpret_all(project.map, result.reads, project.settings);
    return result;
}

LivePoll poll_once(const LiveProject& project, const ModbusTarget& target) {
    // The temporary poller owns its connection and drops it when destroyed on return.
    ModbusPoller poller(target);
    return poll_once(poller, project);
}

}  // namespace gatecraft::live
