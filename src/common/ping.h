// ICMP echo ("ping") behind a small interface: the Ethernet update checks that
// the gateway answers before it hands the job to the network loader. One
// request at a time; the caller polls for its outcome and gives up on its own
// deadline, so nothing here blocks a window.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace gatecraft {

using Ipv4Address = std::array<uint8_t, 4>;

// A dotted IPv4 address of four decimal numbers 0..255 (no name lookup, so a
// typing mistake never becomes a DNS query); nothing for anything else.
std::optional<Ipv4Address> parse_ipv4(std::string_view text);

enum class EchoOutcome {
    Pending,        // no reply yet
    ReplyWithData,  // a reply whose data came back
    ReplyNoData,    // a reply without data
    Failed,         // the request could not be sent or the reply not read
};

class PingAdapter {
public:
    virtual ~PingAdapter() = default;
    // Sends one echo request carrying `payload`; any earlier request is forgotten.
    // False (and `error` set) when it cannot be sent at all.
    virtual bool send_echo(const Ipv4Address& address, std::string_view payload, std::string& error) = 0;
    // What became of the last request so far.
    virtual EchoOutcome poll() = 0;
    // Gives up the last request (its deadline passed).
    virtual void cancel() = 0;
};

// The system's echo: an ICMP "ping socket" where the system allows it, a raw
// socket when privileged, else the system's own ping program; on Windows the
// platform's echo API.
std::unique_ptr<PingAdapter> make_system_ping();

}  // namespace gatecraft

namespace gatecraft {

// The fallback alone: one run of `program` (a ping program taking -n -c 1 -W 1
// -s SIZE HOST) per request, exit code 0 meaning a reply. POSIX only.
std::unique_ptr<PingAdapter> make_program_ping(const std::string& program);

}  // namespace gatecraft
