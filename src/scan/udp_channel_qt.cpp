// UDP datagram channel of the scan engine on Qt Network.
#include "scan/udp_channel_qt.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QVariant>

#include "scan/scan_engine.h"

namespace gatecraft::scan {

UdpDatagramChannel::UdpDatagramChannel() {
    thread_.setObjectName("scan-udp-listener");
    context_ = new QObject;
    context_->moveToThread(&thread_);
    thread_.start();
}

UdpDatagramChannel::~UdpDatagramChannel() {
    close();
    on_listener([this] {
        delete context_;  // and the socket with it
        context_ = nullptr;
        socket_ = nullptr;
    });
    thread_.quit();
    thread_.wait();
}

void UdpDatagramChannel::on_listener(const std::function<void()>& work) {
    if (QThread::currentThread() == &thread_) {
        work();
        return;
    }
    // Counted, so that a flood being read gives way to this call at once.
    callers_waiting_.fetch_add(1);
    QMetaObject::invokeMethod(context_, work, Qt::BlockingQueuedConnection);
    callers_waiting_.fetch_sub(1);
}

void UdpDatagramChannel::set_receiver(DatagramReceiver receiver) {
    std::lock_guard lock(receiver_mutex_);
    receiver_ = std::move(receiver);
}

bool UdpDatagramChannel::open(uint16_t local_port, std::string& error) {
    bool ok = false;
    on_listener([&] {
        const bool same_binding = socket_ && socket_->state() == QAbstractSocket::BoundState &&
                                  (local_port == 0 || bound_port_ == local_port);
        if (same_binding) {
            socket_->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                                     QVariant(static_cast<int>(receive_buffer_.load())));
            ok = true;
            return;
        }
        delete socket_;
        socket_ = new QUdpSocket(context_);
        // Shared, so that a converter simulated on this machine may hold the
        // same port on its own loopback address.
        if (!socket_->bind(QHostAddress::AnyIPv4, local_port,
                           QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
            error = socket_->errorString().toStdString();
            delete socket_;
            socket_ = nullptr;
            return;
        }
        socket_->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                                 QVariant(static_cast<int>(receive_buffer_.load())));
        QObject::connect(socket_, &QUdpSocket::readyRead, context_, [this] { read_pending(); });
        bound_port_ = local_port;
        ok = true;
    });
    open_.store(ok);
    return ok;
}

void UdpDatagramChannel::close() {
    open_.store(false);
    on_listener([this] {
        delete socket_;
        socket_ = nullptr;
    });
}

void UdpDatagramChannel::accept_only(const std::string& ip, uint16_t port) {
    std::lock_guard lock(peer_mutex_);
    peer_ip_ = ip;
    peer_port_ = port;
}

bool UdpDatagramChannel::from_peer(const QNetworkDatagram& datagram) const {
    std::lock_guard lock(peer_mutex_);
    if (peer_ip_.empty()) return true;
    if (peer_port_ != 0 && datagram.senderPort() != peer_port_) return false;
    // An IPv4 sender may show as its IPv6-mapped form.
    bool ok = false;
    const quint32 sender = datagram.senderAddress().toIPv4Address(&ok);
    return ok && QHostAddress(sender) == QHostAddress(QString::fromStdString(peer_ip_));
}

// Reads what waits, but gives way as soon as another thread waits for the
// listener (a send, a close): the rest is read on a later turn of the event
// loop, after that call.
void UdpDatagramChannel::read_pending() {
    while (socket_ && socket_->hasPendingDatagrams()) {
        if (callers_waiting_.load() > 0) {
            if (!read_queued_) {
                read_queued_ = true;
                QMetaObject::invokeMethod(
                    context_,
                    [this] {
                        read_queued_ = false;
                        read_pending();
                    },
                    Qt::QueuedConnection);
            }
            return;
        }
        const QNetworkDatagram datagram = socket_->receiveDatagram();
        if (!open_.load() || !from_peer(datagram)) continue;
        const QByteArray data = datagram.data();
        std::lock_guard lock(receiver_mutex_);
        if (receiver_)
            receiver_(std::span(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size())));
    }
}

bool UdpDatagramChannel::send(const std::string& ip, uint16_t port, std::span<const uint8_t> data) {
    if (!open_.load()) return false;
    const QHostAddress address(QString::fromStdString(ip));
    if (address.isNull()) return false;
    const QByteArray bytes(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    bool sent = false;
    on_listener([&] { sent = socket_ && socket_->writeDatagram(bytes, address, port) == bytes.size(); });
    return sent;
}

}  // namespace gatecraft::scan
