// bank.bin of the serial Modbus models (profiles 2 to 5).
#include <gtest/gtest.h>

#include "common/error.h"
#include "compiler_fixture.h"

namespace gatecraft::compiler::test {
namespace {

TEST(BankSerial, OneMeterImageIsNinetySixBytes) {
    Project p;
    p.pargen();
    p.mbus(node({}, var()));
    const auto bank = image(p.compile(4), "bank.bin");
    const auto expected = hex(
        "0C 00 00 00  45 00 00 00  53 00 00 00"  // node table 12, register map 69, tail 83
        // node (27): ..., Add 39, ..., Cut_After 250, no manufacturer data, data area 0
        "00  00 00 00 05  01 00  27 00 00 00  00 00  00 00  00 00  00 00 00  FA  00 00  00  00  00 00"
        // variable (30): ..., VIF address 69, options 0, position 1, post operation 0
        "00 00 02  64 00  00 00  00 00  02 00  00  00 00 00 00  00 00 00 00  00 00 00  45 00 00 00  00 01 00"
        "64 00  01  00 00  00 00 00 05  00 00  02 00  00"
        // tail: port choice 0 (both RS232), Modbus baud 7, parity 0, address 1, RTU,
        // M-Bus baud 3, parity 1, on request, delay 100, 1 node, 1 variable
        "00 07 00 01 00  03 01 01  64 00  01  01 00");
    EXPECT_EQ(hex_of(bank), hex_of(expected));
}

TEST(BankSerial, SerialPortChoiceAndProtocol) {
    struct Case {
        int profile;
        Attrs pargen;
        uint8_t port;
        uint8_t ascii;
    };
    const Case cases[] = {
        {4, {{"Mod_Ser", "1"}, {"MBUS_Ser", "0"}}, 0, 0},
        {4, {{"Mod_Ser", "0"}, {"MBUS_Ser", "1"}}, 1, 0},
        {4, {{"Mod_Ser", "0"}, {"MBUS_Ser", "0"}}, 2, 0},
        {4, {{"Mod_Ser", "1"}, {"MBUS_Ser", "1"}}, 0, 0},
        {5, {{"Mod_Ser", "0"}}, 1, 0},
        {2, {{"Mod_Ser", "0"}, {"MBUS_Ser", "x"}}, 0, 0},  // MBUS_Ser only matters to the 7440
        {3, {{"Mod_Ser", "1"}}, 1, 0},
        {5, {{"Mod_Protocol", "1"}}, 1, 1},
        {5, {{"Mod_Protocol", "2"}}, 1, 0},
        {5, {{"Mod_Protocol", "3"}}, 1, 0},
        {5, {{"Mod_Protocol", "4"}}, 1, 1},
        {5, {{"Mod_Protocol", "9"}}, 1, 0},
    };
    for (const auto& c : cases) {
        Project p;
        p.pargen(c.pargen);
        p.mbus(node({}, var()));
        const auto bank = image(p.compile(c.profile, 0), "bank.bin");
        ASSERT_EQ(bank.size(), 96u);
        EXPECT_EQ(bank[83], c.port) << "profile " << c.profile;
        EXPECT_EQ(bank[87], c.ascii) << "profile " << c.profile;
    }
}

TEST(BankSerial, TimePointOfANodeListedByPositionTakesSixRegisters) {
    Project p;
    p.mbus(node({{"Var_List_Type", "1"}}, var({{"Type", "0"}, {"TP_Mod_Regs", "1"}, {"TP_Mod_Year", "40"}})) +
           node({{"ID_Primary", "6"}}, var()));
    const auto bank = image(p.compile(5), "bank.bin");
    // nodes at 12 and 39, variables at 66 and 96, register map at 126
    EXPECT_EQ(hex_of(bank, 66 + 3, 8), "28 00 00 00 00 00 06 00");  // year register, data 0, status 6
    EXPECT_EQ(hex_of(bank, 39 + 25, 2), "08 00");                     // next meter's data area at 8
    EXPECT_EQ(hex_of(bank, 126, 14), "28 00 06 00 00 00 00 00 05 00 00 06 00 01");
}

TEST(BankSerial, ReadsManufacturerDataButNotTheAccessNumber) {
    Project p;
    p.mbus(node({{"Manufacturer_Specific_Data", "7"}, {"MSD_Length", "3"}, {"Access_Number", "9"}},
                var({{"Force_Int32", "1"}, {"Dim", "3"}, {"Post_Operation", "2"}})));
    const auto bank = image(p.compile(4), "bank.bin");
    ASSERT_EQ(bank.size(), 83u);  // node records are 27 bytes: no access number
    EXPECT_EQ(hex_of(bank, 12 + 21, 6), "07 00 03 00 00 00");
    EXPECT_EQ(hex_of(bank, 39 + 5, 6), "03 00 00 00 07 00");  // after 3 bytes, 4 bytes Int32
    EXPECT_EQ(hex_of(bank, 39 + 27, 3), "02 01 02");
}

TEST(BankSerial, SettingsWithoutDefaultEndTheCompilation) {
    for (const char* element : {"Mod_Baud", "Mod_Par", "Mod_Id", "Mod_Protocol", "Meter_Req_Delay", "Mod_Ser"}) {
        Project p;
        p.pargen({{element, "n/a"}});
        const std::string m = testing::error_message([&] { p.compile(4); }, element);
        EXPECT_NE(m.find(element), std::string::npos) << m;
    }
}

}  // namespace
}  // namespace gatecraft::compiler::test
