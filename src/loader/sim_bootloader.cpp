// The simulated bootloader's command handling.
#include "loader/sim_bootloader.h"

#include <algorithm>
#include <optional>

#include "common/gateway_interface.h"
#include "loader/boot_protocol.h"

namespace gatecraft::loader {

namespace gw = gatecraft::gateway;

namespace {

// The start and end addresses are both inclusive: region 0 holds the firmware, region 1 the
// configuration.
constexpr uint32_t kRegionStart[2] = {gw::kFirmwareRegionStart, gw::kConfigurationRegionStart};
constexpr uint32_t kRegionEnd[2] = {gw::kFirmwareRegionEnd, gw::kConfigurationRegionEnd};
constexpr uint8_t kErasedByte = 0xFF;

}  // namespace

SimBootloader::SimBootloader(SimBootloaderOptions options) : options_(options) {
    // The end address is inclusive, hence the + 1. Every byte starts as 0xFF, the value an
    // unwritten address reads back as.
    for (int r = 0; r < 2; ++r) regions_[r].assign(kRegionEnd[r] - kRegionStart[r] + 1, kErasedByte);
}

// The two-character write code and a space put "O.K." or "ERR." at index 3, where ack_positive
// looks.
std::string SimBootloader::ack_reply(bool positive) {
    return std::string(gw::kBootCmdWrite) + ' ' + (positive ? std::string(gw::kBootAck) : std::string("ERR.")) +
           gw::kBootFrameEnd;
}

// Bytes are gathered until a frame end, which is not stored. Each completed frame counts as a
// command, even one left unanswered.
std::string SimBootloader::feed(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        if (c != gw::kBootFrameEnd) {
            // A line that never ends is noise: keep the buffer bounded.
            if (pending_.size() < 4096) pending_.push_back(c);
            continue;
        }
        std::string command;
        // The swap hands over the command and leaves pending_ empty for the next frame.
        command.swap(pending_);
        ++commands_;
        // With silent_after 2, the first two commands are answered and the third and every later
        // one are taken in but get no reply.
        if (options_.silent_after >= 0 && commands_ > options_.silent_after) continue;
        out += answer(command);
    }
    return out;
}

std::vector<uint8_t> SimBootloader::dump() const {
    std::vector<uint8_t> all = regions_[0];
    all.insert(all.end(), regions_[1].begin(), regions_[1].end());
    return all;
}

// The whole range, address to address + length - 1, must fit inside one region. A block that runs
// past a region's end, or across both regions, gets nullptr.
uint8_t* SimBootloader::memory_at(uint32_t address, int length) {
    for (int r = 0; r < 2; ++r) {
        if (address >= kRegionStart[r] && address + static_cast<uint32_t>(length) - 1 <= kRegionEnd[r])
            return regions_[r].data() + (address - kRegionStart[r]);
    }
    return nullptr;
}

// A bad frame, a wrong memory type, a length of 0 or a length over one block gets a negative
// acknowledgement, even for a read, instead of a data reply.
std::string SimBootloader::answer(std::string_view frame) {
    const std::optional<BootCommand> command = parse_command(frame);
    if (!command || command->memory_type != gw::kBootMemoryType || command->length == 0 ||
        command->length > gw::kBootBlockSize)
        return ack_reply(false);
    if (command->code == gw::kBootCmdWrite) return answer_write(*command);
    if (command->code == gw::kBootCmdRead) return answer_read(command->address, command->length);
    return ack_reply(false);
}

std::string SimBootloader::answer_write(const BootCommand& command) {
    // The count rises before any check, so nak_every counts every write command, including those
    // with a bad checksum. With nak_every 3, the third and sixth writes are refused.
    ++writes_;
    if (!command.checksum_ok) return ack_reply(false);
    if (options_.nak_every > 0 && writes_ % options_.nak_every == 0) return ack_reply(false);
    uint8_t* target = memory_at(command.address, command.length);
    if (!target) return ack_reply(false);
    // parse_command has already made the data exactly `length` bytes long, the size memory_at
    // checked.
    std::copy(command.data.begin(), command.data.end(), target);
    return ack_reply(true);
}

std::string SimBootloader::answer_read(uint32_t address, int length) {
    // An address outside both regions reads back as erased bytes.
    std::vector<uint8_t> data(static_cast<size_t>(length), kErasedByte);
    if (address == gw::kProtectionWordAddress) {
        const auto word = static_cast<uint32_t>(options_.protection_word);
        // The protection word goes out high byte first in the first four bytes: 0x12345678 gives
        // 12 34 56 78.
        for (int i = 0; i < 4 && i < length; ++i) data[i] = static_cast<uint8_t>(word >> (24 - 8 * i));
        return make_data_reply(data);
    }
    if (const uint8_t* source = memory_at(address, length)) {
        std::copy(source, source + length, data.begin());
        // Only reads that hit a region count towards corrupt_every; reads of the protection word
        // do not.
        ++region_reads_;
        // A memory fault, not a line fault: the checksum matches the wrong byte.
        if (options_.corrupt_every > 0 && region_reads_ % options_.corrupt_every == 0) data[0] ^= 0x5A;
    }
    return make_data_reply(data);
}

}  // namespace gatecraft::loader
