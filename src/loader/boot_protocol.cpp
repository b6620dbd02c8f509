// Frames of the serial bootloader link.
#include "loader/boot_protocol.h"

#include <algorithm>
#include <cmath>

#include "common/gateway_interface.h"

namespace gatecraft::loader {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Writes the lowest `digits` hex digits of value in upper case, most significant first, and drops
// any higher digits: value 0x1A3 with 2 digits gives "A3".
void append_hex(std::string& out, uint32_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i) out.push_back(kHexDigits[(value >> (4 * i)) & 0xF]);
}

// Only upper-case digits count, so a lower-case 'a' gives -1 and a frame written in lower case is
// refused.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes the digits high first and shifts each one in; every caller here passes at most 6 digits,
// so the result fits in 32 bits.
std::optional<uint32_t> hex_field(std::string_view text) {
    uint32_t v = 0;
    for (char c : text) {
        const int d = hex_value(c);
        if (d < 0) return std::nullopt;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    return v;
}

// Where the fields of a command stand: MM AAAAAA CC LLLL, then the data.
constexpr size_t kMemoryAt = 0, kMemoryDigits = 2;
// Each field starts where the one before it ends, so the head is 2 + 6 + 2 + 4 = 14 characters.
constexpr size_t kAddressAt = 2, kAddressDigits = 6;
constexpr size_t kCodeAt = 8, kCodeDigits = 2;
constexpr size_t kLengthAt = 10, kLengthDigits = 4;
constexpr size_t kHeadLength = 14;
constexpr size_t kChecksumDigits = 2;

// The command code is appended as given, not hex encoded, so it must be two characters for
// parse_command's fixed offsets to hold. Memory 0, address 0x1000, code "03" and length 128 give
// "00001000030080".
std::string command_head(uint8_t memory_type, uint32_t address, std::string_view command, int length) {
    std::string out;
    append_hex(out, memory_type, 2);
    append_hex(out, address, 6);
    out.append(command);
    append_hex(out, static_cast<uint32_t>(length), 4);
    return out;
}

}  // namespace

// An empty span gives 0.
uint8_t xor_checksum(std::span<const uint8_t> data) {
    uint8_t x = 0;
    for (uint8_t b : data) x ^= b;
    return x;
}

std::string make_read_command(uint8_t memory_type, uint32_t address, int length) {
    std::string out = command_head(memory_type, address, gateway::kBootCmdRead, length);
    out.push_back(gateway::kBootFrameEnd);
    return out;
}

std::string make_write_command(uint8_t memory_type, uint32_t address, std::span<const uint8_t> data) {
    std::string out = command_head(memory_type, address, gateway::kBootCmdWrite, static_cast<int>(data.size()));
    // Each data byte takes two digits, plus two checksum digits and the frame end.
    out.reserve(out.size() + 2 * data.size() + 3);
    for (uint8_t b : data) append_hex(out, b, 2);
    append_hex(out, xor_checksum(data), 2);
    out.push_back(gateway::kBootFrameEnd);
    return out;
}

// The code field is not checked for hex. Any code other than write must bring exactly the head and
// nothing more.
std::optional<BootCommand> parse_command(std::string_view frame) {
    if (frame.size() < kHeadLength) return std::nullopt;
    const auto memory = hex_field(frame.substr(kMemoryAt, kMemoryDigits));
    const auto address = hex_field(frame.substr(kAddressAt, kAddressDigits));
    const auto length = hex_field(frame.substr(kLengthAt, kLengthDigits));
    if (!memory || !address || !length) return std::nullopt;
    BootCommand command;
    command.memory_type = static_cast<uint8_t>(*memory);
    command.address = *address;
    command.code = std::string(frame.substr(kCodeAt, kCodeDigits));
    command.length = static_cast<int>(*length);
    if (command.code != gateway::kBootCmdWrite) {
        if (frame.size() != kHeadLength) return std::nullopt;
        return command;
    }
    const std::string_view payload = frame.substr(kHeadLength);
    // A write with LLLL 3 must carry 3 × 2 data digits plus 2 checksum digits, so 8 characters
    // after the head.
    if (payload.size() != 2 * static_cast<size_t>(command.length) + kChecksumDigits) return std::nullopt;
    // The loop stops before the last two digits, which are the checksum.
    for (size_t i = 0; i + kChecksumDigits < payload.size(); i += 2) {
        const auto b = hex_field(payload.substr(i, 2));
        if (!b) return std::nullopt;
        command.data.push_back(static_cast<uint8_t>(*b));
    }
    const auto checksum = hex_field(payload.substr(payload.size() - kChecksumDigits));
    if (!checksum) return std::nullopt;
    // A checksum mismatch does not reject the frame; it is reported in checksum_ok so the
    // receiving side decides.
    command.checksum_ok = *checksum == xor_checksum(command.data);
    return command;
}

bool ack_positive(std::string_view reply) {
    const auto at = static_cast<size_t>(gateway::kBootAckIndex);
    // The size test comes first so substr never starts beyond the reply; text around the
    // acknowledgement is ignored.
    return reply.size() >= at + gateway::kBootAck.size() &&
           reply.substr(at, gateway::kBootAck.size()) == gateway::kBootAck;
}

DataReply decode_data_reply(std::string_view reply) {
    DataReply result;
    while (!reply.empty() && (reply.back() == '\r' || reply.back() == '\n')) reply.remove_suffix(1);
    // With fewer than two characters there is no checksum, so the result stays invalid and empty.
    if (reply.size() < 2) return result;
    const int high = hex_value(reply[reply.size() - 2]);
    const int low = hex_value(reply[reply.size() - 1]);
    if (high < 0 || low < 0) return result;
    const auto checksum = static_cast<uint8_t>(high << 4 | low);

    // pending holds the high digit of an unfinished pair. Characters that are not hex are skipped,
    // so separators between digits are tolerated, and a lone digit at the end is dropped.
    int pending = -1;
    for (char c : reply.substr(0, reply.size() - 2)) {
        const int v = hex_value(c);
        if (v < 0) continue;
        if (pending < 0) {
            pending = v;
            continue;
        }
        // Bytes past one block are still parsed but not kept, and the checksum below covers only
        // the kept bytes.
        if (result.data.size() < static_cast<size_t>(gateway::kBootBlockSize))
            result.data.push_back(static_cast<uint8_t>(pending << 4 | v));
        pending = -1;
    }
    result.valid = xor_checksum(result.data) == checksum;
    return result;
}

std::string make_data_reply(std::span<const uint8_t> data) {
    std::string out;
    out.reserve(2 * data.size() + 3);
    for (uint8_t b : data) append_hex(out, b, 2);
    append_hex(out, xor_checksum(data), 2);
    out.push_back(gateway::kBootFrameEnd);
    return out;
}

// Both differences are taken only after the test shows they are positive, so the unsigned
// subtraction cannot wrap. Start 0, end 1000 and current 500 give 50.
int progress_percent(uint32_t start, uint32_t end, uint32_t current) {
    if (current <= start || end <= start) return 0;
    const double ratio = static_cast<double>(current - start) / static_cast<double>(end - start);
    // The last block may end past the end address: never more than 100.
    return std::min(100, static_cast<int>(std::lround(ratio * 100.0)));
}

bool protection_allows_write(int32_t word) {
    // Writing is allowed only when the word equals one entry of the list.
    return std::ranges::find(gateway::kProtectionWordsWritable, word) !=
           std::end(gateway::kProtectionWordsWritable);
}

}  // namespace gatecraft::loader
