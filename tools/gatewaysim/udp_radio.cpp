// The simulated radio module behind the converter's wireless channel.
#include "udp_radio.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "pty_posix.h"
#include "scan/wired_frame.h"

namespace gatecraft::sim {

// skipped is reset first. An unreadable file reads as empty and yields no telegrams and no skips.
std::vector<std::vector<uint8_t>> read_telegram_file(const std::string& path, size_t& skipped) {
    std::vector<std::vector<uint8_t>> out;
    skipped = 0;
    std::ifstream in(path);
    std::string line;
    // -1 means no header column was found, so each whole line is taken as hex.
    int column = -1;  // the telegram_hex column of a tab-separated file
    bool first = true;
    while (std::getline(in, line)) {
        // The carriage return is stripped so that files with CRLF line ends parse.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells;
        std::stringstream ss(line);
        for (std::string c; std::getline(ss, c, '\t');) cells.push_back(c);
        if (first) {
            first = false;
            for (size_t i = 0; i < cells.size(); ++i)
                if (cells[i] == "telegram_hex") column = static_cast<int>(i);
            // Only the first line can be a header. One without telegram_hex is treated as data and
            // parsed or counted like any other line.
            if (column >= 0) continue;
        }
        // Blank, whitespace-only and # lines are neither parsed nor counted as skipped.
        if (cells.empty() || line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
        // A row with fewer cells than the header column gives empty hex, which is then counted as
        // skipped.
        const std::string hex = column >= 0 ? (static_cast<size_t>(column) < cells.size() ? cells[column] : "")
                                            : line;
        auto bytes = scan::parse_hex_bytes(hex);
        // The first byte must equal the number of bytes after it. For example, 0A followed by 10
        // bytes is kept; 0A followed by 11 is skipped.
        if (!bytes || bytes->empty() || bytes->size() != size_t{(*bytes)[0]} + 1) {
            ++skipped;
            continue;
        }
        out.push_back(std::move(*bytes));
    }
    return out;
}

bool UdpRadioService::start(const RadioOptions& options, std::vector<std::vector<uint8_t>> telegrams,
                            std::string& error) {
    options_ = options;
    // Any module name other than radiocrafts, including empty or misspelled, selects Telit.
    const auto module = options.module == "radiocrafts" ? scan::TRadioModule::rmRadioCrafts : scan::TRadioModule::rmTelit;
    // When bind fails, no module or thread is created.
    if (!endpoint_.bind(options.ip, options.port, error)) return false;
    module_ = std::make_unique<scan::SimRadioModule>(module, options.faults);
    telegrams_ = std::move(telegrams);
    thread_ = std::thread([this] { serve(); });
    return true;
}

void UdpRadioService::stop() {
    quit_ = true;
    if (thread_.joinable()) thread_.join();
}

// A burst of telegrams of meters never heard before (a plain water meter
// reading, the identification counting up): what a hostile or broken radio
// floods the capture with.
void UdpRadioService::send_flood(const UdpPeer& peer) {
    // Each call sends options_.flood telegrams, and serve calls it every 10 ms.
    // flood_identification_ is used only on the serve thread.
    for (int i = 0; i < options_.flood; ++i) {
        std::vector<uint8_t> telegram{0x14, 0x44, 0x2D, 0x2C, 0, 0, 0, 0, 0x01, 0x07, 0x7A, 0x01,
                                      0x00, 0x00, 0x00, 0x04, 0x13, 0x39, 0x30, 0x00, 0x00};
        const uint32_t id = flood_identification_++;
        // The counter goes into bytes 4 to 7, low byte first: 0x0102 gives 02 01 00 00.
        for (int b = 0; b < 4; ++b) telegram[4 + static_cast<size_t>(b)] = static_cast<uint8_t>(id >> (8 * b));
        // When forward returns nothing, nothing is sent and nothing is counted.
        if (const auto d = module_->forward(telegram, 0x40)) {
            endpoint_.send_to(peer, *d);
            ++forwarded_;
        }
    }
}

void UdpRadioService::serve() {
    using Clock = std::chrono::steady_clock;
    // At least 1 ms, so a zero or negative every_ms cannot give a zero period.
    const auto period = std::chrono::milliseconds(std::max(1, options_.every_ms));
    constexpr auto kFloodPeriod = std::chrono::milliseconds(10);
    auto next = Clock::now() + period;
    auto next_flood = Clock::now() + kFloodPeriod;
    size_t index = 0;
    UdpPeer peer;
    bool have_peer = false;
    while (!quit_ && !stop_requested()) {
        // The loop wakes at whichever comes first, the next telegram or the next flood tick.
        const auto due = options_.flood > 0 ? std::min(next, next_flood) : next;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
        // A due time already past polls without waiting. The 100 ms cap keeps quit and stop
        // signals noticed.
        if (endpoint_.wait_readable(static_cast<int>(std::clamp<long long>(wait, 0, 100)))) {
            UdpPeer from;
            if (const auto datagram = endpoint_.receive(from)) {
                peer = from;  // telegrams go to whoever configured the module last
                have_peer = true;
                for (const auto& reply : module_->feed(*datagram)) endpoint_.send_to(peer, reply);
            }
        }
        if (options_.flood > 0 && Clock::now() >= next_flood) {
            next_flood = Clock::now() + kFloodPeriod;
            if (have_peer) send_flood(peer);
        }
        // With no telegrams, the loop only answers commands and floods.
        if (telegrams_.empty() || Clock::now() < next) continue;
        // Adding the period to next, rather than to now, keeps the pace from drifting. Example:
        // with a 1000 ms period and a 5 s stall, next restarts one period from now instead of
        // sending five telegrams back to back.
        next += period;
        // Far behind (the machine was busy): resume the pace rather than burst.
        if (Clock::now() - next > std::chrono::seconds(1)) next = Clock::now() + period;
        // index is already incremented, so the signal byte cycles 41 through 47, then 40.
        const auto& telegram = telegrams_[index++ % telegrams_.size()];
        // A signal byte that moves a little, like a real radio's.
        const auto rssi = static_cast<uint8_t>(0x40 + index % 8);
        // index and next advance even before any peer is known, so the file position keeps moving
        // before a capture connects.
        if (!have_peer) continue;
        if (const auto d = module_->forward(telegram, rssi)) {
            endpoint_.send_to(peer, *d);
            ++forwarded_;
        }
    }
}

}  // namespace gatecraft::sim
