// M-Bus request frames and the converter's set-line command, built and parsed.
#include "scan/mbus_frames.h"

#include "common/gateway_interface.h"

namespace gatecraft::scan {

// The sum wraps modulo 256 through the cast. An empty span gives 0.
uint8_t mbus_checksum(std::span<const uint8_t> bytes) {
    uint8_t sum = 0;
    for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
    return sum;
}

namespace {

// Only C and A enter the checksum. The start and stop bytes are framing and are left out.
std::vector<uint8_t> short_frame(uint8_t c_field, uint8_t address) {
    const uint8_t body[] = {c_field, address};
    return {0x10, c_field, address, mbus_checksum(body), 0x16};
}

// 68 L L 68 body CS 16, where body is C A CI data.
std::vector<uint8_t> control_frame(const std::vector<uint8_t>& body) {
    // L is a single byte, so the body (C, A, CI and data) must be at most 255 bytes. The same L is
    // written twice, as the frame layout requires.
    const auto l = static_cast<uint8_t>(body.size());
    std::vector<uint8_t> frame;
    // The 6 covers the four header bytes, the checksum and the stop byte.
    frame.reserve(body.size() + 6);
    for (uint8_t b : {uint8_t{0x68}, l, l, uint8_t{0x68}}) frame.push_back(b);
    for (uint8_t b : body) frame.push_back(b);
    frame.push_back(mbus_checksum(body));
    frame.push_back(0x16);
    return frame;
}

// Any value outside 0-9, kWildcardDigit among them, is sent as the nibble F, so the meter treats
// that digit as a wildcard.
uint8_t nibble(int digit) { return digit < 0 || digit > 9 ? 0x0F : static_cast<uint8_t>(digit); }

}  // namespace

std::vector<uint8_t> build_snd_nke(uint8_t address) { return short_frame(kCSndNke, address); }

std::vector<uint8_t> build_req_ud2(uint8_t c_field, uint8_t address) { return short_frame(c_field, address); }

std::vector<uint8_t> build_application_reset(uint8_t c_field, uint8_t address, int byte) {
    std::vector<uint8_t> body{c_field, address, kCiApplicationReset};
    // A negative byte omits the optional byte, which makes L 3 instead of 4.
    if (byte >= 0) body.push_back(static_cast<uint8_t>(byte));
    return control_frame(body);
}

// The digits are paired from the last pair to the first, so digits 1 2 3 4 5 6 7 8 are sent as 78
// 56 34 12. selection_pattern reverses this.
std::vector<uint8_t> build_secondary_selection(uint8_t c_field, const std::array<int, 8>& d) {
    std::vector<uint8_t> body{c_field, kAddressSelected, kCiSelection};
    // Identification least significant pair first: G H, E F, C D, A B.
    for (int pair = 3; pair >= 0; --pair)
        body.push_back(static_cast<uint8_t>(nibble(d[2 * pair]) << 4 | nibble(d[2 * pair + 1])));
    for (int i = 0; i < 4; ++i) body.push_back(0xFF);  // manufacturer, version, medium: wildcards
    return control_frame(body);
}

// The baud rate is written most significant byte first: 9600 = 0x2580 goes out as 00 00 25 80. Any
// parity index other than 1 or 2 selects no parity.
std::vector<uint8_t> build_set_line(int baudrate, int parity_index) {
    std::vector<uint8_t> command(gateway::kSetLinePrefix.begin(), gateway::kSetLinePrefix.end());
    const auto baud = static_cast<uint32_t>(baudrate);
    for (int shift = 24; shift >= 0; shift -= 8) command.push_back(static_cast<uint8_t>(baud >> shift));
    command.push_back(',');
    command.push_back(parity_index == 1   ? gateway::kSetLineParityEven
                      : parity_index == 2 ? gateway::kSetLineParityOdd
                                          : gateway::kSetLineParityNone);
    return command;
}

// A short frame must have 5 bytes and a checksum over C and A. The FCB-masked test accepts both 5B
// and 7B as REQ_UD2, and any other C field stays kind other. A frame of any other length is tried
// as a control frame: at least 9 bytes, matching L bytes, a total of L+6 and a checksum over the L
// body bytes.
std::optional<ParsedRequest> parse_request(std::span<const uint8_t> f) {
    ParsedRequest r;
    if (f.size() == 5 && f[0] == 0x10 && f[4] == 0x16) {
        if (mbus_checksum(f.subspan(1, 2)) != f[3]) return std::nullopt;
        r.c_field = f[1];
        r.address = f[2];
        if (r.c_field == kCSndNke)
            r.kind = RequestKind::snd_nke;
        else if ((r.c_field & 0xDF) == 0x5B)
            r.kind = RequestKind::req_ud2;
        return r;
    }
    if (f.size() < 9 || f[0] != 0x68 || f[3] != 0x68 || f[1] != f[2] || f.back() != 0x16) return std::nullopt;
    if (size_t{f[1]} + 6 != f.size() || mbus_checksum(f.subspan(4, f[1])) != f[f.size() - 2]) return std::nullopt;
    r.c_field = f[4];
    r.address = f[5];
    r.ci = f[6];
    r.data.assign(f.begin() + 7, f.end() - 2);
    // Masking bit 0x20 accepts both SND_UD C fields, 53 and 73. A selection also requires address
    // FD, and anything else that frames correctly is still returned, as kind other.
    const bool send_ud = (r.c_field & 0xDF) == 0x53;
    if (send_ud && r.ci == kCiApplicationReset)
        r.kind = RequestKind::application_reset;
    else if (send_ud && r.ci == kCiSelection && r.address == kAddressSelected)
        r.kind = RequestKind::selection;
    return r;
}

// The data must be exactly 8 bytes: four identification bytes, the manufacturer little-endian, the
// version and the medium. The identification bytes are read from the last to the first, so
// id_nibbles end up most significant first.
std::optional<SelectionPattern> selection_pattern(const ParsedRequest& request) {
    if (request.kind != RequestKind::selection || request.data.size() != 8) return std::nullopt;
    SelectionPattern p;
    for (int i = 0; i < 4; ++i) {
        const uint8_t b = request.data[3 - i];  // most significant pair last on the wire
        p.id_nibbles[2 * i] = b >> 4;
        p.id_nibbles[2 * i + 1] = b & 0x0F;
    }
    p.manufacturer = static_cast<uint16_t>(request.data[4] | request.data[5] << 8);
    p.version = request.data[6];
    p.medium = request.data[7];
    return p;
}

// Nibble i is compared with bits 31-28 down to bits 3-0 of the BCD identification. A pattern
// nibble F matches any digit. The manufacturer is a wildcard only as exactly FFFF, and the version
// and medium only as FF.
bool selection_matches(const SelectionPattern& p, uint32_t identification_bcd, uint16_t manufacturer,
                       uint8_t version, uint8_t medium) {
    for (int i = 0; i < 8; ++i) {
        const uint8_t want = p.id_nibbles[i];
        const uint8_t have = (identification_bcd >> (28 - 4 * i)) & 0x0F;
        if (want != 0x0F && want != have) return false;
    }
    if (p.manufacturer != 0xFFFF && p.manufacturer != manufacturer) return false;
    if (p.version != 0xFF && p.version != version) return false;
    return p.medium == 0xFF || p.medium == medium;
}

// The checksum is recomputed over the bytes from index 4 up to the byte before it, which assumes
// the 68 L L 68 layout. L itself is not updated, and frames shorter than 6 bytes are left
// untouched.
void fix_long_frame_checksum(std::vector<uint8_t>& frame) {
    if (frame.size() < 6) return;
    frame[frame.size() - 2] = mbus_checksum(std::span(frame).subspan(4, frame.size() - 6));
}

}  // namespace gatecraft::scan
