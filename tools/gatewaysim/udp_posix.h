// The simulator's UDP adapter: a datagram socket bound to one address and
// port, as the gateway's Ethernet side listens on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gatecraft::sim {

struct UdpPeer {
    uint32_t address = 0;  // network byte order
    uint16_t port = 0;     // network byte order
};

class UdpEndpoint {
public:
    UdpEndpoint() = default;
    ~UdpEndpoint();
    UdpEndpoint(const UdpEndpoint&) = delete;
    UdpEndpoint& operator=(const UdpEndpoint&) = delete;

    // Binds to ip:port (dotted IPv4); false with a message when refused.
    bool bind(const std::string& ip, uint16_t port, std::string& error);
    // Waits up to timeout_ms for a datagram; true when one is waiting.
    bool wait_readable(int timeout_ms);
    // One datagram and who sent it (up to 65535 bytes).
    std::optional<std::vector<uint8_t>> receive(UdpPeer& from);
    void send_to(const UdpPeer& to, const std::vector<uint8_t>& data);

private:
    int fd_ = -1;
};

}  // namespace gatecraft::sim
