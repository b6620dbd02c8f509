// Wired answers: the validity check, the slave entry from the fixed header,
// frames of one meter appended to one slave, hex input, and the tree lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/tree_lines.h"
#include "scan/wired_frame.h"

using namespace gatecraft::scan;

namespace {

std::vector<uint8_t> hex(const char* text) { return parse_hex_bytes(text).value(); }

// Address 5, identification 12345678, KAM, version 1, medium 7 (water), one
// record 0C 13 78 56 34 12; L = 21 bytes from C to the last record byte;
// CS = 27 (sum of those bytes, low 8 bits).
constexpr const char* kFrame =
    "68 15 15 68 08 05 72 78 56 34 12 2D 2C 01 07 00 00 00 00 0C 13 78 56 34 12 27 16";

struct FaultCase {
    const char* name;
    const char* bytes;
    std::vector<FrameFault> faults;
};

// Test names in ctest show the case, not its bytes.
inline void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

const FaultCase kFaults[] = {
    {"valid", kFrame, {}},
    {"bad_start", "69 15 15 68 08 05 72 78 56 34 12 2D 2C 01 07 00 00 00 00 0C 13 78 56 34 12 27 16",
     {FrameFault::bad_start}},
    {"bad_second_start", "68 15 15 69 08 05 72 78 56 34 12 2D 2C 01 07 00 00 00 00 0C 13 78 56 34 12 27 16",
     {FrameFault::bad_second_start}},
    {"l_fields_differ", "68 15 16 68 08 05 72 78 56 34 12 2D 2C 01 07 00 00 00 00 0C 13 78 56 34 12 27 16",
     {FrameFault::length_fields_differ}},
    // L agrees with itself but not with the length: accepted, as the scan does
    {"l_lies", "68 40 40 68 08 05 72 78 56 34 12 2D 2C 01 07 00 00 00 00 0C 13 78 56 34 12 27 16", {}},
    {"bad_stop", "68 15 15 68 08 05 72 78 56 34 12 2D 2C 01 07 00 00 00 00 0C 13 78 56 34 12 27 17",
     {FrameFault::bad_stop}},
    {"bad_checksum", "68 15 15 68 08 05 72 78 56 34 12 2D 2C 01 07 00 00 00 00 0C 13 78 56 34 12 28 16",
     {FrameFault::bad_checksum}},
    // the header alone, correct in every byte: 21 bytes, CS = low byte of
    // 08+05+72+78+56+34+12+2D+2C+01+07 = 3F4
    {"header_only_21_bytes", "68 0F 0F 68 08 05 72 78 56 34 12 2D 2C 01 07 00 00 00 00 F4 16",
     {FrameFault::too_short}},
    {"ack", "E5", {FrameFault::bad_start, FrameFault::bad_second_start, FrameFault::length_fields_differ,
                   FrameFault::bad_stop, FrameFault::bad_checksum, FrameFault::too_short}},
    {"empty", "", {FrameFault::bad_start, FrameFault::bad_second_start, FrameFault::length_fields_differ,
                   FrameFault::bad_stop, FrameFault::bad_checksum, FrameFault::too_short}},
};

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, CheckSaysWhatFails) {
    EXPECT_EQ(check_long_frame(hex(GetParam().bytes)), GetParam().faults);
}

INSTANTIATE_TEST_SUITE_P(Table, Faults, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WiredFrame, SlaveFromTheFixedHeader) {
    const TSlave_MBus s = slave_from_long_frame(hex(kFrame));
    EXPECT_EQ(s.Primary_Addresss, 5);
    EXPECT_EQ(s.Secondary_Addresss, "12345678");
    EXPECT_EQ(s.Manufacture, 0x2C2D);
    EXPECT_EQ(s.descManufacture, "KAM");
    EXPECT_EQ(s.Version, 1);
    EXPECT_EQ(s.Medium, 7);
    EXPECT_EQ(s.Status, 0);
    EXPECT_TRUE(s.List_Var.empty());
}

