// The record loop and the description lookup on records written by hand from
// EN 13757-3: one row per record, every expectation worked out from the
// standard's bit layouts and the description tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "scan/record_decoder.h"
#include "scan/wired_frame.h"

using namespace gatecraft::scan;

namespace {

std::vector<uint8_t> hex(const char* text) { return parse_hex_bytes(text).value(); }

struct RecordCase {
    const char* name;
    const char* bytes;
    const char* description;
    const char* value;
    long double number;
    int storage, tariff, subunit;
    int type_data, type_data_vife;
};

// Test names in ctest show the case, not its bytes.
inline void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const RecordCase kRecords[] = {
    // DIF 0C (8-digit BCD), VIF 13 volume 10^-3 m3
    {"bcd_volume", "0C 13 78 56 34 12", "Volume m3", "12345.678", 12345.678L, 0, 0, 0, 2, 0},
    // DIFE 10: tariff bits 01
    {"dife_tariff", "8C 10 13 01 00 00 00", "Volume m3", "0.001", 0.001L, 0, 1, 0, 2, 0},
    // DIF C2: storage bit 1; DIFEs C2 41: storage ((1*16+2)*2)+1, subunit 1*2+1
    {"two_difes", "C2 C2 41 13 01 00", "Volume m3", "0.001", 0.001L, 37, 0, 3, 2, 0},
    // DIFEs 20 30: tariff bits 10 then 11, the first DIFE the lowest: 3*4+2
    {"tariff_two_difes", "81 A0 30 16 07", "Volume m3", "7", 7, 0, 14, 0, 2, 0},
    // 4-digit BCD with F in the top nibble: minus
    {"negative_bcd", "0A 16 12 F3", "Volume m3", "-312", -312, 0, 0, 0, 2, 0},
    // VIF 06: energy 10^3 Wh
    {"energy_kwh", "04 06 D2 04 00 00", "Energy Wh", "1234000", 1234000, 0, 0, 0, 0, 0},
    // FD 17: error flags
    {"fd_error_flags", "02 FD 17 04 00", "Error Flag (Binary)", "4", 4, 0, 0, 0, 19, 18},
    // VIF 93 (volume with extension) + VIFE 3B
    {"forward_flow", "04 93 3B 39 30 00 00",
     "Volume m3 - Accumulation Only if Positive Contributions (Forward Flow Contribution)",
     "12.345", 12.345L, 0, 0, 0, 2, 95},
    // FB 1A: relative humidity 10^-1 %
    {"fb_humidity", "02 FB 1A 5E 01", "Relative Humidity %", "35", 35, 0, 0, 0, 19, 141},
    // VIF AB (power W, 10^0) + VIFE 7D: times 1000
    {"power_times_1000", "04 AB 7D 02 00 00 00",
     "Power W - Multiplicative Cerrection Factor: 10^(3)", "2000", 2000, 0, 0, 0, 6, 105},
    // reserved VIFE 08 adds its text and no code
    {"reserved_vife", "01 93 08 05", "Volume m3 - Reserved", "0.005", 0.005L, 0, 0, 0, 2, 0},
    // a reserved VIFE first, then a coded one: the code comes from the second
    {"code_after_reserved", "01 93 88 20 05", "Volume m3 - Reserved - Per Second", "0.005",
     0.005L, 0, 0, 0, 2, 70},
    // FD C8: volts 10^-1 with extension; 7C consumes 01: phase L1
    {"phase_after_7c", "02 FD C8 FC 01 E6 00", "Electric Units Volts - At Phase L1", "23", 23,
     0, 0, 0, 19, 38},
    // after the consumed VIFE the chain goes on: 7D times 1000
    {"after_7c_chain_goes_on", "02 FD C8 FC 81 7D E6 00",
     "Electric Units Volts - At Phase L1 - Multiplicative Cerrection Factor: 10^(3)", "23000",
     23000, 0, 0, 0, 19, 38},
    // VIF 6F: no text, no group (stored as 65535)
    {"vif_6f", "01 6F 05", "", "5", 5, 0, 0, 0, 65535, 0},
    // VIF FF (manufacturer specific with extension): VIFEs are not looked up
    {"manufacturer_vif", "01 FF 3B 05", "Manufacturer Specific", "5", 5, 0, 0, 0, 65535, 0},
    // time points: G, F, J, I
    {"date_g", "02 6C 5F 1C", "Time Point Date (Type G)", "31/12/10", 0x1C5F, 0, 0, 0, 20, 0},
    {"date_f", "04 6D 1A 2F 65 11", "Time Point Date and Time (Type F)", "05/01/11 15:26",
     0x11652F1A, 0, 0, 0, 20, 0},
    {"time_j", "03 6D 1E 2D 0C", "Time Point Extended Time Point (Type J)", "12:45:30",
     0x0C2D1E, 0, 0, 0, 20, 0},
    {"date_i", "06 6D 1E 2D 6C 5F 1C 00", "Time Point Extended Date and Time Point (Type I)",
     "Wednesday 31/12/10 12:45:30", 0x1C5F6C2D1EL, 0, 0, 0, 20, 0},
    // time point with a data field that has no date type: the number, no text
    {"time_point_8bit", "01 6C 07", "", "7", 7, 0, 0, 0, 20, 0},
    // VIFE date (6A) with data field 2: type G; with data field 1: the number
    {"vife_date_g", "02 93 6A 5F 1C", "Volume m3 - Date(/Time) of Begin of First", "31/12/10",
     7.263L, 0, 0, 0, 2, 102},
    {"vife_date_8bit", "01 93 6A 07", "Volume m3 - Date(/Time) of Begin of First", "0.007",
     0.007L, 0, 0, 0, 2, 102},
    // plain-text unit "%RH" (sent reversed), VIFE 74: 10^-2
    {"plain_text_vif", "02 FC 03 48 52 25 74 D4 11",
     "Vif in following String - Moltiplicative Correction Factor: 10^(-2)", "45.64", 45.64L, 0,
     0, 0, 21, 103},
    // variable length: ASCII string, sent last character first
    {"lvar_ascii", "0D FD 0C 03 43 42 41", "Model Version", "ABC", 0, 0, 0, 0, 19, 7},
    // variable length: negative BCD of 2 bytes
    {"lvar_negative_bcd", "0D 13 D2 34 12", "Volume m3", "-1.234", -1.234L, 0, 0, 0, 2, 0},
    // IEEE single 1.5
    {"real", "05 2B 00 00 C0 3F", "Power W", "1.5", 1.5L, 0, 0, 0, 6, 0},
    // signed integers: 8, 24, 48 and 64 bits
    {"int8_negative", "01 16 FF", "Volume m3", "-1", -1, 0, 0, 0, 2, 0},
    {"int24_negative", "03 16 FE FF FF", "Volume m3", "-2", -2, 0, 0, 0, 2, 0},
    {"int48_negative", "06 16 FD FF FF FF FF FF", "Volume m3", "-3", -3, 0, 0, 0, 2, 0},
    {"int64_max", "07 16 FF FF FF FF FF FF FF 7F", "Volume m3", "9.22337203685478E18",
     9223372036854775807.0L, 0, 0, 0, 2, 0},
    // 8 DIFEs of storage nibble F: the 32-bit storage number wraps to -1
    {"storage_32_bit", "C1 8F 8F 8F 8F 8F 8F 8F 0F 16 01", "Volume m3", "1", 1, -1, 0, 0, 2, 0},
};
// clang-format on

class Records : public ::testing::TestWithParam<RecordCase> {};

TEST_P(Records, DecodeAsTheStandardCodesThem) {
    const RecordCase& c = GetParam();
    std::vector<TVariable_MBus> list;
    const auto result = decode_record_list(hex(c.bytes), list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(result.stop, DecodeStop::end_of_records);
    EXPECT_TRUE(result.last_frame);
    const TVariable_MBus& v = list[0];
    EXPECT_EQ(v.Desc_Type_Data, c.description);
    EXPECT_EQ(v.ValueStr, c.value);
    EXPECT_NEAR(static_cast<double>(v.scaled_value), static_cast<double>(c.number),
                1e-12 * std::max(1.0, std::abs(static_cast<double>(c.number))));
    EXPECT_EQ(v.storage_number, c.storage);
    EXPECT_EQ(v.tarif, c.tariff);
    EXPECT_EQ(v.device, c.subunit);
    EXPECT_EQ(v.type_data, c.type_data);
    EXPECT_EQ(v.Type_Data_Vife, c.type_data_vife);
}

INSTANTIATE_TEST_SUITE_P(Table, Records, ::testing::ValuesIn(kRecords),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordFields, RawTextsOfOneRecord) {
    std::vector<TVariable_MBus> list;
    decode_record_list(hex("CC C2 41 93 3B 78 56 34 12"), list);
    ASSERT_EQ(list.size(), 1u);
    const auto& v = list[0];
    EXPECT_EQ(v.dimension, 12);
    EXPECT_EQ(v.DataFieldStr, "8 Digit BCD");
    EXPECT_TRUE(v.Is_BCD);
    EXPECT_EQ(v.nbyte, 4);
    EXPECT_EQ(v.VIF, 0x93);
    EXPECT_EQ(v.DIF, "$CC");
    EXPECT_EQ(v.DIFE, "$C2 $41 ");
    EXPECT_EQ(v.VIFE, "$3B ");
    EXPECT_EQ(v.totdati, "78563412");
    EXPECT_EQ(v.FunctionFieldStr, "Istantaneous value");
    EXPECT_TRUE(v.Enable);
    EXPECT_TRUE(v.Real_Wireless_Var);
}

TEST(RecordFields, FunctionFieldAndDataFieldTexts) {
    std::vector<TVariable_MBus> list;
    decode_record_list(hex("12 16 01 00  22 16 01 00  32 16 01 00  0D 16 C3 01 00 00  0D 16 E2 01 00  "
                           "0D 16 F4 00 00 00 00  0D 16 FB  0D 16 02 41 42  00 16"),
                       list);
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list[0].FunctionFieldStr, "Maximum value");
    EXPECT_EQ(list[1].FunctionFieldStr, "Minimum value");
    EXPECT_EQ(list[2].FunctionFieldStr, "Value during error state");
    EXPECT_EQ(list[3].DataFieldStr, "Variable Length - Positive BCD Number with 6 digits");
    EXPECT_EQ(list[3].ValueStr, "1");
    EXPECT_EQ(list[4].DataFieldStr, "Variable Length - Binary Number with 2 Bytes");
    EXPECT_EQ(list[5].DataFieldStr, "Variable Length - Floating Point Number with 4 Bytes");
    EXPECT_EQ(list[6].DataFieldStr, "Variable Length - Reserved");
    EXPECT_EQ(list[6].nbyte, 0);
    EXPECT_EQ(list[7].DataFieldStr, "Variable Length - ASCII String with 2characters");
    EXPECT_EQ(list[7].ValueStr, "BA");
    EXPECT_EQ(list[8].DataFieldStr, "");
    EXPECT_EQ(list[8].ValueStr, "0");
}

TEST(RecordFields, PlainTextUnitIsShownInReadingOrder) {
    std::vector<TVariable_MBus> list;
    decode_record_list(hex("0D 7C 03 43 42 41 04 31 32 33 34"), list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].VIF_ASCII, "ABC");
    EXPECT_EQ(list[0].ValueStr, "4321");  // the data text, last character first too
    EXPECT_EQ(list[0].type_data, 21);
}

