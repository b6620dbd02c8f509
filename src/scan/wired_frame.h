// Wired M-Bus answers: the check a data answer must pass, the slave entry
// built from its fixed header and the decoding of its records.
//
//   0 68 | 1-2 L L | 3 68 | 4 C | 5 A | 6 CI | 7-10 identification (BCD, LSB
//   first) | 11-12 manufacturer | 13 version | 14 medium | 15 access number |
//   16 status | 17-18 signature | 19.. records | CS | 16
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scan/mbus_records.h"
#include "scan/record_decoder.h"

namespace gatecraft::scan {

inline constexpr size_t kLongFrameHeaderSize = 19;  // records start here
inline constexpr size_t kMinValidAnswerSize = 22;   // a valid answer is longer than 21 bytes

// What makes a wired data answer invalid.
enum class FrameFault : uint8_t {
    bad_start,             // byte 0 is not 68
    bad_second_start,      // byte 3 is not 68
    length_fields_differ,  // byte 1 differs from byte 2
    bad_stop,              // the last byte is not 16
    bad_checksum,          // the sum from byte 4 to the third-last is not the second-last
    too_short,             // 21 bytes or fewer
};

std::string_view frame_fault_text(FrameFault fault);

// Every check the scan applies to a data answer; empty when the answer is
// valid. The L field is not compared with the real length.
std::vector<FrameFault> check_long_frame(std::span<const uint8_t> frame);

// A single-character acknowledge: exactly one byte E5.
bool is_single_ack(std::span<const uint8_t> answer);

// The three letters of a manufacturer code, "?" for a letter outside A-Z.
std::string manufacturer_letters(uint16_t code);

// The slave entry of a wired answer's fixed header (missing header bytes of
// a short input read as 0), with an empty variable list.
TSlave_MBus slave_from_long_frame(std::span<const uint8_t> frame);

// The record bytes of a long frame: byte 19 up to the byte before the checksum.
std::span<const uint8_t> wired_record_area(std::span<const uint8_t> frame);

struct WiredAnswerResult {
    size_t slave_index = 0;   // position of the meter in the slave list
    bool last_frame = true;   // no record announced more records
    RecordListResult records;
};

// Reads a valid data answer into the slave list: the meter's first frame
// (no `slave_index`, or one outside the list) appends a new slave built from
// the header; a later frame appends its records to the slave at `slave_index`.
WiredAnswerResult decode_wired_answer(std::span<const uint8_t> frame,
                                      std::vector<TSlave_MBus>& slaves,
                                      std::optional<size_t> slave_index = std::nullopt,
                                      const DecodeOptions& options = {});

// Hex bytes as people write them: pairs of hex digits, blanks, tabs, line ends
// and commas between bytes allowed, an optional "0x" per byte. Returns nothing
// when a character is not hex or a byte has an odd number of digits.
std::optional<std::vector<uint8_t>> parse_hex_bytes(std::string_view text);

}  // namespace gatecraft::scan
