// ICMP echo on POSIX systems: see ping.h. Without root an unprivileged "ping
// socket" (Linux, when net.ipv4.ping_group_range admits the user; macOS)
// sends the echo; with root a raw socket; otherwise the system's ping program
// runs once per request.
#ifndef _WIN32

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/ping.h"

// Handed to posix_spawnp, so the ping program runs with this process's environment, PATH included.
extern char** environ;

namespace gatecraft {
namespace {

constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kEchoReply = 0;
constexpr size_t kIcmpHeader = 8;

// Ones' complement sum of big-endian 16-bit words, an odd last byte padded with zero, carries
// folded back. For example, 08 00 00 00 00 01 00 01 sums to 0x0802 and gives 0xF7FD.
uint16_t internet_checksum(const std::vector<uint8_t>& bytes) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    if (bytes.size() % 2) sum += static_cast<uint32_t>(bytes.back() << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

class SocketPing : public PingAdapter {
public:
    // The identifier is the low 16 bits of the process id; only raw replies are checked against
    // it.
    SocketPing(int fd, bool raw) : fd_(fd), raw_(raw), id_(static_cast<uint16_t>(getpid())) {}
    ~SocketPing() override { close(fd_); }

    bool send_echo(const Ipv4Address& address, std::string_view payload, std::string& error) override {
        // A fresh sequence number per request, wrapping at 65535, so a late reply to an earlier
        // request no longer matches.
        ++sequence_;
        outcome_ = EchoOutcome::Pending;
        // Kept in network byte order, the same order recvfrom reports the sender in, so take can
        // compare the two directly.
        std::memcpy(&target_, address.data(), 4);
        // type, code, checksum, identifier, sequence number, then the data
        std::vector<uint8_t> packet{kEchoRequest, 0, 0, 0, static_cast<uint8_t>(id_ >> 8),
                                    static_cast<uint8_t>(id_), static_cast<uint8_t>(sequence_ >> 8),
                                    static_cast<uint8_t>(sequence_)};
        packet.insert(packet.end(), payload.begin(), payload.end());
        // The sum is taken while bytes 2 and 3 are still zero, then stored there high byte first.
        const uint16_t sum = internet_checksum(packet);
        packet[2] = static_cast<uint8_t>(sum >> 8);
        packet[3] = static_cast<uint8_t>(sum);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = target_;
        // On failure the outcome stays Pending, and the caller learns of it through the false
        // return.
        if (sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
            error = std::string("cannot send the echo request: ") + std::strerror(errno);
            return false;
        }
        return true;
    }

    // Drains every queued datagram without blocking and stops at the first would-block; once an
    // outcome other than Pending is set, later calls just return it. EINTR also ends the round as
    // Pending, so the next poll tries again.
    EchoOutcome poll() override {
        uint8_t buffer[1500];
        while (outcome_ == EchoOutcome::Pending) {
            sockaddr_in from{};
            socklen_t from_size = sizeof from;
            const ssize_t n = recvfrom(fd_, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                                       &from_size);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
                outcome_ = EchoOutcome::Failed;
                break;
            }
            take(buffer, static_cast<size_t>(n), from.sin_addr.s_addr);
        }
        return outcome_;
    }

    // Bumping the sequence makes a reply that is still on its way for the abandoned request fail
    // the match in take.
    void cancel() override { outcome_ = EchoOutcome::Pending; ++sequence_; }

private:
    // A reply to our last request, from its target; anything else (our own
    // request seen on loopback, other programs' replies) is passed over.
    void take(const uint8_t* data, size_t size, uint32_t source) {
        // A raw socket delivers the IP header too; its length is the low nibble times four, so a
        // first byte 0x45 skips 20 bytes.
        if (raw_) {
            if (size < 20) return;
            const size_t ip_header = static_cast<size_t>(data[0] & 0x0F) * 4;
            if (size < ip_header) return;
            data += ip_header;
            size -= ip_header;
        }
        // Only an echo reply from the address last sent to counts.
        if (size < kIcmpHeader || data[0] != kEchoReply || source != target_) return;
        const uint16_t id = static_cast<uint16_t>(data[4] << 8 | data[5]);
        const uint16_t sequence = static_cast<uint16_t>(data[6] << 8 | data[7]);
        if (sequence != sequence_ || (raw_ && id != id_)) return;  // a ping socket's id is the kernel's
        // Bytes beyond the 8-byte ICMP header mean the payload came back.
        outcome_ = size > kIcmpHeader ? EchoOutcome::ReplyWithData : EchoOutcome::ReplyNoData;
    }

    // Owned by this object and closed by its destructor.
    int fd_;
    bool raw_;
    uint16_t id_;
    uint16_t sequence_ = 0;
    uint32_t target_ = 0;
    EchoOutcome outcome_ = EchoOutcome::Pending;
};

// One run of the system's ping program per request: exit code 0 means a reply.
class ProgramPing : public PingAdapter {
public:
    explicit ProgramPing(std::string program) : program_(std::move(program)) {}
    // Killing the running child here leaves no zombie behind.
    ~ProgramPing() override { cancel(); }

