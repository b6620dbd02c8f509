// The scan engine's datagram channel on a real UDP socket. The socket lives
// on a listener thread of its own (a QThread with its event loop), which
// hands every datagram received to the engine; sends from the worker thread
// are carried over to that thread, so the socket is only ever touched there.
// The process needs its QCoreApplication (or QApplication) for the thread's
// event loop.
#pragma once

#include <QObject>
#include <QThread>

#include <atomic>
#include <string>
#include <mutex>

#include "scan/scan_engine.h"
#include "scan/scan_transport.h"

class QNetworkDatagram;
class QUdpSocket;

namespace gatecraft::scan {

class UdpDatagramChannel : public DatagramChannel {
public:
    UdpDatagramChannel();
    ~UdpDatagramChannel() override;
    UdpDatagramChannel(const UdpDatagramChannel&) = delete;
    UdpDatagramChannel& operator=(const UdpDatagramChannel&) = delete;

    void set_receiver(DatagramReceiver receiver) override;
    bool open(uint16_t local_port, std::string& error) override;
    void close() override;
    bool is_open() const override { return open_.load(); }
    bool send(const std::string& ip, uint16_t port, std::span<const uint8_t> data) override;
    void set_receive_buffer(size_t bytes) override { receive_buffer_.store(bytes); }
    void accept_only(const std::string& ip, uint16_t port) override;

private:
    // Runs `work` on the listener thread and waits for it.
    void on_listener(const std::function<void()>& work);
    void read_pending();
    bool from_peer(const QNetworkDatagram& datagram) const;

    QThread thread_;
    QObject* context_ = nullptr;  // lives on thread_
    QUdpSocket* socket_ = nullptr;  // created, used and deleted on thread_ only
    uint16_t bound_port_ = 0;     // asked for; 0 any
    bool read_queued_ = false;    // listener thread only: a later read is queued
    std::atomic<int> callers_waiting_{0};  // threads waiting in on_listener
    std::atomic<bool> open_{false};
    std::atomic<size_t> receive_buffer_{kSocketReceiveBuffer};
    std::mutex receiver_mutex_;
    DatagramReceiver receiver_;
    mutable std::mutex peer_mutex_;
    std::string peer_ip_;     // empty: every sender
    uint16_t peer_port_ = 0;  // 0: every port of the peer
};

}  // namespace gatecraft::scan
