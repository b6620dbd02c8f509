// Wired answer checks, the slave entry from the fixed header, hex input.
#include "scan/wired_frame.h"

namespace gatecraft::scan {

// Each enumerator has its own text; the empty string after the switch is returned only for a value
// that matches none of them.
std::string_view frame_fault_text(FrameFault fault) {
    switch (fault) {
        case FrameFault::bad_start: return "first start byte is not 68";
        case FrameFault::bad_second_start: return "second start byte is not 68";
        case FrameFault::length_fields_differ: return "the two L fields differ";
        case FrameFault::bad_stop: return "stop byte is not 16";
        case FrameFault::bad_checksum: return "checksum does not match";
        case FrameFault::too_short: return "frame is not longer than 21 bytes";
    }
    return "";
}

std::vector<FrameFault> check_long_frame(std::span<const uint8_t> frame) {
    std::vector<FrameFault> faults;
    const size_t n = frame.size();
    // Every check runs on its own, so one answer can collect several faults, and a check whose
    // bytes are missing counts as failed: an empty span gets all six.
    if (n < 1 || frame[0] != 0x68) faults.push_back(FrameFault::bad_start);
    if (n < 4 || frame[3] != 0x68) faults.push_back(FrameFault::bad_second_start);
    if (n < 3 || frame[1] != frame[2]) faults.push_back(FrameFault::length_fields_differ);
    if (n < 1 || frame[n - 1] != 0x16) faults.push_back(FrameFault::bad_stop);
    bool sum_ok = false;
    // The modulo-256 sum runs from byte 4 up to byte n-3 and is compared with byte n-2; for
    // example, a 7-byte input sums only byte 4 and compares it with byte 5. Below 6 bytes the
    // checksum counts as wrong.
    if (n >= 6) {
        uint8_t sum = 0;
        for (size_t i = 4; i + 2 < n; ++i) sum = static_cast<uint8_t>(sum + frame[i]);
        sum_ok = sum == frame[n - 2];
    }
    if (!sum_ok) faults.push_back(FrameFault::bad_checksum);
    // A frame of 21 bytes gets this fault even when every other check passes.
    if (n < kMinValidAnswerSize) faults.push_back(FrameFault::too_short);
    return faults;
}

bool is_single_ack(std::span<const uint8_t> answer) { return answer.size() == 1 && answer[0] == 0xE5; }

std::string manufacturer_letters(uint16_t code) {
    std::string out(3, '?');
    for (int i = 0; i < 3; ++i) {
        // The three letters are 5-bit fields at bits 10-14, 5-9 and 0-4, and field value 1 is 'A'.
        // For example, 0x0421 gives fields 1, 1, 1, so "AAA"; bit 15 is ignored.
        const int letter = (code >> (10 - 5 * i)) & 0x1F;
        if (letter >= 1 && letter <= 26) out[i] = static_cast<char>('A' + letter - 1);
    }
    return out;
}

TSlave_MBus slave_from_long_frame(std::span<const uint8_t> frame) {
    // The header is copied into a zeroed buffer, so any header bytes that a short input lacks read
    // as 0.
    uint8_t h[kLongFrameHeaderSize] = {};
    for (size_t i = 0; i < kLongFrameHeaderSize && i < frame.size(); ++i) h[i] = frame[i];

    TSlave_MBus slave;
    slave.Primary_Addresss = h[5];
    // The BCD identification read as a hexadecimal number shows its decimal
    // digits; leading zeros go, at least two digits stay.
    const uint32_t id = uint32_t{h[7]} | uint32_t{h[8]} << 8 | uint32_t{h[9]} << 16 |
                        uint32_t{h[10]} << 24;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string digits;
    // This gives eight hex digits, most significant first; bytes 78 56 34 12 at 7-10 give id
    // 0x12345678 and so "12345678".
    for (int shift = 28; shift >= 0; shift -= 4) digits.push_back(kHex[(id >> shift) & 0x0F]);
    const size_t first = digits.find_first_not_of('0');
    // Cutting at most six digits keeps the last two. For example, id 5 gives "00000005", first =
    // 7, and so "05"; an all-zero id gives "00"; 0x00012345 gives "12345".
    slave.Secondary_Addresss = digits.substr(first == std::string::npos || first > 6 ? 6 : first);
    // The manufacturer code is little-endian in bytes 11-12; byte 15, the access number, is not
    // read.
    slave.Manufacture = h[11] | h[12] << 8;
    slave.Version = h[13];
    slave.Medium = h[14];
    slave.Status = h[16];
    slave.descManufacture = manufacturer_letters(static_cast<uint16_t>(slave.Manufacture));
    return slave;
}

std::span<const uint8_t> wired_record_area(std::span<const uint8_t> frame) {
    // The area lies between the 19 header bytes and the checksum and stop bytes; a 21-byte frame
    // gives an empty area, and anything shorter gives an empty span too.
    if (frame.size() < kLongFrameHeaderSize + 2) return {};
    return frame.subspan(kLongFrameHeaderSize, frame.size() - kLongFrameHeaderSize - 2);
}

WiredAnswerResult decode_wired_answer(std::span<const uint8_t> frame,
                                      std::vector<TSlave_MBus>& slaves,
                                      std::optional<size_t> slave_index,
                                      const DecodeOptions& options) {
    WiredAnswerResult result;
    // With no index, or one outside the list, a new slave is appended, so result.slave_index
    // always points into `slaves` when the records are decoded.
    if (!slave_index || *slave_index >= slaves.size()) {
        slaves.push_back(slave_from_long_frame(frame));
        result.slave_index = slaves.size() - 1;
    } else {
        result.slave_index = *slave_index;
    }
    result.records =
        decode_record_list(wired_record_area(frame), slaves[result.slave_index].List_Var, options);
    result.last_frame = result.records.last_frame;
    return result;
}

std::optional<std::vector<uint8_t>> parse_hex_bytes(std::string_view text) {
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') {
            ++i;
            continue;
        }
        // A "0x" prefix is skipped only where a byte starts; "0x" at the very end then fails the
        // length check below.
        if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
        // One byte: exactly two digits, then a separator or the end.
        if (i + 1 >= text.size()) return std::nullopt;
        const int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
        // For example, "0x68,0x16" gives 68 16, and "681F1F68" gives 68 1F 1F 68.
        i += 2;  // unseparated digits ("681F1F68") are read as pairs
    }
    return bytes;
}

}  // namespace gatecraft::scan