TEST(RecordFields, DecimalSeparatorOfTheUser) {
    std::vector<TVariable_MBus> list;
    decode_record_list(hex("0C 13 78 56 34 12"), list, {false, ','});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].ValueStr, "12345,678");
}

struct LoopCase {
    const char* name;
    const char* bytes;
    bool wireless;
    size_t records;
    bool last_frame;
    DecodeStop stop;
};

// Test names in ctest show the case, not its bytes.
inline void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const LoopCase kLoops[] = {
    {"manufacturer_data_0f", "01 16 05 0F 01 02 03", false, 1, true, DecodeStop::manufacturer_data},
    {"more_records_1f", "01 16 05 1F 01 02 03", false, 1, false, DecodeStop::manufacturer_data},
    {"filler_wired", "2F 2F 01 16 05 2F", false, 1, true, DecodeStop::end_of_records},
    {"filler_wireless", "2F 2F 01 16 05 2F", true, 4, true, DecodeStop::end_of_records},
    {"special_8f_skipped", "8F 00 16 01 16 05", false, 1, true, DecodeStop::end_of_records},
    {"special_3f_ends", "01 16 05 3F 01 16 05", false, 1, true, DecodeStop::reserved_special_dif},
    {"special_7f_ends", "7F 01 16 05", false, 0, true, DecodeStop::reserved_special_dif},
    {"selection_for_readout", "01 16 05 08 16 01 16 05", false, 1, true, DecodeStop::selection_for_readout},
    {"any_vif", "01 16 05 01 7E 05 01 16 05", false, 1, true, DecodeStop::any_vif},
    {"any_vif_extended", "01 FE 00 05", false, 0, true, DecodeStop::any_vif},
    {"eleven_vifes_end", "01 96 80 80 80 80 80 80 80 80 80 00 05", false, 1, true, DecodeStop::end_of_records},
    {"vife_chain_never_ends", "01 96 80 80 80 80 80 80 80 80 80 80 80 00 05", false, 0, true, DecodeStop::chain_too_long},
    {"dife_chain_never_ends", "81 80 80 80 80 80 80 80 80 80 80 80 00 16 05", false, 0, true, DecodeStop::chain_too_long},
    {"lvar_longer_than_data", "01 16 05 0D 16 10 41 42", false, 1, true, DecodeStop::truncated_record},
    {"plain_text_longer_than_data", "02 FC 13 48 52 25 74 D4 11", false, 0, true, DecodeStop::truncated_record},
    {"empty", "", false, 0, true, DecodeStop::end_of_records},
};
// clang-format on

