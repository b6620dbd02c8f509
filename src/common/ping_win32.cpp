// ICMP echo on Windows: see ping.h. The platform's echo API needs no
// privilege; it answers within the request's time-out, so the outcome is
// known when send_echo returns.
#ifdef _WIN32

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>

#include <cstring>
#include <vector>

#include "common/ping.h"

#ifdef _MSC_VER
#pragma comment(lib, "iphlpapi.lib")  // MinGW builds link it through CMake
#endif

namespace gatecraft {
namespace {

constexpr DWORD kEchoTimeoutMs = 400;

class WindowsPing : public PingAdapter {
public:
    WindowsPing() : handle_(IcmpCreateFile()) {}
    ~WindowsPing() override {
        if (handle_ != INVALID_HANDLE_VALUE) IcmpCloseHandle(handle_);
    }

    bool send_echo(const Ipv4Address& address, std::string_view payload, std::string& error) override {
        if (handle_ == INVALID_HANDLE_VALUE) {
            error = "the system's ICMP echo is not available";
            return false;
        }
        IPAddr target;
        std::memcpy(&target, address.data(), 4);
        std::vector<char> request(payload.begin(), payload.end());
        std::vector<char> reply(sizeof(ICMP_ECHO_REPLY) + request.size() + 8);
        const DWORD replies = IcmpSendEcho(handle_, target, request.data(), static_cast<WORD>(request.size()),
                                           nullptr, reply.data(), static_cast<DWORD>(reply.size()), kEchoTimeoutMs);
        const auto* echo = reinterpret_cast<const ICMP_ECHO_REPLY*>(reply.data());
        if (replies == 0 || echo->Status != IP_SUCCESS) outcome_ = EchoOutcome::ReplyNoData;
        else outcome_ = echo->DataSize > 0 ? EchoOutcome::ReplyWithData : EchoOutcome::ReplyNoData;
        return true;
    }

    EchoOutcome poll() override { return outcome_; }
    void cancel() override { outcome_ = EchoOutcome::Pending; }

private:
    HANDLE handle_;
    EchoOutcome outcome_ = EchoOutcome::Pending;
};

}  // namespace

std::unique_ptr<PingAdapter> make_system_ping() { return std::make_unique<WindowsPing>(); }

}  // namespace gatecraft

#endif  // _WIN32
