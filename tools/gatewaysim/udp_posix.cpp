// UDP endpoint of the simulated gateway on POSIX sockets.
#include "udp_posix.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gatecraft::sim {

// fd_ is -1 when bind never got a socket or failed.
UdpEndpoint::~UdpEndpoint() {
    if (fd_ >= 0) ::close(fd_);
}

// Only dotted IPv4 text is accepted; a name such as localhost is refused.
bool UdpEndpoint::bind(const std::string& ip, uint16_t port, std::string& error) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // The address is checked before a socket exists, so refusing it leaves no descriptor open.
    if (::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1) {
        error = "\"" + ip + "\" is not an IPv4 address";
        return false;
    }
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd_ < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // The configurator on the same machine binds the wireless channel's port
    // on every address: both sockets must allow sharing it.
    const int share = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &share, sizeof share);
    // On failure the descriptor is closed and fd_ reset to -1, so the destructor does not close it
    // a second time.
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        error = "cannot bind " + ip + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

// Works as PseudoTerminal::wait_readable does, with the same false cases.
bool UdpEndpoint::wait_readable(int timeout_ms) {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, timeout_ms) > 0 && (p.revents & POLLIN);
}

// The 65535-byte buffer holds any IPv4 UDP payload whole. On a receive error the peer is left
// unchanged.
std::optional<std::vector<uint8_t>> UdpEndpoint::receive(UdpPeer& from) {
    std::vector<uint8_t> buffer(65535);
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&addr), &len);
    if (n < 0) return std::nullopt;
    buffer.resize(static_cast<size_t>(n));
    // Address and port stay in network byte order, so send_to can copy them back without
    // conversion.
    from.address = addr.sin_addr.s_addr;
    from.port = addr.sin_port;
    return buffer;
}

// No result is returned, so callers learn nothing of a send that fails.
void UdpEndpoint::send_to(const UdpPeer& to, const std::vector<uint8_t>& data) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = to.address;
    addr.sin_port = to.port;
    ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
}

}  // namespace gatecraft::sim