class Loops : public ::testing::TestWithParam<LoopCase> {};

TEST_P(Loops, EndWhereTheRecordsSay) {
    const LoopCase& c = GetParam();
    std::vector<TVariable_MBus> list;
    const auto result = decode_record_list(hex(c.bytes), list, {c.wireless, '.'});
    EXPECT_EQ(list.size(), c.records);
    EXPECT_EQ(result.last_frame, c.last_frame);
    EXPECT_EQ(result.stop, c.stop) << decode_stop_text(result.stop);
}

INSTANTIATE_TEST_SUITE_P(Table, Loops, ::testing::ValuesIn(kLoops),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordLoop, WirelessFillerIsMarked) {
    std::vector<TVariable_MBus> list;
    decode_record_list(hex("2F 01 16 05"), list, {true, '.'});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FALSE(list[0].Real_Wireless_Var);
    EXPECT_TRUE(list[1].Real_Wireless_Var);
}

// A list cut at any byte keeps exactly its complete records and reads
// nothing past the cut (the copy is sized to the cut for AddressSanitizer).
TEST(RecordLoop, CutAnywhereKeepsTheCompleteRecords) {
    const auto full = hex("0C 13 78 56 34 12  8C 10 13 01 00 00 00  02 FC 03 48 52 25 74 D4 11  "
                          "0D 7C 01 56 03 43 42 41");
    const size_t ends[] = {6, 13, 22, 30};  // one past each record
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        const std::vector<uint8_t> part(full.begin(), full.begin() + cut);
        std::vector<TVariable_MBus> list;
        const auto result = decode_record_list(part, list);
        size_t complete = 0;
        for (size_t e : ends) complete += e <= cut;
        EXPECT_EQ(list.size(), complete) << "cut at " << cut;
        const bool on_boundary = cut == 0 || std::find(std::begin(ends), std::end(ends), cut) != std::end(ends);
        EXPECT_EQ(result.stop, on_boundary ? DecodeStop::end_of_records : DecodeStop::truncated_record)
            << "cut at " << cut;
    }
}

}  // namespace
