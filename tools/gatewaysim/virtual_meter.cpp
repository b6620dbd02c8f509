// Virtual wired meters: frames from hex files, address and identification.
#include "virtual_meter.h"

#include <fstream>
#include <sstream>

#include "common/error.h"
#include "common/utf8_path.h"
#include "scan/mbus_frames.h"
#include "scan/record_decoder.h"
#include "scan/wired_frame.h"

namespace gatecraft::sim {

// Reads the eight nibbles from the top one down and writes each as a hex character, so leading
// zeros stay: 0x00012345 gives "00012345". The digits are decimal only when every nibble is 0-9; a
// nibble of A-F taken from a frame header comes out as a letter.
std::string VirtualMeter::identification_digits() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (int shift = 28; shift >= 0; shift -= 4) out.push_back(kHex[(identification_bcd >> shift) & 0x0F]);
    return out;
}

// Moves on only when the frame at `index` announced more and another frame follows; in every other
// case, including an `index` past the end, it goes back to 0. With three frames announcing {true,
// true, false}: 0 goes to 1, 1 goes to 2, and 2 goes back to 0.
size_t VirtualMeter::next_frame(size_t index) const {
    if (index < announces_more.size() && announces_more[index] && index + 1 < frames.size()) return index + 1;
    return 0;
}

namespace {

// Reads bytes 7-10 little-endian, lowest byte first. It is called only on a frame that has already
// passed check_long_frame.
uint32_t header_identification(const std::vector<uint8_t>& f) {
    return uint32_t{f[7]} | uint32_t{f[8]} << 8 | uint32_t{f[9]} << 16 | uint32_t{f[10]} << 24;
}

// Each digit is shifted in as one nibble, so "1234" becomes 0x00001234, which
// identification_digits prints as "00001234". The check allows at most 8 digits, so the 32 bits
// cannot overflow. An empty string, such as the one a bare trailing '@' leaves, is rejected here.
uint32_t identification_from_digits(const std::string& digits) {
    if (digits.empty() || digits.size() > 8 || digits.find_first_not_of("0123456789") != std::string::npos)
        throw Error("identification \"" + digits + "\" is not 1 to 8 decimal digits");
    uint32_t bcd = 0;
    for (char c : digits) bcd = bcd << 4 | static_cast<uint32_t>(c - '0');
    return bcd;
}

}  // namespace

// All frames are checked before any is changed, so a bad frame throws, named by its 1-based
// position, before a meter exists. After that, every frame gets the meter's address and
// identification written into it, and its checksum is recomputed.
VirtualMeter make_virtual_meter(uint8_t primary_address, std::vector<std::vector<uint8_t>> frames,
                                std::optional<std::string> identification) {
    if (frames.empty()) throw Error("a meter needs at least one frame");
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto faults = scan::check_long_frame(frames[i]);
        if (!faults.empty())
            throw Error("frame " + std::to_string(i + 1) + " is not a valid long frame: " +
                        std::string(scan::frame_fault_text(faults.front())));
    }
    VirtualMeter m;
    m.primary_address = primary_address;
    m.identification_bcd = identification ? identification_from_digits(*identification)
                                          : header_identification(frames.front());
    // Manufacturer, version and medium come from the first frame only. Bytes 11-14 of the later
    // frames are served as they are.
    const auto& h = frames.front();
    m.manufacturer = static_cast<uint16_t>(h[11] | h[12] << 8);
    m.version = h[13];
    m.medium = h[14];
    for (auto& f : frames) {
        f[5] = primary_address;
        // Written lowest byte first, the same order header_identification reads it in.
        for (int i = 0; i < 4; ++i) f[7 + i] = static_cast<uint8_t>(m.identification_bcd >> (8 * i));
        // Must come after the address and identification are written, since both change the
        // frame's bytes.
        scan::fix_long_frame_checksum(f);
        std::vector<scan::TVariable_MBus> records;
        // Only the decoder's last_frame flag is kept, inverted to mean "announces more"; the
        // decoded records are thrown away.
        m.announces_more.push_back(!scan::decode_record_list(scan::wired_record_area(f), records).last_frame);
    }
    m.frames = std::move(frames);
    return m;
}

// Reads the whole file as text and parses it as hex. An unreadable file, text that is not hex, or
// no bytes at all all throw with the path. Whether the bytes form a long frame is checked later,
// in make_virtual_meter.
std::vector<uint8_t> read_hex_frame_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Error("cannot read the frame file " + utf8_from_path(file));
    std::ostringstream text;
    text << in.rdbuf();
    auto bytes = scan::parse_hex_bytes(text.str());
    if (!bytes || bytes->empty()) throw Error("the frame file " + utf8_from_path(file) + " does not hold hex bytes");
    return *bytes;
}

// Parses from the right: first the delay after the last '+', then the identification after the
// last '@', then the comma-separated files. Only gatecraft::Error is caught and re-thrown with the
// option quoted in front; other exceptions pass through unchanged.
VirtualMeter parse_meter_option(std::string_view option, const std::filesystem::path& base) {
    const std::string where = "--meter \"" + std::string(option) + "\": ";
    try {
        const size_t colon = option.find(':');
        if (colon == std::string_view::npos) throw Error("expected ADDR:FILE[,FILE...][@ID][+DELAY]");
        const std::string address_text(option.substr(0, colon));
        // The checks short-circuit, so std::stoi only ever sees 1 to 3 digits and cannot throw or
        // overflow. "007" is accepted as address 7.
        if (address_text.empty() || address_text.size() > 3 ||
            address_text.find_first_not_of("0123456789") != std::string::npos || std::stoi(address_text) > 250)
            throw Error("primary address \"" + address_text + "\" is not a number from 0 to 250");
        std::string_view rest = option.substr(colon + 1);
        // A '+' in a file name stays part of it unless what follows is a delay.
        std::optional<ResponseDelay> delay;
        // When parse_response_delay returns nothing for the tail, `rest` keeps its '+', so the '+'
        // stays in a file name. "5:a.hex+max" loses "+max"; a tail that is not a delay is left
        // alone.
        if (const size_t plus = rest.rfind('+'); plus != std::string_view::npos) {
            delay = parse_response_delay(rest.substr(plus + 1));
            if (delay) rest = rest.substr(0, plus);
        }
        std::optional<std::string> id;
        // The search runs after the delay has been cut off, so "@ID" must come before "+DELAY".
        // The last '@' starts the identification even inside a file name.
        if (const size_t at = rest.rfind('@'); at != std::string_view::npos) {
            id = std::string(rest.substr(at + 1));
            rest = rest.substr(0, at);
        }
        std::vector<std::vector<uint8_t>> frames;
        // A trailing comma ends the loop without error. A leading or doubled comma gives an empty
        // name, which throws. "5:" leaves no files, and make_virtual_meter rejects that.
        while (!rest.empty()) {
            const size_t comma = rest.find(',');
            const std::filesystem::path file(std::string(rest.substr(0, comma)));
            if (file.empty()) throw Error("empty file name");
            // A relative name is joined to `base` unless `base` is empty, in which case it stays
            // relative to the working directory.
            frames.push_back(read_hex_frame_file(file.is_absolute() || base.empty() ? file : base / file));
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        }
        VirtualMeter meter = make_virtual_meter(static_cast<uint8_t>(std::stoi(address_text)), std::move(frames), id);
        // Set afterwards because make_virtual_meter does not take a delay.
        meter.response_delay = delay;
        return meter;
    } catch (const Error& e) {
        throw Error(where + e.what());
    }
}

}  // namespace gatecraft::sim
