// Reception rules on telegrams written by hand: module framing and signal
// strength, the application address by CI, the readable-telegram table, and
// how the meter list is updated.
#include <gtest/gtest.h>

#include <vector>

#include "scan/wired_frame.h"
#include "scan/wmbus_telegram.h"

using namespace gatecraft::scan;

namespace {

// value() throws on text that is not hex, so a typo in a hand-written telegram fails the test
// instead of producing an empty telegram.
std::vector<uint8_t> hex(std::string_view s) { return parse_hex_bytes(s).value(); }

TEST(WirelessReception, SignalStrengthByModule) {
    struct Row { TRadioModule module; uint8_t r; int rssi; };
    // The Telit rows fit rssi = -r - 2, so 0x40 gives -64 - 2 = -66. For RadioCrafts the byte is
    // taken as signed, halved toward zero, then 1 is added, so 0x40 gives 32 + 1 = 33.
    const Row rows[] = {
        {TRadioModule::rmTelit, 0x40, -66},       {TRadioModule::rmTelit, 0x00, -2},
        {TRadioModule::rmTelit, 0x7E, -128},      {TRadioModule::rmRadioCrafts, 0x40, 33},
        {TRadioModule::rmRadioCrafts, 0xB5, -36},  // -75 / 2 = -37 (remainder dropped) + 1
        {TRadioModule::rmRadioCrafts, 0xFF, 1},   // -1 / 2 = 0, + 1
    };
    // int{r.r} makes a failing row print the byte as a number instead of as a character.
    for (const auto& r : rows) EXPECT_EQ(module_rssi(r.r, r.module), r.rssi) << int{r.r};
}

// The L field counts the bytes after itself. In this telegram that is 44, 2D 2C, 78 56 34 12, 01,
// 07 and 7A, which makes ten, matching L = 0A. Telit adds a two-byte trailer that L does not
// count, while RadioCrafts adds one signal byte that L does count.
TEST(WirelessReception, LengthRuleByModule) {
    // L = 0A: ten bytes after the L field
    const auto telegram = hex("0A 44 2D2C 78563412 01 07 7A");
    auto telit = telegram;
    telit.insert(telit.end(), {0x00, 0x40});
    auto radiocrafts = telegram;
    radiocrafts.push_back(0x40);
    EXPECT_TRUE(is_module_telegram(telit, TRadioModule::rmTelit));
    EXPECT_FALSE(is_module_telegram(radiocrafts, TRadioModule::rmTelit));
    EXPECT_FALSE(is_module_telegram(telit, TRadioModule::rmRadioCrafts));
    radiocrafts[0] = 0x0B;  // RadioCrafts counts its signal byte in the L field
    EXPECT_TRUE(is_module_telegram(radiocrafts, TRadioModule::rmRadioCrafts));
    // An empty datagram has no L field and is never a module telegram.
    EXPECT_FALSE(is_module_telegram({}, TRadioModule::rmTelit));
}

// Telit datagram from telegram bytes (L field fixed up, trailer 00 40 added).
std::vector<uint8_t> telit(std::string_view bytes) {
    // The rows write 00 as a placeholder for L. L is set to the telegram's length minus itself
    // before the trailer is added, so the trailer stays outside the count, as the Telit rule
    // requires.
    auto t = hex(bytes);
    t[0] = static_cast<uint8_t>(t.size() - 1);
    t.insert(t.end(), {0x00, 0x40});
    return t;
}

TEST(WirelessReception, ReadableTable) {
    struct Row { const char* name; const char* telegram; bool readable; size_t begin; };
    // begin is the index of the first record byte. For "7A mode 0", bytes 0 to 10 run from L
    // through CI 7A, and the 4-byte short header fills 11 to 14, so records start at 15. The 2F2F
    // marker counts as part of the records. CI 72 first carries an 8-byte address block, so 11 + 8
    // + 4 = 23.
    const Row rows[] = {
        {"7A mode 0", "00 44 2D2C 78563412 01 07 7A 01 00 00 00 04 13 39300000", true, 15},
        {"7A mode 5 marked", "00 44 2D2C 78563412 01 07 7A 01 00 10 05 2F2F 0413 39300000", true, 15},
        {"7A mode 5 unmarked", "00 44 2D2C 78563412 01 07 7A 01 00 10 05 AB2F 0413 39300000", false, 0},
        {"7A mode 7", "00 44 2D2C 78563412 01 07 7A 01 00 10 07 2F2F 0413 39300000", false, 0},
        {"72 marked", "00 44 2D2C 78563412 01 07 72 11111111 2D2C 01 07 01 00 10 05 2F2F 0413 39300000", true, 23},
        {"72 mode 0", "00 44 2D2C 78563412 01 07 72 11111111 2D2C 01 07 01 00 00 00 0413 39300000", true, 23},
        {"72 mode 5 unmarked", "00 44 2D2C 78563412 01 07 72 11111111 2D2C 01 07 01 00 10 05 1234 0413", false, 0},
        {"8C 78", "00 44 2D2C 78563412 01 07 8C 20 01 78 0413 39300000", true, 14},
        {"8C 7A mode 5 marked", "00 44 2D2C 78563412 01 07 8C 20 01 7A 01 00 10 05 2F2F 0413 39300000", true, 18},
        {"8C 72 mode 0", "00 44 2D2C 78563412 01 07 8C 20 01 72 11111111 2D2C 01 07 01 00 00 00 0413 39300000",
         true, 26},
        {"8C 90 marked", "00 44 2D2C 78563412 01 07 8C 20 01 90 02 1122 7A 01 00 10 07 10 2F2F 0413 39300000", true,
         23},
        {"8C 90 unmarked", "00 44 2D2C 78563412 01 07 8C 20 01 90 02 1122 7A 01 00 10 07 10 AB2F 0413 39300000",
         false, 0},
        {"8D 78", "00 44 2D2C 78563412 01 07 8D 20 01 11223344 5566 78 0413 39300000", true, 20},
        {"8D 7A mode 0", "00 44 2D2C 78563412 01 07 8D 20 01 11223344 5566 7A 01 00 00 00 0413 39300000", true, 24},
        {"8D 72 mode 0",
         "00 44 2D2C 78563412 01 07 8D 20 01 11223344 5566 72 11111111 2D2C 01 07 01 00 00 00 0413 39300000", true,
         32},
        {"8D 79 compact", "00 44 2D2C 78563412 01 07 8D 20 01 11223344 5566 79 0413 39300000", false, 0},
        {"78 without header", "00 44 2D2C 78563412 01 07 78 0413 39300000 0000000000", false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto t = hex(row.telegram);
        // L is fixed here but no trailer is added, so the records must run to the very end of t.
        t[0] = static_cast<uint8_t>(t.size() - 1);
        const Readability r = readable_records(t);
        EXPECT_EQ(r.readable, row.readable);
        if (row.readable) {
            EXPECT_EQ(r.records_begin, row.begin);
            EXPECT_EQ(r.records_end, t.size());
        }
    }
}

// The first, plain telegram creates the meter with one variable. The second has the same address
// but a mode 5 header without 2F2F. It adds no meter; instead it marks the existing one encrypted
// and empties its variable list.
TEST(WirelessReception, UnmarkedMode5MarksTheMeterEncryptedWithoutVariables) {
    std::vector<TSlave_wMBus> meters;
    take_in_telegram(telit("00 44 2D2C 78563412 01 07 7A 01 00 00 00 0413 39300000"), TRadioModule::rmTelit, meters, {});
    ASSERT_EQ(meters.size(), 1u);
    EXPECT_FALSE(meters[0].Cripted);
    EXPECT_EQ(meters[0].List_Var.size(), 1u);
    const auto r = take_in_telegram(telit("00 44 2D2C 78563412 01 07 7A 02 00 10 05 AB2F 0413 39300000"),
                                    TRadioModule::rmTelit, meters, {});
    EXPECT_EQ(r.outcome, TakeIn::encrypted);
    EXPECT_EQ(meters.size(), 1u);
    EXPECT_TRUE(meters[0].Cripted);
    EXPECT_TRUE(meters[0].List_Var.empty());
}

TEST(WirelessReception, Mode0DecodesWithIdleFillers) {
    std::vector<TSlave_wMBus> meters;
    // Each 2F filler still becomes an entry, but one flagged as not a real variable. The value
    // bytes 39 30 00 00 are read least significant first, giving 0x3039 = 12345, which is scaled
    // to 12.345. The Telit trailer byte 40 gives -66.
    const auto r = take_in_telegram(telit("00 44 2D2C 78563412 01 07 7A 01 00 00 00 2F 0413 39300000 2F 2F"),
                                    TRadioModule::rmTelit, meters, {});
    ASSERT_EQ(r.outcome, TakeIn::decoded);
    const auto& v = meters[0].List_Var;
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FALSE(v[0].Real_Wireless_Var);
    EXPECT_TRUE(v[1].Real_Wireless_Var);
    EXPECT_DOUBLE_EQ(static_cast<double>(v[1].scaled_value), 12.345);
    EXPECT_FALSE(v[2].Real_Wireless_Var);
    EXPECT_FALSE(v[3].Real_Wireless_Var);
    EXPECT_EQ(meters[0].RSSI, -66);
    EXPECT_EQ(meters[0].LLA_Manu_str, "KAM");
    EXPECT_EQ(identification_text(meters[0].LLA_Address), "12345678");
}

TEST(WirelessReception, LongHeaderIdentifiesTheMeterByItsApplicationAddress) {
    // Two repeaters (different link addresses) forward the same meter.
    std::vector<TSlave_wMBus> meters;
    // These two telegrams differ in their link manufacturer and address, version and type. They
    // share the application address after CI 72, so they merge into one meter. The second one's
    // value, 40 30 00 00 = 12352, replaces the first's.
    take_in_telegram(telit("00 44 AAAA 11111111 09 09 72 78563412 2D2C 01 07 01 00 00 00 0413 39300000"),
                     TRadioModule::rmTelit, meters, {});
    take_in_telegram(telit("00 44 BBBB 22222222 08 08 72 78563412 2D2C 01 07 02 00 00 00 0413 40300000"),
                     TRadioModule::rmTelit, meters, {});
    ASSERT_EQ(meters.size(), 1u);
    EXPECT_EQ(meters[0].ALA_Manu_str, "KAM");
    EXPECT_EQ(identification_text(meters[0].ALA_Address), "12345678");
    EXPECT_EQ(meters[0].ALA_Version, 1);
    EXPECT_EQ(meters[0].ALA_DeviceType, 7);
    EXPECT_EQ(identification_text(meters[0].LLA_Address), "11111111") << "the first telegram's link address stays";
    EXPECT_DOUBLE_EQ(static_cast<double>(meters[0].List_Var[0].scaled_value), 12.352);

    // A different version is a different meter.
    take_in_telegram(telit("00 44 AAAA 11111111 09 09 72 78563412 2D2C 02 07 01 00 00 00 0413 39300000"),
                     TRadioModule::rmTelit, meters, {});
    // The same address and manufacturer with version 02 instead of 01 counts as a new meter.
    EXPECT_EQ(meters.size(), 2u);
}

TEST(WirelessReception, ShortOrMisframedDatagramsAreDropped) {
    std::vector<TSlave_wMBus> meters;
    // The last datagram has the right Telit framing: L = 0B = 11, plus L itself and two trailer
    // bytes, makes 14 bytes. It is still dropped for length, because CI 72's long header does not
    // fit before the trailer.
    for (const char* d : {"", "00", "02 44 00 40", "0A 44 2D2C 78563412 01 07 7A 40",
                          "0B 44 2D2C 78563412 01 07 72 00 00 40"}) {
        const auto bytes = parse_hex_bytes(d).value();
        EXPECT_EQ(take_in_telegram(bytes, TRadioModule::rmTelit, meters, {}).outcome, TakeIn::dropped_length) << d;
    }
    // A dropped datagram never adds a meter.
    EXPECT_TRUE(meters.empty());
}

}  // namespace
