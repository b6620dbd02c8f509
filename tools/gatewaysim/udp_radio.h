// The converter's wireless configuration channel on a chosen UDP port: the
// radio module (Telit or RadioCrafts) answering the capture's commands, and
// telegrams from a file forwarded at a fixed pace while the module receives.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "scan/sim_radio_module.h"
#include "udp_posix.h"

namespace gatecraft::sim {

struct RadioOptions {
    std::string module;              // "telit" or "radiocrafts"; empty: no radio
    // The capture binds the channel's port number on every local address, so
    // on one machine the converter takes a loopback address of its own.
    std::string ip = "127.0.0.2";
    uint16_t port = 0;
    std::string telegrams_file;      // telegrams.tsv format, or one hex telegram per line
    int every_ms = 1000;
    int flood = 0;                   // telegrams of made-up meters every 10 ms, each a new identification
    scan::SimRadioFaults faults;
};

// Telegrams (L field first) of a file: the telegram_hex column of a
// tab-separated file with a header, or one hex telegram per line. Lines that
// are not telegrams (bad hex, L field not matching) are skipped and counted.
std::vector<std::vector<uint8_t>> read_telegram_file(const std::string& path, size_t& skipped);

class UdpRadioService {
public:
    bool start(const RadioOptions& options, std::vector<std::vector<uint8_t>> telegrams, std::string& error);
    void stop();
    ~UdpRadioService() { stop(); }
    uint64_t forwarded() const { return forwarded_.load(); }

private:
    void serve();
    void send_flood(const UdpPeer& peer);

    RadioOptions options_;
    std::unique_ptr<scan::SimRadioModule> module_;
    std::vector<std::vector<uint8_t>> telegrams_;
    UdpEndpoint endpoint_;
    std::thread thread_;
    std::atomic<bool> quit_{false};
    std::atomic<uint64_t> forwarded_{0};
    uint32_t flood_identification_ = 0;
};

}  // namespace gatecraft::sim
