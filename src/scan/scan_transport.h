// What the scan engine needs from the platform, as interfaces: a millisecond
// tick counter, a sleep and a datagram channel to the converter. The program
// hands in the real ones (steady clock, thread sleep, UDP socket with its own
// listener thread); tests hand in virtual time and a scripted converter, so
// a whole scan runs deterministically and without sleeping.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>

namespace gatecraft::scan {

// The millisecond tick counter. It wraps at 32 bits like the system's tick
// count; the engine's time-out test copes with the wrap.
class TickClock {
public:
    virtual ~TickClock() = default;
    virtual uint32_t tick_ms() = 0;
};

// Raised by the listener thread when an answer arrives, so that a worker
// waiting for it (the quick scan) wakes at once instead of at its deadline.
class AnswerSignal {
public:
    void notify();
    // Waits up to `ms` for a notify() since the last wait; true when one came.
    bool wait_for(uint32_t ms);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool raised_ = false;
};

// The worker's sleep between turns and before a request.
class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void sleep_ms(uint32_t ms) = 0;
    // Sleeps up to `ms`, ending early when `answer` is raised. A sleeper of
    // virtual time ends it when its next datagram is due; this default
    // sleeps the whole time.
    virtual void sleep_ms_or_answer(uint32_t ms, AnswerSignal& answer) { sleep_ms(ms); }
};

// One datagram received, as the listener thread hands it over.
using DatagramReceiver = std::function<void(std::span<const uint8_t> datagram)>;

// The datagram socket to the converter. Received datagrams are delivered to
// the receiver from the channel's own listener thread (in tests possibly from
// inside send()); the receiver must not call back into the channel.
class DatagramChannel {
public:
    virtual ~DatagramChannel() = default;
    // Set before open(); every datagram received while open goes there.
    virtual void set_receiver(DatagramReceiver receiver) = 0;
    // Activates the socket, bound to `local_port` (0: any free port). Opening
    // an open channel on the same port keeps it; on another port rebinds it.
    // False, with `error` filled, when the socket cannot be bound.
    virtual bool open(uint16_t local_port, std::string& error) = 0;
    // Datagrams are taken only from this peer (dotted IPv4 address; port 0:
    // any port of it), so that nobody else on the network can answer for the
    // converter. Before the first call every datagram is taken.
    virtual void accept_only(const std::string& ip, uint16_t port) { (void)ip, (void)port; }
    // The socket's receive buffer from the next open on.
    virtual void set_receive_buffer(size_t bytes) { (void)bytes; }
    // Deactivates the socket; nothing is delivered afterwards.
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    // Sends one datagram to ip:port (dotted IPv4); false when it could not
    // be handed to the network.
    virtual bool send(const std::string& ip, uint16_t port, std::span<const uint8_t> data) = 0;
};

// The real clock and sleep, from the standard library.
class SteadyTickClock : public TickClock {
public:
    uint32_t tick_ms() override;
};

class ThreadSleeper : public Sleeper {
public:
    void sleep_ms(uint32_t ms) override;
    void sleep_ms_or_answer(uint32_t ms, AnswerSignal& answer) override { answer.wait_for(ms); }
};

}  // namespace gatecraft::scan
