// Virtual wired M-Bus meters for the simulated gateway: a primary address
// and the long answer frames the meter serves, read from hex files. The
// converter (UDP analyzer channel) and the simulated Modbus server both serve
// these meters, so the model and its command-line form live here once.
//
// Command-line form: ADDR:FILE[,FILE...][@ID][+DELAY]
//   ADDR  primary address 0-250
//   FILE  a long frame in hex ("68 3C 3C 68 08 ..."); several files are the
//         frames the meter serves in turn as the frame-count bit toggles
//   ID    up to 8 decimal digits replacing the identification of every frame
//   DELAY the meter's response delay on the timed line (bus_timing.h: min,
//         max, late, random or milliseconds); without it the converter's default
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus_timing.h"

namespace gatecraft::sim {

struct VirtualMeter {
    uint8_t primary_address = 0;
    // Answer frames with the meter's own address (byte 5) and identification
    // (bytes 7-10) written in and the checksum fixed.
    std::vector<std::vector<uint8_t>> frames;
    // Whether each frame's records announce more records (DIF 1F).
    std::vector<bool> announces_more;
    // From the first frame's header.
    uint32_t identification_bcd = 0;  // bytes 7-10 little-endian: its hex digits are the decimal digits
    uint16_t manufacturer = 0;
    uint8_t version = 0;
    uint8_t medium = 0;
    // How long after a request the meter answers; none: the converter's default.
    std::optional<ResponseDelay> response_delay;

    // The identification as 8 decimal digits.
    std::string identification_digits() const;
    // The frame served after `index` when the frame-count bit toggles: the
    // next one when `index` announced more, else the first again.
    size_t next_frame(size_t index) const;
};

// A meter from its frames. Throws gatecraft::Error when a frame is not a
// valid long frame. `identification` (up to 8 decimal digits) overrides the
// frames' identification.
VirtualMeter make_virtual_meter(uint8_t primary_address, std::vector<std::vector<uint8_t>> frames,
                                std::optional<std::string> identification = std::nullopt);

// Reads ADDR:FILE[,FILE...][@ID][+DELAY]; relative files are taken from `base`.
// Throws gatecraft::Error naming the argument and what is wrong with it.
VirtualMeter parse_meter_option(std::string_view option, const std::filesystem::path& base = {});

// A long frame from a hex file.
std::vector<uint8_t> read_hex_frame_file(const std::filesystem::path& file);

}  // namespace gatecraft::sim
