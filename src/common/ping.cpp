// The address reading of the ping: see ping.h.
#include "common/ping.h"

namespace gatecraft {

std::optional<Ipv4Address> parse_ipv4(std::string_view text) {
    Ipv4Address address{};
    for (size_t i = 0; i < address.size(); ++i) {
        if (i > 0) {
            if (text.empty() || text.front() != '.') return std::nullopt;
            text.remove_prefix(1);
        }
        int value = 0;
        size_t digits = 0;
        // At most three digits per group, so "1234.0.0.0" reads 123 and then fails on the missing
        // dot; leading zeros pass, "010" being 10.
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < 3) {
            value = value * 10 + (text[digits] - '0');
            ++digits;
        }
        if (digits == 0 || value > 255) return std::nullopt;
        address[i] = static_cast<uint8_t>(value);
        text.remove_prefix(digits);
    }
    // Anything after the fourth group, such as ":80", rejects the whole text.
    if (!text.empty()) return std::nullopt;
    return address;
}

}  // namespace gatecraft
