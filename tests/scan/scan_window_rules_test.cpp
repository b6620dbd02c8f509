// The scan window's decisions without a screen: the reset byte, the progress
// lines and their two drawn columns, the dialogs' checks, the key bytes, the
// wireless grid's cells and the converter's address from ParGen.xml.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/error.h"
#include "localisation/text_table.h"
#include "scan/scan_window_rules.h"
#include "../support/temp_folder.h"

namespace gatecraft::scan {
namespace {

// Unchecked, the field is ignored and the result is -1; checked, an empty field also gives -1,
// decimal or 0x-prefixed hex within 0..255 is accepted, and a value out of range, a negative one
// or one with trailing letters gives no value at all.
TEST(ScanWindowRules, ApplicationResetByte) {
    struct Row {
        bool checked;
        const char* field;
        std::optional<int> expected;
    };
    const Row rows[] = {
        {false, "999", -1},  {true, "", -1},   {true, "0", 0},          {true, "255", 255},
        {true, "0xFF", 255}, {true, "256", {}}, {true, "-1", {}},        {true, "12a", {}},
    };
    for (const Row& r : rows) EXPECT_EQ(application_reset_byte(r.checked, r.field), r.expected) << r.field;
}

// The first argument selects the kind of line; with the fourth argument 1 the start and finish
// lines are suppressed, and 2 produces them.
TEST(ScanWindowRules, ProgressLines) {
    TextTable texts;
    EXPECT_EQ(progress_line(1, 0, 0, 2, texts), "Start Scan By Secondary Address");
    EXPECT_EQ(progress_line(1, 0, 0, 1, texts), std::nullopt);
    // A third argument of 0 marks the meter as absent, so the line gets a tab and the not-found
    // column.
    EXPECT_EQ(progress_line(2, 7, 0, 1, texts), "ID = 7\t[NOT FOUND]");
    EXPECT_EQ(progress_line(2, 250, 1, 1, texts), "ID = 250\t");
    // With the fourth argument 2 the ID is printed as eight hex digits, so 0x0012AB34 reads
    // "0012AB34"; with 1 it is printed in decimal.
    EXPECT_EQ(progress_line(2, 0x0012AB34, 1, 2, texts), "ID = 0012AB34");
    EXPECT_EQ(progress_line(3, 0, 0, 2, texts), "Finish Scan By Secondary Address");
    EXPECT_EQ(progress_line(3, 0, 0, 1, texts), std::nullopt);
    // A meter whose later frame did not come: found, with the frames read.
    EXPECT_EQ(progress_line(4, 5, 1, 1, texts), "ID = 5 - 1 frame(s) read, the next one did not come");
    EXPECT_EQ(progress_line(4, 0x12345678, 2, 2, texts), "ID = 12345678 - 2 frame(s) read, the next one did not come");
    // A kind 4 line mentions a missing frame but still counts as found, so it must not fall into
    // the not-found column.
    EXPECT_FALSE(is_not_found_line(*progress_line(4, 5, 1, 1, texts)));
    EXPECT_EQ(progress_line(5, 0, 0, 1, texts), std::nullopt);

    EXPECT_TRUE(is_not_found_line("ID = 7\t[NOT FOUND]"));
    EXPECT_FALSE(is_not_found_line("ID = 7\t"));
    // The tab separates the two columns that are drawn.
    EXPECT_EQ(not_found_columns("ID = 7\t[NOT FOUND]"), std::make_pair(std::string("ID = 7"), std::string("[NOT FOUND]")));
}

// How far a scan has got, how a search ended early, and the save's word on
// values without their scale.
TEST(ScanWindowRules, ProgressAndSummaryTexts) {
    TextTable texts;
    ScanProgress primary;
    primary.running = true;
    primary.range = {0, 250};
    primary.address = 16;
    primary.meters_found = 2;
    // Address 16 in 0-250 means 17 of 251 addresses are done; 17/251 is 6.77 %, which is shown
    // truncated as 6 %. With 17 s elapsed for 17 addresses, the 234 remaining take about 234 s.
    EXPECT_EQ(scan_progress_text(primary, texts), "Primary scan of 0-250, meters found: 2, address 16: 17 of 251 (6 %)");
    EXPECT_EQ(scan_progress_text(primary, texts, 17.0),
              "Primary scan of 0-250, meters found: 2, address 16: 17 of 251 (6 %), about 234 s left");
    primary.range = {5, 7};
    primary.address = 4;  // not yet probing
    // An address below the range start is reported as the start address, with nothing done yet.
    EXPECT_EQ(scan_progress_text(primary, texts), "Primary scan of 5-7, meters found: 2, address 5: 0 of 3 (0 %)");

    ScanProgress secondary;
    secondary.secondary = true;
    secondary.digits = {1, 2, 0, -1, -1, -1, -1, -1};
    secondary.meters_found = 3;
    // A -1 digit is drawn as '*'; the reported digit is the last one already fixed, here the
    // third, and it is 1 when none is fixed.
    EXPECT_EQ(scan_progress_text(secondary, texts), "Secondary scan, meters found: 3, digit 3 of 8: 120*****");
    secondary.digits.fill(-1);
    EXPECT_EQ(scan_progress_text(secondary, texts), "Secondary scan, meters found: 3, digit 1 of 8: ********");

    // A normal end produces no early-stop text.
    EXPECT_EQ(scan_stopped_early_text(kResultOk, texts), std::nullopt);
    EXPECT_EQ(scan_stopped_early_text(kResultUnreadableSelections, texts),
              "The secondary search stopped: the converter acknowledged 50 selections in a row from which no meter "
              "could be read. The meters read so far are kept.");
    EXPECT_EQ(scan_stopped_early_text(kResultMeterLimit, texts),
              "The secondary search stopped at 250 meters, the most a gateway holds.");

    // No unscaled values means an empty text; for 3, only the text's opening words are checked.
    EXPECT_EQ(unscaled_values_text(0, texts), "");
    EXPECT_EQ(unscaled_values_text(3, texts).rfind("3 value(s) are published as the meter's integer, without", 0), 0u);
}

TEST(ScanWindowRules, DialogChecks) {
    TextTable texts;
    // A start register is accepted only within 1..65535; zero, too large or empty gives no value.
    EXPECT_EQ(start_register("1"), 1);
    EXPECT_EQ(start_register("65535"), 65535);
    EXPECT_EQ(start_register("0"), std::nullopt);
    EXPECT_EQ(start_register("65536"), std::nullopt);
    EXPECT_EQ(start_register(""), std::nullopt);

    EXPECT_EQ(check_node_start_rows({"1", "59999"}, texts), std::nullopt);
    // Rows are numbered from 1, and only the first bad row is reported; an empty row has its own
    // message, while text that is not a number gets the range message.
    EXPECT_EQ(check_node_start_rows({"1", "", "60000"}, texts),
              "Error row 2!! Modbus Start Address cannot be empty");
    EXPECT_EQ(check_node_start_rows({"1", "5", "60000"}, texts),
              "Error row 3!! Modbus Start Address must be between 1 and 59999");
    EXPECT_EQ(check_node_start_rows({"abc"}, texts), "Error row 1!! Modbus Start Address must be between 1 and 59999");
    // Unparsable text falls back to register 1.
    EXPECT_EQ(node_start_register("x"), 1);
}

TEST(ScanWindowRules, KeyTextAndBytes) {
    // The key must be exactly 32 characters; the length is checked before the characters, and
    // lower-case hex is rejected.
    EXPECT_EQ(check_wireless_key(std::string(31, 'A')), kTextKeyLength);
    EXPECT_EQ(check_wireless_key(std::string(33, 'A')), kTextKeyLength);
    EXPECT_EQ(check_wireless_key(std::string(31, 'A') + "G"), kTextKeyCharacters);
    EXPECT_EQ(check_wireless_key(std::string(31, 'A') + "a"), kTextKeyCharacters);  // the field makes it upper case
    EXPECT_EQ(check_wireless_key("000102030405060708090A0B0C0D0E0F"), std::nullopt);

    // Each pair of characters is read as one hex byte, so "FE" gives 0xFE.
    const auto bytes = wireless_key_bytes("000102030405060708090A0B0C0DFEFF");
    const std::array<uint8_t, 16> expected{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0xFE, 0xFF};
    EXPECT_EQ(bytes, expected);
    // A pair that is not hex yields 0 without stopping the bytes that follow it.
    EXPECT_EQ(wireless_key_bytes("ZZ01")[0], 0);
    EXPECT_EQ(wireless_key_bytes("ZZ01")[1], 1);
}

TEST(ScanWindowRules, WirelessGridRowAndTreeLine) {
    TSlave_wMBus m;
    m.Message_Type = 0x08;
    m.LLA_Manufacturer = 0x0442;
    m.LLA_Manu_str = "ABB";
    m.LLA_Address = static_cast<int32_t>(0x87654321u);
    m.LLA_Version = 3;
    m.LLA_DeviceType = 255;
    m.ALA_Manufacturer = 0x2C2D;
    m.ALA_Manu_str = "KAM";
    m.ALA_Address = 0x00000012;
    m.ALA_Version = 0x1B;
    m.ALA_DeviceType = 7;
    m.RSSI = -66;
    m.Cripted = true;
    // Index 4 is shown as row "5"; cell 1 is copied from the result, so it is not checked.
    // Versions and device types appear in decimal with two hex digits, for example 0x1B as "27
    // (1B)".
    const auto row = wireless_grid_row(4, m);
    const std::array<std::string, 13> expected{"5", row[1], "0x08", "ABB(0442)", "87654321", "3 (03)", "255 (FF)",
                                               "KAM(2C2D)", "00000012", "27 (1B)", "7 (07)", "-66", ""};
    EXPECT_EQ(row, expected);
    EXPECT_EQ(wireless_meter_line(m),
              "Manufacturer = KAM - Address = 00000012 - Version = 27 - Device Type = 7 - CRIPTED!!");
    // The node ID is the application address in decimal: 0x12 gives "18".
    EXPECT_EQ(node_row_id(m), "18");
}

TEST(ScanWindowRules, ConverterAddressFromParGen) {
    testing::TempFolder folder("gc_scan_window");
    const auto file = folder.path() / "ParGen.xml";
    // A missing file yields four empty fields and no error.
    EXPECT_EQ(converter_address_fields(file), (std::array<std::optional<std::string>, 4>{}));  // no file
    testing::write_file(file, "<Par><IP_1>10</IP_1><Other><IP_2>99</IP_2></Other><IP_3>5</IP_3></Par>");
    const auto fields = converter_address_fields(file);
    EXPECT_EQ(fields[0], "10");
    EXPECT_EQ(fields[1], std::nullopt);  // only children of the first node count
    EXPECT_EQ(fields[2], "5");
    EXPECT_EQ(fields[3], std::nullopt);
    testing::write_file(file, "<Par><IP_1>10</IP_1>");
    // An unclosed root element makes the parse throw.
    EXPECT_THROW(converter_address_fields(file), Error);
}

}  // namespace
}  // namespace gatecraft::scan
