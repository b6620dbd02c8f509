// The general block and network image: bank1/bank2 and the ESP32 forms.
#include <gtest/gtest.h>

#include "common/error.h"
#include "compiler_fixture.h"

namespace gatecraft::compiler::test {
namespace {

// Builds a node record for the wireless models: MBus_Type 0 plus a manufacturer, an address, a
// version, a device type and encryption off. Overrides replace these defaults or add keys, and
// node() then adds its own meter defaults. The address 305419896 is 0x12345678, which later tests
// expect as 12 34 56 78. The manufacturer 1234 is 0x04D2, which later tests expect as D2 04.
std::string wireless_node(const Attrs& overrides, const std::string& vars) {
    Attrs attrs{{"MBus_Type", "0"}, {"wMBus_ManID", "1234"}, {"wMBus_Add", "305419896"}, {"wMBus_Ver", "1"},
                {"wMBus_DevType", "7"}, {"wMBus_En_Key", "0"}};
    // Copying over the defaults makes every override win, including keys the defaults lack, such
    // as wMBus_Key_n or wMBus_RSSI.
    for (const auto& [k, v] : overrides) attrs[k] = v;
    return node(attrs, vars);
}

// Compares the whole bank2.bin of one wired meter byte for byte. The offsets follow from the
// record sizes: a 21-byte header (mark plus five 32-bit pointers), then the 31-byte node at 21, so
// 52. The 31-byte variable at 52 gives 83, and the 14-byte register map entry gives 97 for the
// tail. The wireless pointers equal the ends of the wired sections, so those sections are empty.
TEST(BankGeneral, Profile6OneWiredMeter) {
    Project p;
    p.pargen({{"Sel_Dev_MBus_Present", "1"}});
    p.mbus(node({}, var()));
    const auto bank2 = image(p.compile(6), "bank2.bin");
    const auto expected = hex(
        // mark; wired node table 21, wired map 83, tail 97, wireless node table 52, wireless map 97
        "40  15 00 00 00  53 00 00 00  61 00 00 00  34 00 00 00  61 00 00 00"
        // node (31): ..., Add 52, ..., Cut_After 250, ..., data area 0, RSSI 0, access 0
        "00  00 00 00 05  01 00  34 00 00 00  00 00  00 00  00 00  00 00 00  FA  00 00  00  00  00 00  00 00  00 00"
        // variable (31): ..., VIF address 83, options 0, position 1 (16 bit), post operation 0
        "00 00 02  64 00  00 00  00 00  02 00  00  00 00 00 00  00 00 00 00  00 00 00  53 00 00 00  00  01 00  00"
        "64 00  01  00 00  00 00 00 05  00 00  02 00  00"
        // tail: addresses, gateway as typed, gateway off, port 502 (fixed), baud 3,
        // parity 1, polling 0, delay 100, 1 wired meter, 1 variable, node state 255,
        // no wireless meter, delay again in 32 bits
        "C0 A8 00 0A  FF FF FF 00  C0 A8 00 01  00  F6 01  03  01  00  64 00  01  01 00  FF  00  00 00  64 00 00 00");
    // Comparing hex strings makes a failure print both images readably instead of two byte
    // vectors.
    EXPECT_EQ(hex_of(bank2), hex_of(expected));
}

// With Sel_Dev_MBus_Present 0 the wired meter is left out. All five header pointers then equal 21
// (0x15), and the image is the header plus a 31-byte tail, 52 bytes.
TEST(BankGeneral, Profile6WithoutWiredBusDropsTheWiredMeter) {
    Project p;
    p.pargen({{"Sel_Dev_MBus_Present", "0"}});
    p.mbus(node({}, var()));
    const auto bank2 = image(p.compile(6), "bank2.bin");
    ASSERT_EQ(bank2.size(), 52u);
    EXPECT_EQ(hex_of(bank2, 0, 21), "40 15 00 00 00 15 00 00 00 15 00 00 00 15 00 00 00 15 00 00 00");
    // Offset 20 of the tail is the wired meter count, matching the 01 after the delay in the full
    // tail of the test above.
    EXPECT_EQ(bank2[21 + 20], 0);  // no wired meters
}

// Profile 1 yields all five images. Here the ESP32 forms are checked against the plain ones: zero
// padding, pointers rebased to absolute addresses, and a network address in the general block.
TEST(BankGeneral, Profile1ImagesAndEsp32Forms) {
    Project p;
    p.pargen();
    p.mbus(node({}, var()));
    const auto c = p.compile(1);
    const auto bank1 = image(c, "bank1.bin");
    const auto bank1_esp = image(c, "bank1_ESP32.bin");
    const auto bank2 = image(c, "bank2.bin");
    const auto bank2_esp = image(c, "bank2_ESP32.bin");
    ASSERT_EQ(bank1.size(), 3072u);
    // With no wireless meter, the upper 1024 bytes of bank1.bin, where the wireless meter table
    // sits, stay zero.
    for (size_t i = 2048; i < 3072; ++i) ASSERT_EQ(bank1[i], 0) << i;
    ASSERT_EQ(bank1_esp.size(), 2048u);
    // bank2_ESP32.bin is bank2.bin behind 1024 zero bytes, so every offset below is shifted by
    // 1024.
    ASSERT_EQ(bank2_esp.size(), 1024 + bank2.size());
    for (size_t i = 0; i < 1024; ++i) ASSERT_EQ(bank2_esp[i], 0) << i;
    EXPECT_EQ(bank2_esp[1024], 0x40);
    // The pointers become absolute: 0x310000 + 1024 (0x400) + 21 (0x15) = 0x310415.
    EXPECT_EQ(u32_at(bank2_esp, 1025), 0x310415u);                 // wired node table
    // The node's Add at node offset 7 points to its variable at 52: 0x310415 + 31 = 0x310434.
    EXPECT_EQ(u32_at(bank2_esp, 1024 + 21 + 7), 0x310415u + 31);   // the node's Add
    EXPECT_EQ(u32_at(bank2_esp, 1024 + 52 + 23), 0x310453u);       // VIF address: 0x310000 + 1024 + 83
    // The plain bank2.bin keeps the same pointer relative to the image: 52.
    EXPECT_EQ(u32_at(bank2, 21 + 7), 52u);
    // Profile 1 publishes its own port and polling type.
    EXPECT_EQ(hex_of(bank2, 97 + 13, 5), "F6 01 03 01 01");
    // The block differs only by the network address at 1396, and each has its own checksum.
    EXPECT_EQ(u32_at(bank1_esp, 1396), 0x310400u);
    // Only the ESP32 block holds a network address. 0x310400 is the base plus the 1024 bytes of
    // padding, and the plain block leaves it zero.
    EXPECT_EQ(u32_at(bank1, 1396), 0u);
    // Walks every byte before the checksum at 0x7FC (2044), skipping the four address bytes
    // 1396..1399.
    for (size_t i = 0; i < 0x7FC; ++i) {
        if (i < 1396 || i >= 1400) {
            ASSERT_EQ(bank1[i], bank1_esp[i]) << i;
        }
    }
    // Each block's checksum is the plain byte sum of its first 0x7FC bytes, stored little-endian
    // at 0x7FC. At most 2044 × 255 fits easily in 32 bits.
    for (const auto* block : {&bank1, &bank1_esp}) {
        uint32_t sum = 0;
        for (size_t i = 0; i < 0x7FC; ++i) sum += (*block)[i];
        EXPECT_EQ(u32_at(*block, 0x7FC), sum);
    }
}

// No pargen() call, so no ParGen.xml exists and profile 7 must fall back to built-in values for
// the whole general record.
TEST(BankGeneral, GeneralRecordDefaultsWithoutParGen) {
    Project p;
    const auto bank1 = image(p.compile(7), "bank1.bin");
    // One expected run of bytes at a fixed offset in bank1.bin.
    struct Field {
        size_t offset;
        std::string bytes;
    };
    const Field fields[] = {
        {0, "90 D0 03 00  90 D0 03 00  80 25 00 00"},  // 250000, 250000, 9600
        {40, "C0 A8 00 05  FF FF FF 00  FF FF FF FF  10 27 00 00  00 00 00 01  80 25 00 00"},
        {72, "C0 A8 00 0A"},
        {504, "00 00 00 00  00 00 00 00"},  // set only from a ParGen.xml
        {526, "01 00 00 01 00 00 08 00 00 08"},
        {570, "BF"},
        {590, "01"},
        {596, "00 88 06 00  C0 D4 01 00"},
        {728, "00 00 00 00"},
    };
    // The length comes from the expected bytes, so each row checks exactly the bytes it lists and
    // nothing past them.
    for (const auto& f : fields) {
        EXPECT_EQ(hex_of(bank1, f.offset, hex(f.bytes).size()), hex_of(hex(f.bytes))) << f.offset;
    }
    // Compiling again for bank2.bin also confirms that the same project compiles twice.
    const auto bank2 = image(p.compile(7), "bank2.bin");
    // Without ParGen.xml only the 21-byte header is written, and the tail pointer at 9 (the third
    // 32-bit pointer) points at its end.
    EXPECT_EQ(bank2.size(), 21u);  // no tail without ParGen.xml
    EXPECT_EQ(u32_at(bank2, 9), 21u);
}

// Each case sets a few ParGen.xml elements and checks one run of the general record. This shows
// profile-dependent choices. For example, TCP_Port 1502 (0x05DE) is written as DE 05 for profiles
// 1 and 7, while profile 6 always writes F6 01 (502). Mod_Id 300 (0x12C) shows as 2C, "none" gives
// 1, and profile 7 writes 0.
TEST(BankGeneral, GeneralRecordFieldsByProfile) {
    struct Case {
        int profile;
        Attrs pargen;
        size_t offset;
        std::string bytes;
    };
    const Case cases[] = {
        {1, {}, 40, "C0 A8 00 0A  FF FF FF 00  FF FF FF FF"},  // gateway off: FF FF FF FF
        {1, {{"Gat_Enable", "1"}}, 48, "C0 A8 00 01"},
        {1, {{"Gat_Enable", "1"}}, 1628, "C0 A8 00 0A  FF FF FF 00  C0 A8 00 01"},
        {1, {}, 1636, "FF FF FF FF"},
        {1, {{"TCP_Port", "1502"}}, 54, "DE 05 DE 05 00 02"},
        {1001, {}, 59, "01"},
        {7, {{"TCP_Port", "1502"}}, 54, "DE 05 DE 05 00 02"},
        {6, {{"TCP_Port", "1502"}}, 54, "F6 01 F6 01 00 04"},
        {2, {}, 59, "04"},
        {6, {{"Mod_Id", "300"}}, 20, "2C 00 00 00"},
        {6, {{"Mod_Id", "none"}}, 20, "01 00 00 00"},
        {7, {{"Mod_Id", "9"}}, 20, "00 00 00 00"},
        {6, {{"Mod_Baud", "0"}}, 496, "B0 04 00 00"},
        {6, {{"Mod_Baud", "6"}}, 496, "00 E1 00 00"},
        {6, {{"Mod_Baud", "7"}}, 496, "00 C2 01 00"},
        {1, {}, 496, "00 00 00 00"},
        {6, {}, 504, "00 4B 00 00  60 09 00 00"},  // 19200; M-Bus 2400
        {6, {{"Meter_Baud", "0"}}, 508, "2C 01 00 00"},
        {6, {{"Meter_Baud", "8"}}, 508, "60 09 00 00"},
        {6, {{"Mod_Par", "1"}, {"Meter_Par", "2"}}, 520, "02 00 00 01"},
        {6, {{"Mod_Par", "2"}, {"Meter_Par", "1"}}, 520, "01 00 00 02"},
        {6, {{"Mod_StopBit", "1"}}, 526, "02"},
        {6, {{"Mod_StopBit", "5"}}, 526, "01"},
        {6, {{"Mod_StopBit", "x"}}, 526, "01"},
        {7, {{"Mod_StopBit", "1"}}, 526, "01"},
        {6, {}, 528, "01 01 00 00 08 00 08"},
        {7, {{"wMBus_Mode", "1"}}, 568, "05"},
        {7, {{"wMBus_Mode", "2"}}, 568, "0F"},
        {7, {{"wMBus_Mode", "3"}}, 568, "11"},
        {7, {{"wMBus_Mode", "4"}}, 568, "0B"},
        {7, {{"wMBus_Mode", "5"}}, 568, "01"},
        {7, {{"wMBus_Radio_Channel", "6"}}, 582, "06 00 03 05 05"},
        {7, {{"Reset_24H", "1"}}, 594, "01"},
        {7, {{"TCP_Conn_TimeOut", "3"}}, 600, "20 BF 02 00"},
        {6, {{"TCP_Conn_TimeOut", "3"}}, 600, "C0 D4 01 00"},
        {1, {{"Enable_Use_Fix_C_Field", "1"}, {"Use_Fix_C_Field_Value", "1"}}, 728, "FB 00 00 00"},
        {1, {}, 728, "5B 00 00 00"},
        {1, {{"Meter_Req_Type", "0"}, {"Reply_Exception_Until_First_Read", "1"}}, 736, "01"},
        {1001, {{"Meter_Req_Type", "0"}, {"Reply_Exception_Until_First_Read", "1"}}, 736, "00"},
        {7, {{"MBus_Convert_Float_Option_Words_Order", "1"}}, 739, "01"},
        {7, {{"Meter_Extention_TimeOut", "5000"}}, 872, "88 13 00 00"},
        {1, {{"Eth_Conn_DHCP_Cable", "1"}}, 878, "01 00"},
        {7, {{"Eth_Conn_DHCP_Cable", "1"}}, 878, "00 00"},
    };
    // A fresh Project per case keeps one case's ParGen.xml from leaking into the next.
    for (const auto& c : cases) {
        Project p;
        p.pargen(c.pargen);
        // Variant 1 is passed so that profile 2 compiles the bank1/bank2 form; profile 2 with
        // variant 0 yields only bank.bin, which lacks the general record.
        const auto bank1 = image(p.compile(c.profile, 1), "bank1.bin");
        EXPECT_EQ(hex_of(bank1, c.offset, hex(c.bytes).size()), hex_of(hex(c.bytes)))
            << "profile " << c.profile << " offset " << c.offset;
    }
}

// Mixes wireless and wired meters. Checks that wireless meters fill bank1's meter table in network
// order and that their nodes and map follow the wired ones in bank2.bin.
TEST(BankGeneral, WirelessMetersFillTheMeterTableAndFollowTheWiredOnes) {
    Project p;
    p.pargen({{"Sel_Dev_MBus_Present", "1"}});
    Attrs keys{{"wMBus_En_Key", "1"}};
    // Keys 1..16 become the key bytes 01..10 in the meter table row.
    for (int k = 1; k <= 16; ++k) keys["wMBus_Key_" + std::to_string(k)] = std::to_string(k);
    // The third wireless meter carries the keys but with encryption off, so its key bytes must
    // come out zero. Its address 4294967295 is 0xFFFFFFFF.
    Attrs unused_keys = keys;
    unused_keys["wMBus_En_Key"] = "0";
    unused_keys["wMBus_Add"] = "4294967295";
    // Network order: keyed wireless, wired, wireless without a variable, then wireless with two
    // variables.
    p.mbus(wireless_node(keys, var({{"ModReg", "10"}})) + node({}, var()) +
           wireless_node({{"wMBus_RSSI", "77"}}, "") +  // no variable: dropped
           wireless_node(unused_keys, var({{"ModReg", "20"}}) + var({{"ModReg", "22"}})));
    const auto c = p.compile(7);
    const auto bank1 = image(c, "bank1.bin");
    // Offset 564 holds the wireless meter count: 2, because the meter without a variable is
    // dropped.
    EXPECT_EQ(bank1[564], 2);
    // Each meter table row is 32 bytes, starting at 2048: manufacturer D2 04, address low byte
    // first, version, device type, the 16 key bytes, then a flag.
    EXPECT_EQ(hex_of(bank1, 2048, 32),
              "D2 04 78 56 34 12 01 07 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 01 00 00 00 00 00 00 00");
    EXPECT_EQ(hex_of(bank1, 2080, 32),
              "D2 04 FF FF FF FF 01 07 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    // The 30 rows after the two used ones stay zero up to the end of the 3072-byte block.
    for (size_t i = 2112; i < 3072; ++i) ASSERT_EQ(bank1[i], 0) << i;

    // The sizes follow from the record counts: 3 nodes × 31 and 4 variables × 31 from 21 give 238.
    // Then 1 wired map entry of 14 gives 252, and 3 wireless map entries of 14 give 294.
    const auto bank2 = image(c, "bank2.bin");
    // nodes: wired at 21, wireless at 52 and 83; variables from 114 (4 of 31 bytes);
    // wired register map at 238, wireless at 252, tail at 294
    EXPECT_EQ(hex_of(bank2, 1, 20), "15 00 00 00 EE 00 00 00 26 01 00 00 34 00 00 00 FC 00 00 00");
    // wireless node: type 0, address most significant byte first, 1 variable, Add 145,
    // no SND_NKE/reset, ..., Cut_After 0, data area after the wired meter (4)
    EXPECT_EQ(hex_of(bank2, 52, 31),
              "00 12 34 56 78 01 00 91 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 04 00 00 00 00 00");
    // First wireless map entry: register 10, the address written most significant byte first.
    EXPECT_EQ(hex_of(bank2, 252, 14), "0A 00 01 04 00 12 34 56 78 00 00 06 00 00");
    // tail: 1 wired meter with 1 variable, node state, 2 wireless meters with 3 variables
    EXPECT_EQ(hex_of(bank2, 294 + 20, 7), "01 01 00 FF 02 03 00");
    // The compiled result lists only the two wireless meters that have variables.
    EXPECT_EQ(c.wireless.size(), 2u);
}

// 32 wireless meters compile, and a 33rd ends the compilation with a message naming the limit and
// the extra meter.
TEST(BankGeneral, WirelessMeterLimit) {
    std::string net;
    // Distinct addresses 0..31 keep the meters apart.
    for (int i = 0; i < 32; ++i) net += wireless_node({{"wMBus_Add", std::to_string(i)}}, var());
    Project p;
    p.mbus(net);
    EXPECT_EQ(image(p.compile(7), "bank1.bin")[564], 32);
    // The extra meter gets a description so the message can be checked for it.
    p.mbus(net + wireless_node({{"Descrizione", "one too many"}}, var()));
    const std::string m = testing::error_message([&] { p.compile(7); }, "33 wireless meters accepted");
    EXPECT_NE(m.find("32"), std::string::npos) << m;
    EXPECT_NE(m.find("one too many"), std::string::npos) << m;
}

// Profile 1 ignores the wireless attributes, so a node built by wireless_node counts as a wired
// meter at ID_Primary 5.
TEST(BankGeneral, WirelessAttributesCountOnlyForTheWirelessModels) {
    Project p;
    p.mbus(wireless_node({}, var()));
    const auto c = p.compile(1);
    EXPECT_EQ(c.wired.size(), 1u);
    const auto bank2 = image(c, "bank2.bin");
    // The wired node record at 21 starts with type 0 and the 32-bit primary address 5.
    EXPECT_EQ(hex_of(bank2, 21, 5), "00 00 00 00 05");  // a wired meter at primary address 5
}

}  // namespace
}  // namespace gatecraft::compiler::test