TEST(WiredFrame, IdentificationDropsLeadingZerosKeepsTwoDigits) {
    struct Case { const char* id_bytes; const char* text; };
    for (const Case& c : {Case{"78 56 34 00", "345678"}, Case{"00 00 00 00", "00"},
                          Case{"05 00 00 00", "05"}, Case{"21 43 65 87", "87654321"}}) {
        std::vector<uint8_t> frame = hex(kFrame);
        const auto id = hex(c.id_bytes);
        std::copy(id.begin(), id.end(), frame.begin() + 7);
        EXPECT_EQ(slave_from_long_frame(frame).Secondary_Addresss, c.text) << c.id_bytes;
    }
}

TEST(WiredFrame, ManufacturerLetters) {
    EXPECT_EQ(manufacturer_letters(0x2C2D), "KAM");
    // E=5, L=12, S=19: 5<<10 | 12<<5 | 19
    EXPECT_EQ(manufacturer_letters(0x1593), "ELS");
    // field values 0 and 27..31 are no letter
    EXPECT_EQ(manufacturer_letters(0x0000), "???");
    EXPECT_EQ(manufacturer_letters(0x7FFF), "???");
    EXPECT_EQ(manufacturer_letters((1 << 10) | (27 << 5) | 26), "A?Z");
}

TEST(WiredFrame, LaterFramesOfAMeterAppendToItsSlave) {
    std::vector<TSlave_MBus> slaves;
    // First frame ends with 1F: more records follow.
    const auto first = decode_wired_answer(
        hex("68 16 16 68 08 05 72 78 56 34 12 2D 2C 01 07 00 00 00 00 0C 13 78 56 34 12 1F 46 16"),
        slaves);
    EXPECT_EQ(first.slave_index, 0u);
    EXPECT_FALSE(first.last_frame);
    const auto second = decode_wired_answer(hex(kFrame), slaves, first.slave_index);
    EXPECT_EQ(second.slave_index, 0u);
    EXPECT_TRUE(second.last_frame);
    ASSERT_EQ(slaves.size(), 1u);
    EXPECT_EQ(slaves[0].List_Var.size(), 2u);
    // No slave position: a new meter.
    decode_wired_answer(hex(kFrame), slaves);
    EXPECT_EQ(slaves.size(), 2u);
}

TEST(WiredFrame, HexInputForms) {
    EXPECT_EQ(parse_hex_bytes("68 1f\r\n1F\t68"), (std::vector<uint8_t>{0x68, 0x1F, 0x1F, 0x68}));
    EXPECT_EQ(parse_hex_bytes("681F1F68"), (std::vector<uint8_t>{0x68, 0x1F, 0x1F, 0x68}));
    EXPECT_EQ(parse_hex_bytes("0x68,0x1F"), (std::vector<uint8_t>{0x68, 0x1F}));
    EXPECT_EQ(parse_hex_bytes(""), std::vector<uint8_t>{});
    EXPECT_FALSE(parse_hex_bytes("68 1"));
    EXPECT_FALSE(parse_hex_bytes("68 zz"));
}

TEST(TreeLines, SlaveVariableAndDetails) {
    std::vector<TSlave_MBus> slaves;
    decode_wired_answer(hex(kFrame), slaves);
    const auto& s = slaves[0];
    EXPECT_EQ(slave_line(s), "Primary Address = 5 - Secondary Address = 12345678 - "
                             "Manufacturer = KAM(11309) - Version = 1 - Type = 7");
    ASSERT_EQ(s.List_Var.size(), 1u);
    EXPECT_EQ(variable_line(s.List_Var[0]), "Value = 12345.678 - Type = Volume m3 (U0S0T0)");
    const auto details = variable_detail_lines(s.List_Var[0]);
    const std::array<std::string, 12> expected = {
        "Storage Number = 0", "Tariff = 0", "Unit = 0", "Data Field = 8 Digit BCD",
        "Function Field = Istantaneous value", "Type = Volume m3", "Value = 12345.678",
        "DIF = $0C", "VIF = $13", "DIFE = ", "VIFE = ", "DATA = $78563412"};
    EXPECT_EQ(details, expected);
}

}  // namespace
