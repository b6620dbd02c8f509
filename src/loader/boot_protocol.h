// The ASCII frames of the gateway's serial bootloader: building the read and
// write commands, judging an acknowledgement and decoding a data reply. Pure
// functions, shared by the loader's worker and the simulated gateway.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gatecraft::loader {

// Command frame, upper-case hex fields without separators:
//
//   MM AAAAAA CC LLLL [DD..DD XX] CR
//   |  |      |  |     |      |
//   |  |      |  |     |      +- write only: XOR of the data bytes
//   |  |      |  |     +-------- write only: LLLL data bytes, high digit first
//   |  |      |  +-------------- number of data bytes ("0080")
//   |  |      +----------------- "02" write block, "03" read block
//   |  +------------------------ device address
//   +--------------------------- memory type ("00")
std::string make_read_command(uint8_t memory_type, uint32_t address, int length);
std::string make_write_command(uint8_t memory_type, uint32_t address, std::span<const uint8_t> data);

uint8_t xor_checksum(std::span<const uint8_t> data);

// A command frame taken apart, as the device side reads it.
struct BootCommand {
    uint8_t memory_type = 0;
    uint32_t address = 0;
    std::string code;          // "02" write, "03" read, or whatever was sent
    int length = 0;            // LLLL
    std::vector<uint8_t> data; // write only
    bool checksum_ok = false;  // write only: the XOR of the data matches
};

// Reads a command without its CR. Nothing when a field is not upper-case
// hex, the frame is shorter than its head, or a write does not carry exactly
// LLLL data bytes and a checksum.
std::optional<BootCommand> parse_command(std::string_view frame);

// An acknowledgement is positive when "O.K." stands at indexes 3 to 6.
bool ack_positive(std::string_view reply);

struct DataReply {
    bool valid = false;
    std::vector<uint8_t> data;  // at most one block
};

// Decodes a reply to a read command: the hex digits before the checksum form
// the data bytes (at most one block, the rest is ignored), the last two hex
// digits are the checksum. Trailing line ends are ignored, so a device that
// ends its reply with CR or CR LF is understood.
DataReply decode_data_reply(std::string_view reply);

// Builds the reply the device sends to a read command: the data in hex, the
// checksum and a carriage return.
std::string make_data_reply(std::span<const uint8_t> data);

// Progress of a transfer in percent, rounded; 0 while either difference is 0.
int progress_percent(uint32_t start, uint32_t end, uint32_t current);

// The device accepts writing only with one of the known protection words.
bool protection_allows_write(int32_t word);

}  // namespace gatecraft::loader
