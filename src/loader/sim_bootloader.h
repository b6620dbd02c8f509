// A model 7410 bootloader in software: the memory regions, the protection
// word and the answers to the write and read commands. gateway-sim serves it
// on a pseudo-terminal; tests and benchmarks talk to it in-process. It honours
// only what the loader relies on, plus fault injection for tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "loader/boot_protocol.h"

namespace gatecraft::loader {

struct SimBootloaderOptions {
    int32_t protection_word = 0;
    int nak_every = 0;      // every Nth write command is refused (0: never)
    int corrupt_every = 0;  // every Nth region read returns one wrong byte with a matching checksum
    int silent_after = -1;  // after N commands nothing is answered any more (-1: never)
};

class SimBootloader {
public:
    explicit SimBootloader(SimBootloaderOptions options = {});

    // Takes bytes from the line; returns what the device answers to every
    // command completed by them (empty while a command is incomplete).
    std::string feed(std::string_view bytes);

    // Both regions, region 0 first, as --dump writes them.
    std::vector<uint8_t> dump() const;

    const std::vector<uint8_t>& region(int index) const { return regions_[index]; }
    int commands() const { return commands_; }

    // The acknowledgements the device sends; "O.K." at index 3.
    static std::string ack_reply(bool positive);

private:
    std::string answer(std::string_view command);
    std::string answer_write(const BootCommand& command);
    std::string answer_read(uint32_t address, int length);
    uint8_t* memory_at(uint32_t address, int length);

    SimBootloaderOptions options_;
    std::vector<uint8_t> regions_[2];
    std::string pending_;
    int commands_ = 0;
    int writes_ = 0;
    int region_reads_ = 0;
};

}  // namespace gatecraft::loader
