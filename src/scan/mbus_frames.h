// The M-Bus frames the scan sends through the converter and the converter's
// set-line command: built here once and parsed here once, so the engine and
// the simulated converter share one copy.
//
//   short frame    10 C A CS 16
//   control frame  68 L L 68 C A CI [data] CS 16      (L = bytes C .. last data)
//   CS             8-bit sum of the bytes from C to the byte before CS
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace gatecraft::scan {

inline constexpr uint8_t kCSndNke = 0x40;
inline constexpr uint8_t kCApplicationReset = 0x73;       // also the selection's C field
inline constexpr uint8_t kCApplicationResetFcbClear = 0x53;
inline constexpr uint8_t kCiApplicationReset = 0x50;
inline constexpr uint8_t kCiSelection = 0x52;
inline constexpr uint8_t kAddressSelected = 0xFD;          // the meter selected by secondary address
inline constexpr uint8_t kAddressBroadcast = 0xFF;         // every meter, none answers
inline constexpr uint8_t kSingleAck = 0xE5;
inline constexpr int kWildcardDigit = -1;                  // sent as the nibble F

uint8_t mbus_checksum(std::span<const uint8_t> bytes);

// SND_NKE: 10 40 A CS 16.
std::vector<uint8_t> build_snd_nke(uint8_t address);
// REQ_UD2: 10 C A CS 16 (C 7B or 5B: the frame-count bit).
std::vector<uint8_t> build_req_ud2(uint8_t c_field, uint8_t address);
// Application reset: 68 03 03 68 C A 50 CS 16 without a byte (`byte` < 0),
// 68 04 04 68 C A 50 B CS 16 with one.
std::vector<uint8_t> build_application_reset(uint8_t c_field, uint8_t address, int byte);
// Secondary selection: 68 0B 0B 68 C FD 52 I0 I1 I2 I3 FF FF FF FF CS 16. `digits`
// are the identification's eight decimal digits, most significant first, each
// 0-9 or kWildcardDigit; I0 holds the two least significant digits.
std::vector<uint8_t> build_secondary_selection(uint8_t c_field, const std::array<int, 8>& digits);
// Set M-Bus line: "Orvane_S_M:", baud rate big-endian, ',' and the parity
// byte for `parity_index` (0 none, 1 even, 2 odd).
std::vector<uint8_t> build_set_line(int baudrate, int parity_index);

// What a request frame says, as a meter or the converter reads it.
enum class RequestKind : uint8_t { snd_nke, req_ud2, application_reset, selection, other };

struct ParsedRequest {
    RequestKind kind = RequestKind::other;
    uint8_t c_field = 0;
    uint8_t address = 0;
    std::vector<uint8_t> data;  // control frame: the bytes after CI
    uint8_t ci = 0;
};

// A short or control frame with correct framing and checksum; nothing for
// anything else (a long answer frame, text, garbage).
std::optional<ParsedRequest> parse_request(std::span<const uint8_t> frame);

// The selection's pattern: 8 identification nibbles (most significant first,
// 0xF a wildcard) and manufacturer, version, medium (0xFF bytes wildcards).
struct SelectionPattern {
    std::array<uint8_t, 8> id_nibbles{};
    uint16_t manufacturer = 0xFFFF;
    uint8_t version = 0xFF;
    uint8_t medium = 0xFF;
};
std::optional<SelectionPattern> selection_pattern(const ParsedRequest& request);
// Whether a meter with these header bytes answers the selection: every
// identification nibble equal or F, every other byte equal or all F.
bool selection_matches(const SelectionPattern& pattern, uint32_t identification_bcd, uint16_t manufacturer,
                       uint8_t version, uint8_t medium);

// The frame-count bit of a REQ_UD2's C field.
inline bool fcb_set(uint8_t c_field) { return (c_field & 0x20) != 0; }

// Sets the checksum of a long frame after its bytes were changed.
void fix_long_frame_checksum(std::vector<uint8_t>& frame);

}  // namespace gatecraft::scan
