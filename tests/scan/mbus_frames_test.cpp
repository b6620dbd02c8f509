// The request frames and the set-line command, byte for byte as the M-Bus
// standard and the converter lay them out (checksums added up by hand), and
// their parsing and wildcard matching as the simulated converter uses them.
#include <gtest/gtest.h>

#include "scan/mbus_frames.h"
#include "scan/wired_frame.h"

using namespace gatecraft::scan;

namespace {

// Turns spaced hex text into bytes and unwraps the result with value(), so every literal handed to
// it must parse or the test stops there.
std::vector<uint8_t> hex(const char* text) { return parse_hex_bytes(text).value(); }

// One row of the byte-for-byte table: the frame a builder made and the bytes it must equal,
// compared as whole vectors so that a length difference also fails.
struct FrameCase {
    const char* name;
    std::vector<uint8_t> built;
    const char* expected;
};
// Lets gtest print a failing case by its name instead of dumping its byte vector.
inline void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class FrameBytes : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameBytes, MatchTheLayout) { EXPECT_EQ(GetParam().built, hex(GetParam().expected)); }

// The last argument names each generated test after its case, so names must stay unique and use
// only letters, digits and underscores. For the reset rows, a last argument of -1 leaves the extra
// byte out, while 0 adds a 00 byte; the checksum stays C6 in both rows.
INSTANTIATE_TEST_SUITE_P(
    Requests, FrameBytes,
    ::testing::Values(
        FrameCase{"snd_nke_5", build_snd_nke(5), "10 40 05 45 16"},
        FrameCase{"snd_nke_broadcast", build_snd_nke(0xFF), "10 40 FF 3F 16"},
        FrameCase{"snd_nke_selected", build_snd_nke(0xFD), "10 40 FD 3D 16"},
        FrameCase{"req_ud2_fcb_set", build_req_ud2(0x7B, 1), "10 7B 01 7C 16"},
        FrameCase{"req_ud2_fcb_clear", build_req_ud2(0x5B, 1), "10 5B 01 5C 16"},
        FrameCase{"req_ud2_selected", build_req_ud2(0x7B, 0xFD), "10 7B FD 78 16"},
        FrameCase{"reset_without_byte", build_application_reset(0x73, 3, -1), "68 03 03 68 73 03 50 C6 16"},
        FrameCase{"reset_with_byte_0", build_application_reset(0x73, 3, 0), "68 04 04 68 73 03 50 00 C6 16"},
        FrameCase{"reset_broadcast_fixed_c", build_application_reset(0x53, 0xFF, 0xB0),
                  "68 04 04 68 53 FF 50 B0 52 16"},
        FrameCase{"selection_digit_h_wild", build_secondary_selection(0x73, {1, 2, 3, 4, 5, 6, 7, -1}),
                  "68 0B 0B 68 73 FD 52 7F 56 34 12 FF FF FF FF D9 16"},
        FrameCase{"selection_all_wild", build_secondary_selection(0x53, {-1, -1, -1, -1, -1, -1, -1, -1}),
                  "68 0B 0B 68 53 FD 52 FF FF FF FF FF FF FF FF 9A 16"},
        FrameCase{"set_line_2400_even", build_set_line(2400, 1),
                  "4F 72 76 61 6E 65 5F 53 5F 4D 3A 00 00 09 60 2C 02"},
        FrameCase{"set_line_9600_odd", build_set_line(9600, 2),
                  "4F 72 76 61 6E 65 5F 53 5F 4D 3A 00 00 25 80 2C 01"},
        FrameCase{"set_line_300_none", build_set_line(300, 0),
                  "4F 72 76 61 6E 65 5F 53 5F 4D 3A 00 00 01 2C 2C 00"}),
    [](const auto& info) { return std::string(info.param.name); });

// Parses frames from the table above back into kind, address, C field and data, the reverse of the
// builders.
TEST(ParseRequest, ReadsWhatTheEngineSends) {
    auto r = parse_request(hex("10 5B 01 5C 16"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, RequestKind::req_ud2);
    EXPECT_EQ(r->address, 1);
    // 0x5B is the C field that the table's case names call fcb_clear, so fcb_set must read it as
    // clear.
    EXPECT_FALSE(fcb_set(r->c_field));

    r = parse_request(hex("68 04 04 68 53 FF 50 B0 52 16"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, RequestKind::application_reset);
    // The B0 passed as the reset's last argument when this frame was built comes back as its only
    // data byte.
    EXPECT_EQ(r->data, std::vector<uint8_t>{0xB0});

    // Address 0xFD, the one the selection rows use, still parses as a plain SND_NKE.
    r = parse_request(hex("10 40 FD 3D 16"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, RequestKind::snd_nke);
}

// Each bad frame is a valid row from the table with one change: a checksum one too high, a missing
// last byte, two length bytes that disagree, or the without-byte reset carrying the lengths of the
// with-byte one. The last two are a lone byte and no bytes at all.
TEST(ParseRequest, RefusesBrokenFrames) {
    for (const char* bad : {"10 40 05 46 16", "10 40 05 45", "68 03 03 68 73 03 50 C7 16",
                            "68 03 04 68 73 03 50 C6 16", "68 04 04 68 73 03 50 C6 16", "E5", ""})
        EXPECT_FALSE(parse_request(hex(bad))) << bad;
}

TEST(Selection, MatchesDigitByDigitWithWildcards) {
    // Builds, parses and extracts each pattern the way the simulated converter gets it; the * and
    // value() stop the test if the built frame fails to parse.
    const auto pattern = [](std::array<int, 8> digits) {
        return selection_pattern(*parse_request(build_secondary_selection(0x73, digits))).value();
    };
    // Read digit by digit, this id is 1 through 8, so the full pattern {1..8} matches and a last
    // digit of 9 does not.
    const uint32_t id = 0x12345678;
    EXPECT_TRUE(selection_matches(pattern({-1, -1, -1, -1, -1, -1, -1, -1}), id, 0x2C2D, 1, 7));
    EXPECT_TRUE(selection_matches(pattern({1, -1, -1, -1, -1, -1, -1, -1}), id, 0x2C2D, 1, 7));
    EXPECT_TRUE(selection_matches(pattern({1, 2, 3, 4, 5, 6, 7, 8}), id, 0x2C2D, 1, 7));
    // A first digit of 2 against the id's 1 fails even with every other digit wild; a lone last
    // digit of 0 against 8 fails the same way.
    EXPECT_FALSE(selection_matches(pattern({2, -1, -1, -1, -1, -1, -1, -1}), id, 0x2C2D, 1, 7));
    EXPECT_FALSE(selection_matches(pattern({1, 2, 3, 4, 5, 6, 7, 9}), id, 0x2C2D, 1, 7));
    EXPECT_FALSE(selection_matches(pattern({-1, -1, -1, -1, -1, -1, -1, 0}), id, 0x2C2D, 1, 7));

    // A selection naming the manufacturer matches only that manufacturer.
    auto named = selection_pattern(*parse_request(
                                       hex("68 0B 0B 68 73 FD 52 78 56 34 12 2D 2C FF FF 2D 16")))
                     .value();
    // The named frame carries the same id and 2D 2C, the low-byte-first form of the 0x2C2D passed
    // here; 0x2C2E differs only in that low byte and is refused.
    EXPECT_TRUE(selection_matches(named, id, 0x2C2D, 1, 7));
    EXPECT_FALSE(selection_matches(named, id, 0x2C2E, 1, 7));
}

}  // namespace