    bool send_echo(const Ipv4Address& address, std::string_view payload, std::string& error) override {
        // Only one child runs at a time, so any earlier run is killed and reaped first.
        cancel();
        char host[16];
        std::snprintf(host, sizeof host, "%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
        const std::string size = std::to_string(payload.size());
        // Only the payload's length reaches the program through -s; its bytes are not sent.
        std::vector<std::string> args{program_, "-n", "-c", "1", "-W", "1", "-s", size, host};
        std::vector<char*> argv;
        // The pointers point into args, which lives until the spawn has returned.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The program's output goes to /dev/null, so it never mixes into this process's console.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // posix_spawnp looks the program up on PATH and returns an error number instead of setting
        // errno.
        const int rc = posix_spawnp(&pid_, program_.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            // A pid of -1 means no child, and poll then returns the stored outcome.
            pid_ = -1;
            error = "no ICMP socket is allowed and the ping program cannot be run: " + std::string(std::strerror(rc));
            return false;
        }
        outcome_ = EchoOutcome::Pending;
        return true;
    }

    EchoOutcome poll() override {
        if (pid_ < 0) return outcome_;
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        // With WNOHANG a result of 0 means the child is still running.
        if (done == 0) return EchoOutcome::Pending;
        pid_ = -1;
        // Exit 0 gives a reply with data and exit 1 no reply. Any other code, for example 2, a
        // death by signal or a waitpid error is Failed.
        if (done < 0 || !WIFEXITED(status)) outcome_ = EchoOutcome::Failed;
        else if (WEXITSTATUS(status) == 0) outcome_ = EchoOutcome::ReplyWithData;
        else if (WEXITSTATUS(status) == 1) outcome_ = EchoOutcome::ReplyNoData;  // no reply
        else outcome_ = EchoOutcome::Failed;
        return outcome_;
    }

    void cancel() override {
        if (pid_ < 0) return;
        // Kill, then a blocking waitpid on that child alone, so it is reaped at once.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    std::string program_;
    pid_t pid_ = -1;
    EchoOutcome outcome_ = EchoOutcome::Pending;
};

}  // namespace

std::unique_ptr<PingAdapter> make_program_ping(const std::string& program) {
    return std::make_unique<ProgramPing>(program);
}

std::unique_ptr<PingAdapter> make_system_ping() {
    // First an unprivileged ping socket, then a raw socket, which needs root or CAP_NET_RAW, then
    // the program. SOCK_CLOEXEC keeps both sockets out of any spawned child.
    const int ping_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (ping_socket >= 0) return std::make_unique<SocketPing>(ping_socket, false);
    const int raw_socket = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (raw_socket >= 0) return std::make_unique<SocketPing>(raw_socket, true);
    return make_program_ping("ping");
}

}  // namespace gatecraft

#endif  // !_WIN32
