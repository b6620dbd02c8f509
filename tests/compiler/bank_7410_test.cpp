// bank.bin of model 7410, basic and extended layout: whole images checked
// against bytes laid out by hand, then the per-variable rules as tables.
#include <gtest/gtest.h>

#include "common/error.h"
#include "compiler_fixture.h"

namespace gatecraft::compiler::test {
namespace {

// One meter at primary address 5 (node state register 200, identification
// number 201) with one 16-bit value at register 100; ParGen.xml at the
// settings window's defaults.
class OneMeter : public ::testing::Test {
protected:
    // Each test starts with ParGen.xml at its defaults and a single node, so Sel_Dev and other
    // settings can be rewritten on top by calling pargen again.
    void SetUp() override {
        p.pargen();
        p.mbus(node({{"Node_State", "200"}, {"Ident_Num", "201"}}, var()));
    }
    Project p;
};

// 100 bytes = header 12 + node 20 + variable 31 + register map 13 + tail 24, which is why the
// header's offsets read 12, 63 (0x3F) and 76 (0x4C).
TEST_F(OneMeter, BasicLayoutIsOneHundredBytesLaidOutField_by_field) {
    const auto bank = image(p.compile(1), "bank.bin");
    const auto expected = hex(
        // header: node table 12, register map 63, tail 76
        "0C 00 00 00  3F 00 00 00  4C 00 00 00"
        // node: primary, 00 00 00 05, 1 variable, Add 32, SND_NKE, Reset_App,
        // node state 200, ident 201, BCD, swap, list type
        "00  00 00 00 05  01 00  20 00 00 00  00 00  C8 00  C9 00  00 00 00"
        // variable: type 0, function 0, DIF 2, register 100, data 0, scale 0,
        // status 2, unit 0, storage 0, tariff 0, VIFE 0, BCD 0, length 0,
        // VIF length 0, VIF address 63, float 0, time point 0, position 1
        "00 00 02  64 00  00 00  00 00  02 00  00  00 00 00 00  00 00 00 00"
        "00 00 00 00  3F 00 00 00  00 00 01"
        // register map: register 100, 1 register, data 0, 00 00 00 05, scale 0, status 2
        "64 00  01  00 00  00 00 00 05  00 00  02 00"
        // tail: 192.168.0.10, 255.255.255.0, 192.168.0.1 as typed, gateway off,
        // port 502, baud index 3, parity 1, on request, delay 100, 1 node,
        // 1 variable, node state 255
        "C0 A8 00 0A  FF FF FF 00  C0 A8 00 01  00  F6 01  03  01  01  64 00  01  01 00  FF");
    // The size is asserted first because a comparison of hex strings of different lengths would
    // bury the real cause.
    ASSERT_EQ(bank.size(), 100u);
    EXPECT_EQ(hex_of(bank), hex_of(expected));
}

// Sel_Dev 1 switches to the extended layout, and the compiler also reports device variant 1.
TEST_F(OneMeter, ExtendedLayoutHasDeviceBlockMarkAndChecksum) {
    p.pargen({{"Sel_Dev", "1"}});
    const auto compiled = p.compile(1);
    EXPECT_EQ(compiled.device_variant, 1);
    const auto bank = image(compiled, "bank.bin");
    // 2158 = 2048 device block + 1 mark byte (0x40) + 12 header + 29 node + 30 variable + 14 map
    // entry + 24 tail; the header starts at 2049, so the node table sits at 2061 (0x080D).
    ASSERT_EQ(bank.size(), 2158u);
    EXPECT_EQ(bank[2048], 0x40);
    // header: node table 2061, register map 2061 + 29 + 30 = 2120, tail 2134
    EXPECT_EQ(hex_of(bank, 2049, 12), "0D 08 00 00 48 08 00 00 56 08 00 00");
    // node: ..., Cut_After missing -> 250, no manufacturer data, data area 0, access 0
    EXPECT_EQ(hex_of(bank, 2061, 29),
              "00 00 00 00 05 01 00 2A 08 00 00 00 00 C8 00 C9 00 00 00 00 FA 00 00 00 00 00 00 00 00");
    // register map entry ends with the split flag 0
    EXPECT_EQ(hex_of(bank, 2120, 14), "64 00 01 00 00 00 00 00 05 00 00 02 00 00");

    // The device parameter record.
    EXPECT_EQ(hex_of(bank, 0, 12), "00 00 00 00 00 00 00 00 00 00 00 00");
    // 2400 is 0x0960, stored little-endian as 60 09.
    EXPECT_EQ(hex_of(bank, 12, 12), "60 09 00 00 00 00 02 00 01 00 00 00");  // 2400 bit/s, even, 1
    EXPECT_EQ(hex_of(bank, 40, 24),
              "C0 A8 00 0A FF FF FF 00 FF FF FF FF 10 27 F6 01 F6 01 40 00 60 09 00 00");
    EXPECT_EQ(hex_of(bank, 64, 8), "00 00 02 00 01 00 00 00");
    // The default time-out 120000 ms is 0x1D4C0, and 0x5B is the C-field byte that the optional
    // settings below modify.
    EXPECT_EQ(hex_of(bank, 172, 9), "C0 D4 01 00 5B 00 00 00 00");  // 120000 ms, 0x5B, no exception
    // Non-zero bytes: 105 + 2 + 1 + 370 + 765 + 1020 + 55 + 247 + 247 + 64 + 105 + 2 + 1 + 405 + 91
    EXPECT_EQ(hex_of(bank, 0x7FC, 4), "98 0D 00 00");
    // The stored checksum 0x0D98 is 3480, the byte sum listed above; every byte from 181 up to the
    // checksum at 0x7FC (2044) must be zero.
    for (size_t i = 181; i < 0x7FC; ++i) ASSERT_EQ(bank[i], 0) << "byte " << i;
}

// Each case rewrites ParGen.xml with Sel_Dev forced to 1, so every case uses the extended layout
// and its checksum must be recomputed.
TEST_F(OneMeter, DeviceRecordTakesTheOptionalSettings) {
    struct Case {
        Attrs pargen;
        int profile;
        size_t offset;
        std::string bytes;
    };
    // TCP time-out 10 gives 600000 ms (0x927C0), while "ten" falls back to 120000. The fixed C
    // field turns 0x5B into 0xDB, or into 0xFB when its value is 1. Baud index 7 gives 38400
    // (0x9600), and index 9 gives the same bytes as the default 2400. The exception byte is 1 only
    // for profile 1 with Meter_Req_Type 0.
    const Case cases[] = {
        {{{"Gat_Enable", "1"}}, 1, 48, "C0 A8 00 01"},
        {{{"Meter_Baud", "7"}, {"Meter_Par", "2"}}, 1, 12, "00 96 00 00 00 00 03 00"},
        {{{"Meter_Baud", "9"}, {"Meter_Par", "0"}}, 1, 12, "60 09 00 00 00 00 00 00"},
        {{{"TCP_Conn_TimeOut", "10"}}, 1, 172, "C0 27 09 00"},
        {{{"TCP_Conn_TimeOut", "ten"}}, 1, 172, "C0 D4 01 00"},
        {{{"Enable_Use_Fix_C_Field", "1"}, {"Use_Fix_C_Field_Value", "1"}}, 1, 176, "FB 00 00 00"},
        {{{"Enable_Use_Fix_C_Field", "1"}}, 1, 176, "DB 00 00 00"},
        {{{"Meter_Req_Type", "0"}, {"Reply_Exception_Until_First_Read", "1"}}, 1, 180, "01"},
        {{{"Meter_Req_Type", "0"}, {"Reply_Exception_Until_First_Read", "1"}}, 1001, 180, "00"},
        {{{"Meter_Req_Type", "1"}, {"Reply_Exception_Until_First_Read", "1"}}, 1, 180, "00"},
    };
    for (const auto& c : cases) {
        Attrs attrs = c.pargen;
        attrs["Sel_Dev"] = "1";
        p.pargen(attrs);
        const auto bank = image(p.compile(c.profile), "bank.bin");
        const auto expected = hex(c.bytes);
        EXPECT_EQ(hex_of(bank, c.offset, expected.size()), c.bytes) << "offset " << c.offset;
        // The checksum is the plain sum of bytes 0 to 0x7FB as a 32-bit value.
        uint32_t sum = 0;
        for (size_t i = 0; i < 0x7FC; ++i) sum += bank[i];
        EXPECT_EQ(u32_at(bank, 0x7FC), sum);
    }
}

// Without ParGen.xml the image stops after the register map at 76, yet the header's tail offset
// still holds 76.
TEST(Bank7410, WithoutParGenTheTailIsLeftOutAndTheDeviceRecordKeepsItsDefaults) {
    Project p;
    p.mbus(node({}, var()));
    const auto bank = image(p.compile(1), "bank.bin");
    ASSERT_EQ(bank.size(), 76u);
    EXPECT_EQ(u32_at(bank, 8), 76u);  // the tail would start at the end
}

// With no network, all three offsets equal 12, so node table, map and tail coincide; 36 = 12
// header + 24 tail.
TEST(Bank7410, MissingNetworkGivesEmptyTables) {
    Project p;
    p.pargen();
    const auto bank = image(p.compile(1), "bank.bin");
    ASSERT_EQ(bank.size(), 36u);  // header + tail
    EXPECT_EQ(hex_of(bank, 0, 12), "0C 00 00 00 0C 00 00 00 0C 00 00 00");
    EXPECT_EQ(hex_of(bank, 32, 4), "00 00 00 FF");  // 0 nodes, 0 variables, node state
}

// The variable record and register map entry of one variable in the basic
// layout, without ParGen.xml: node table at 12, variable record at 32.
struct VarCase {
    const char* what;
    Attrs attrs;
    std::string var_record_tail;  // bytes 0..10 of the variable record
    std::string map_entry;        // 13 bytes
};

// Test names in ctest show the case, not its bytes.
inline void PrintTo(const VarCase& c, std::ostream* os) { *os << c.what; }

class BasicVariable : public ::testing::TestWithParam<VarCase> {};

// The register map is found through the header offset at 4 rather than by assuming it follows the
// variable record.
TEST_P(BasicVariable, RecordAndMapEntry) {
    Project p;
    p.mbus(node({}, var(GetParam().attrs)));
    const auto bank = image(p.compile(1), "bank.bin");
    const size_t map = u32_at(bank, 4);
    EXPECT_EQ(hex_of(bank, 32, 11), GetParam().var_record_tail);
    EXPECT_EQ(hex_of(bank, map, 13), GetParam().map_entry);
}

// With one variable the data offset is 0. The status offset and register count follow the size: 8
// bit gives status 2 in 1 register, 24 bit gives 4 in 2, variable length 7 gives 7 in 4. DIF codes
// run 1, 4, 7, 3, 6, 5, 0x0D for Dim 0, 2, 3, 4, 5, 6, 7, and Dim 12 falls back to the default's
// 2. Scale 300 is 0x012C, but it is dropped for floats. Function fields 1 and 2 swap.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BasicVariable,
    ::testing::Values(
        // type, function, DIF, register, data offset, scale, status offset
        VarCase{"8 bit", {{"Dim", "0"}}, "00 00 01 64 00 00 00 00 00 02 00", "64 00 01 00 00 00 00 00 05 00 00 02 00"},
        VarCase{"32 bit", {{"Dim", "2"}}, "00 00 04 64 00 00 00 00 00 04 00", "64 00 02 00 00 00 00 00 05 00 00 04 00"},
        VarCase{"64 bit", {{"Dim", "3"}}, "00 00 07 64 00 00 00 00 00 08 00", "64 00 04 00 00 00 00 00 05 00 00 08 00"},
        VarCase{"24 bit", {{"Dim", "4"}}, "00 00 03 64 00 00 00 00 00 04 00", "64 00 02 00 00 00 00 00 05 00 00 04 00"},
        VarCase{"48 bit", {{"Dim", "5"}}, "00 00 06 64 00 00 00 00 00 06 00", "64 00 03 00 00 00 00 00 05 00 00 06 00"},
        VarCase{"32 real", {{"Dim", "6"}}, "00 00 05 64 00 00 00 00 00 04 00", "64 00 02 00 00 00 00 00 05 00 00 04 00"},
        VarCase{"variable length 7", {{"Dim", "7"}, {"Length", "7"}}, "00 00 0D 64 00 00 00 00 00 07 00",
                "64 00 04 00 00 00 00 00 05 00 00 07 00"},
        VarCase{"size outside the list", {{"Dim", "12"}}, "00 00 02 64 00 00 00 00 00 02 00",
                "64 00 01 00 00 00 00 00 05 00 00 02 00"},
        VarCase{"scale published", {{"ModScale", "300"}}, "00 00 02 64 00 00 00 2C 01 02 00",
                "64 00 01 00 00 00 00 00 05 2C 01 02 00"},
        VarCase{"float: 4 bytes, 2 registers, no scale", {{"Dim", "3"}, {"Conv_Float", "1"}, {"ModScale", "300"}},
                "00 00 07 64 00 00 00 00 00 04 00", "64 00 02 00 00 00 00 00 05 00 00 04 00"},
        VarCase{"Force_Int32 is not read by the basic layout", {{"Dim", "3"}, {"Force_Int32", "1"}},
                "00 00 07 64 00 00 00 00 00 08 00", "64 00 04 00 00 00 00 00 05 00 00 08 00"},
        VarCase{"split time point: year register, 5 registers", {{"Type", "20"}, {"Dim", "2"}, {"TP_Mod_Regs", "1"}, {"TP_Mod_Year", "500"}},
                "14 00 04 F4 01 00 00 00 00 05 00", "F4 01 05 00 00 00 00 00 05 00 00 05 00"},
        VarCase{"time point in one value", {{"Type", "20"}, {"Dim", "2"}, {"TP_Mod_Year", "500"}},
                "14 00 04 64 00 00 00 00 00 04 00", "64 00 02 00 00 00 00 00 05 00 00 04 00"},
        VarCase{"function field 1 (minimum) becomes 2", {{"Fun_Field", "1"}}, "00 02 02 64 00 00 00 00 00 02 00",
                "64 00 01 00 00 00 00 00 05 00 00 02 00"},
        VarCase{"function field 2 (maximum) becomes 1", {{"Fun_Field", "2"}}, "00 01 02 64 00 00 00 00 00 02 00",
                "64 00 01 00 00 00 00 00 05 00 00 02 00"},
        VarCase{"function field 3 stays", {{"Fun_Field", "3"}}, "00 03 02 64 00 00 00 00 00 02 00",
                "64 00 01 00 00 00 00 00 05 00 00 02 00"}),
    [](const auto& info) {
        // gtest names allow only letters, digits and underscores, so every other character of the
        // description becomes '_'.
        std::string n = info.param.what;
        for (char& c : n) {
            // The cast avoids passing a negative char to isalnum.
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return n;
    });

// From byte 11 of the record: StoNumber 4294967295 fills FF FF FF FF, Tariff "0x10" reads as 16,
// Position 258 keeps its low byte 02, and Length is written as 0 because Dim is not 7.
TEST(Bank7410, VariableRecordTailFields) {
    Project p;
    p.mbus(node({}, var({{"Unit", "3"}, {"StoNumber", "4294967295"}, {"Tariff", "0x10"}, {"VIFE", "255"},
                         {"BCDtoINT", "1"}, {"Conv_Float", "1"}, {"TP_Mod_Regs", "1"}, {"Position", "258"},
                         {"Length", "7"}})));
    const auto bank = image(p.compile(1), "bank.bin");
    // unit 3, storage FFFFFFFF, tariff 16, VIFE 255, BCD 1, length 0 (not variable
    // length), VIF length 0, VIF address 63, float 1, time point option 1, position 258 & 0xFF
    EXPECT_EQ(hex_of(bank, 32 + 11, 20), "03 FF FF FF FF 10 00 00 00 FF 01 00 00 3F 00 00 00 01 01 02");
}

// Only Type 21 writes text; the text area begins at 125 = 32 + 3 × 31 and the map follows it at
// 130 = 125 + 5.
TEST(Bank7410, PlainTextVifIsWrittenLastCharacterFirst) {
    Project p;
    p.mbus(node({}, var({{"Type", "21"}, {"VIF_ASCII", "ABC"}}) + var({{"Type", "0"}, {"VIF_ASCII", "XYZ"}}) +
                        var({{"Type", "21"}, {"VIF_ASCII", "k°"}})));
    const auto bank = image(p.compile(1), "bank.bin");
    // node 12..31, variables 32..124, text area from 125
    EXPECT_EQ(hex_of(bank, 32 + 23, 5), "03 7D 00 00 00");  // 3 characters at 125
    // A variable without text still records the current text offset, 128 (0x80).
    EXPECT_EQ(hex_of(bank, 63 + 23, 5), "00 80 00 00 00");  // no text, the current offset
    EXPECT_EQ(hex_of(bank, 94 + 23, 5), "02 80 00 00 00");  // two characters
    // "k°" counts as two characters, stored reversed with the low 8 bits of each, so B0 comes
    // before 6B.
    EXPECT_EQ(hex_of(bank, 125, 5), "43 42 41 B0 6B");      // "CBA", then '°' (low 8 bits) and 'k'
    EXPECT_EQ(u32_at(bank, 4), 130u);
}

// Enable "true" counts as disabled, so the first node has no variables; Node_Enable 2 drops the
// second node; only the third node's second variable survives.
TEST(Bank7410, DisabledVariablesAndNodesLeaveNoTrace) {
    Project p;
    p.pargen();
    p.mbus(node({{"Descrizione", "all disabled"}}, var({{"Enable", "0"}}) + var({{"Enable", "true"}})) +
           node({{"Node_Enable", "2"}}, var()) +
           node({{"ID_Primary", "7"}}, var({{"Enable", "0"}}) + var({{"ModReg", "300"}})));
    const auto bank = image(p.compile(1), "bank.bin");
    ASSERT_EQ(bank.size(), 100u);  // one node with one variable
    EXPECT_EQ(hex_of(bank, 12, 5), "00 00 00 00 07");
    EXPECT_EQ(hex_of(bank, 96, 3), "01 01 00");  // counts
}

TEST(Bank7410, ManufacturerDataShiftsTheDataAreaInTheExtendedLayoutOnly) {
    Project p;
    p.pargen({{"Sel_Dev", "1"}});
    const std::string net = node({}, var()) +
                            node({{"Manufacturer_Specific_Data", "400"}, {"MSD_Length", "10"}, {"MSD_Offset", "3"}},
                                 var() + var());
    p.mbus(net);
    auto bank = image(p.compile(1), "bank.bin");
    // In the extended layout node records are 29 bytes, so the second node starts at 2090.
    const size_t node2 = 2061 + 29;
    // Address_Arr_Calcolato 4 (after the first meter's value and status), manufacturer data published
    EXPECT_EQ(hex_of(bank, node2 + 21, 8), "90 01 0A 03 04 00 00 00");
    // Variable records are 30 bytes here; the second node's data starts at 4 + 10 = 14, so its
    // values land at 14/16 and 18/20.
    const size_t vars = 2061 + 2 * 29;
    EXPECT_EQ(hex_of(bank, vars + 30 + 5, 6), "0E 00 00 00 10 00");  // data 14, status 16
    EXPECT_EQ(hex_of(bank, vars + 60 + 5, 6), "12 00 00 00 14 00");  // data 18, status 20

    // In the basic layout the same network is not shifted: data 4 and status 6.
    p.pargen({{"Sel_Dev", "0"}});
    bank = image(p.compile(1), "bank.bin");
    const size_t basic_vars = 12 + 2 * 20;
    EXPECT_EQ(hex_of(bank, basic_vars + 31 + 5, 6), "04 00 00 00 06 00");
}

TEST(Bank7410, ExtendedLayoutReadsInt32OptionsAndPostOperation) {
    Project p;
    p.pargen({{"Sel_Dev", "1"}});
    p.mbus(node({{"Cut_After", "3"}, {"Access_Number", "900"}},
                var({{"Dim", "3"}, {"Force_Int32", "1"}, {"BCDtoINT", "1"}, {"Post_Operation", "8"},
                     {"Position", "2"}}) +
                    var({{"Type", "20"}, {"TP_Mod_Regs", "1"}, {"TP_Mod_Year", "500"}})));
    const auto bank = image(p.compile(1), "bank.bin");
    // Cut_After 3 is stored as 4, and access number 900 is 0x0384.
    EXPECT_EQ(bank[2061 + 20], 4);                        // Cut_After 3 + 1
    EXPECT_EQ(hex_of(bank, 2061 + 27, 2), "84 03");        // access number 900
    const size_t v1 = 2061 + 29;
    // Dim 3 is normally 8 bytes, but Force_Int32 reduces it to 4, so the status follows at 4.
    EXPECT_EQ(hex_of(bank, v1 + 5, 6), "00 00 00 00 04 00");  // forced to Int32: 4 bytes
    EXPECT_EQ(hex_of(bank, v1 + 27, 3), "06 02 08");           // options Int32|BCD, position, post op
    const size_t v2 = v1 + 30;
    // The split time point starts at data 6, after the first value and its status, and takes 6
    // bytes, so its status sits at 12.
    EXPECT_EQ(hex_of(bank, v2 + 3, 8), "F4 01 06 00 00 00 0C 00");  // year register, data 6, status 12
    // The extended header starts at 2049, so the map offset is read at 2053.
    const size_t map = u32_at(bank, 2053);
    // The second map entry starts 14 bytes in: register 500, 6 registers, data 6, status 12, split
    // flag 1.
    EXPECT_EQ(hex_of(bank, map + 14, 14), "F4 01 06 06 00 00 00 00 05 00 00 0C 00 01");
}

TEST(Bank7410, IdentifierField) {
    struct Case {
        Attrs attrs;
        std::string bytes;
    };
    // Secondary IDs are packed as BCD from their lowest 8 digits. Primary 300 (0x12C) keeps 0x2C,
    // and non-numeric text gives 1. A numeric ID attribute wins over both (77 becomes 0x4D, and
    // 4294967301 truncates to 5), while a non-numeric ID is ignored.
    const Case cases[] = {
        {{{"Node_ID_Type", "1"}, {"ID_Secondary", "1234"}}, "01 00 00 12 34"},
        {{{"Node_ID_Type", "1"}, {"ID_Secondary", "12345678"}}, "01 12 34 56 78"},
        {{{"Node_ID_Type", "1"}, {"ID_Secondary", "99999999"}}, "01 99 99 99 99"},
        {{{"Node_ID_Type", "1"}, {"ID_Secondary", "123456789"}}, "01 23 45 67 89"},  // 8 lowest digits
        {{{"ID_Primary", "300"}}, "00 00 00 00 2C"},                                  // low byte
        {{{"ID_Primary", "x"}}, "00 00 00 00 01"},
        {{{"ID", "77"}, {"ID_Primary", "5"}}, "00 00 00 00 4D"},
        {{{"ID", "4294967301"}}, "00 00 00 00 05"},  // 64-bit, truncated to 32
        {{{"ID", "87654321"}, {"Node_ID_Type", "1"}, {"ID_Secondary", "5"}}, "01 87 65 43 21"},
        {{{"ID", "junk"}, {"Node_ID_Type", "1"}, {"ID_Secondary", "42"}}, "01 00 00 00 42"},
    };
    for (const auto& c : cases) {
        Project p;
        p.mbus(node(c.attrs, var()));
        const auto bank = image(p.compile(1), "bank.bin");
        EXPECT_EQ(hex_of(bank, 12, 5), c.bytes);
        // The identification bytes reappear at offset 5 of the register map entry.
        EXPECT_EQ(hex_of(bank, u32_at(bank, 4) + 5, 4), c.bytes.substr(3));  // register map too
    }
}

TEST(Bank7410, ErrorsNameFileNodeVariableAttributeAndText) {
    struct Case {
        std::string network;
        std::vector<std::string> parts;
    };
    // Each message must name the file, the 1-based node and variable with their descriptions, the
    // attribute and its text; a missing required attribute is reported as "missing".
    const Case cases[] = {
        {node({}, var()) + node({{"Descrizione", "Water"}}, var({{"Enable", "0"}}) + var({{"Type", "abc"}})),
         {"M_Bus.xml", "node 2", "\"Water\"", "variable 2", "\"Type\"", "\"abc\""}},
        {node({}, "<Variabile Enable=\"1\" Desc=\"Flow\" Type=\"0\" Fun_Field=\"0\" Dim=\"1\" ModReg=\"5\"/>"),
         {"node 1", "\"Heat meter\"", "variable 1", "\"Flow\"", "\"ModScale\"", "missing"}},
        {node({}, var({{"Fun_Field", ""}})), {"\"Fun_Field\"", "\"\""}},
        {node({}, var({{"Dim", "1.5"}})), {"\"Dim\"", "\"1.5\""}},
        {node({}, var({{"ModReg", "99999999999"}})), {"\"ModReg\"", "\"99999999999\""}},
    };
    for (const auto& c : cases) {
        Project p;
        p.mbus(c.network);
        // The second argument is the failure text used when compile does not throw.
        const std::string m = testing::error_message([&] { p.compile(1); }, "no error for " + c.network);
        for (const auto& part : c.parts) EXPECT_NE(m.find(part), std::string::npos) << m;
    }
}

// Non-numeric optional node and variable attributes fall back: Cut_After 250, node state 0, unit,
// storage and tariff 0, position 1.
TEST(Bank7410, OptionalAttributesThatAreNotNumbersTakeTheirDefaults) {
    Project p;
    p.mbus(node({{"Cut_After", "many"}, {"Node_State", "x"}},
                var({{"Unit", "kWh"}, {"StoNumber", "-"}, {"Position", "first"}, {"Length", "?"}})));
    p.pargen({{"Sel_Dev", "1"}});
    const auto bank = image(p.compile(1), "bank.bin");
    EXPECT_EQ(bank[2061 + 20], 250);
    EXPECT_EQ(hex_of(bank, 2061 + 13, 2), "00 00");
    // Bytes 11 to 19 of the variable record at 2090 hold unit, storage and tariff, all zero.
    EXPECT_EQ(hex_of(bank, 2090 + 11, 9), "00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(bank[2090 + 28], 1);  // position 1
}

// A required tail setting that is not a number aborts with the file, attribute and text named.
TEST(Bank7410, TailSettingThatIsNotANumberEndsTheCompilation) {
    Project p;
    p.mbus(node({}, var()));
    p.pargen({{"IP_3", "zero"}});
    const std::string m = testing::error_message([&] { p.compile(1); });
    EXPECT_NE(m.find("ParGen.xml"), std::string::npos) << m;
    EXPECT_NE(m.find("\"IP_3\""), std::string::npos) << m;
    EXPECT_NE(m.find("\"zero\""), std::string::npos) << m;
    // The node state and the connection time-out have their defaults instead.
    p.pargen({{"Node_State", "none"}, {"TCP_Conn_TimeOut", "x"}});
    // Node_State "none" leaves the default 0xFF as the last byte.
    const auto bank = image(p.compile(1), "bank.bin");
    EXPECT_EQ(bank.back(), 0xFF);
}

// "0x1F7" reads as 503 and "$0B" as 11; the tail's IP starts at 76 and the port 13 bytes later.
TEST(Bank7410, HexadecimalSettingsAreNumbers) {
    Project p;
    p.mbus(node({}, var()));
    p.pargen({{"TCP_Port", "0x1F7"}, {"IP_4", "$0B"}, {"Node_State", "17"}});
    const auto bank = image(p.compile(1), "bank.bin");
    EXPECT_EQ(hex_of(bank, 76, 4), "C0 A8 00 0B");
    EXPECT_EQ(hex_of(bank, 76 + 13, 2), "F7 01");
    EXPECT_EQ(bank.back(), 17);
}

}  // namespace
}  // namespace gatecraft::compiler::test
