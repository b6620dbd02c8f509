// Frames, acknowledgement and reply rules of the bootloader link.
#include "loader/boot_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace gatecraft::loader;

namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST(BootFrames, ReadCommandIsFifteenCharacters) {
    EXPECT_EQ(make_read_command(0, 0x4000, 128), "00004000030080\r");
    EXPECT_EQ(make_read_command(0, 0x3F000, 128), "0003F000030080\r");
}

TEST(BootFrames, WriteCommandCarriesDataAndXorChecksum) {
    std::vector<uint8_t> block(128, 0);
    block[0] = 0x12;
    block[1] = 0x34;
    block[127] = 0xAB;
    const std::string cmd = make_write_command(0, 0x24080, block);
    ASSERT_EQ(cmd.size(), 273u);
    EXPECT_EQ(cmd.substr(0, 14), "00024080020080");
    EXPECT_EQ(cmd.substr(14, 6), "123400");
    EXPECT_EQ(cmd.substr(14 + 254, 2), "AB");
    // 0x12 ^ 0x34 ^ 0xAB = 0x8D
    EXPECT_EQ(cmd.substr(270), "8D\r");
}

TEST(BootFrames, CommandsAsTheDeviceReadsThem) {
    // Frames written by hand from the layout MM AAAAAA CC LLLL [DD.. XX], without the CR.
    struct Row {
        const char* frame;
        bool parsed;
        uint32_t address;
        const char* code;
        int length;
        std::vector<uint8_t> data;
        bool checksum_ok;
    };
    const Row rows[] = {
        {"00004000030080", true, 0x4000, "03", 128, {}, false},
        {"0003F000030080", true, 0x3F000, "03", 128, {}, false},
        // Two bytes 12 34, XOR 26.
        {"0002408002000212" "34" "26", true, 0x24080, "02", 2, {0x12, 0x34}, true},
        {"0002408002000212" "34" "27", true, 0x24080, "02", 2, {0x12, 0x34}, false},
        {"000240800200021234", false},        // checksum missing
        {"00024080020002123426FF", false},    // more data than LLLL
        {"00024080020002zz3426", false},      // data not hex
        {"0000400003008", false},             // head cut short
        {"000040000300800", false},           // a read carries nothing after its head
        {"00004g00030080", false},            // address not hex
    };
    for (const Row& r : rows) {
        const auto command = parse_command(r.frame);
        ASSERT_EQ(command.has_value(), r.parsed) << r.frame;
        if (!command) continue;
        EXPECT_EQ(command->memory_type, 0) << r.frame;
        EXPECT_EQ(command->address, r.address) << r.frame;
        EXPECT_EQ(command->code, r.code) << r.frame;
        EXPECT_EQ(command->length, r.length) << r.frame;
        EXPECT_EQ(command->data, r.data) << r.frame;
        EXPECT_EQ(command->checksum_ok, r.checksum_ok) << r.frame;
    }
    // What the loader builds, the device reads back field for field.
    const std::vector<uint8_t> block = {0xA5, 0x00, 0xFF};
    std::string built = make_write_command(0, 0x27F80, block);
    built.pop_back();
    const auto command = parse_command(built);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->address, 0x27F80u);
    EXPECT_EQ(command->data, block);
    EXPECT_TRUE(command->checksum_ok);
}

TEST(BootFrames, Acknowledgement) {
    struct Case {
        std::string reply;
        bool positive;
    };
    const Case cases[] = {
        {"02 O.K.\r", true},
        {"xyzO.K.", true},                              // three arbitrary characters first
        {"O.K.\r", false},                              // at 0 to 3 instead of 3 to 6
        {"02 O.K", false},                              // cut short
        {"02 o.k.\r", false},
        {"02 ERR.\r", false},
        {"", false},
        {"02 O.K." + std::string(400, 'x'), true},     // long answers are judged on the same positions
    };
    for (const auto& c : cases) EXPECT_EQ(ack_positive(c.reply), c.positive) << c.reply;
}

TEST(BootFrames, DataReplies) {
    // 128 bytes 0x01 .. 0x80; XOR of 1..127 is 0, so the checksum is 0x80.
    std::string digits;
    for (int i = 1; i <= 128; ++i) {
        static const char* hex = "0123456789ABCDEF";
        digits += hex[i >> 4];
        digits += hex[i & 15];
    }
    struct Case {
        const char* name;
        std::string reply;
        bool valid;
    };
    const Case cases[] = {
        {"plain", digits + "80", true},
        {"carriage return", digits + "80\r", true},
        {"line end", digits + "80\r\n", true},
        {"separators skipped", digits.substr(0, 100) + " -" + digits.substr(100) + "80", true},
        {"wrong checksum", digits + "81", false},
        {"checksum not hex", digits + "8G", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        const DataReply r = decode_data_reply(c.reply);
        EXPECT_EQ(r.valid, c.valid) << c.name;
        if (c.valid) {
            ASSERT_EQ(r.data.size(), 128u) << c.name;
            EXPECT_EQ(r.data.front(), 0x01);
            EXPECT_EQ(r.data.back(), 0x80);
        }
    }
}

TEST(BootFrames, ReplyLongerThanABlockKeepsOneBlockAndTheLastTwoDigitsAsChecksum) {
    // 130 bytes of 0x11: the first 128 count (XOR 0), two extra are dropped.
    const DataReply r = decode_data_reply(repeat("11", 130) + "00\r\n");
    EXPECT_TRUE(r.valid);
    EXPECT_EQ(r.data.size(), 128u);
}

TEST(BootFrames, DeviceReplyRoundTrip) {
    const std::vector<uint8_t> data(128, 0xA5);
    const std::string reply = make_data_reply(data);
    EXPECT_EQ(reply.size(), 259u);  // 256 data digits, checksum, CR
    EXPECT_EQ(reply.substr(256), "00\r");
    EXPECT_EQ(decode_data_reply(reply).data, data);
}

TEST(BootFrames, ProtectionWords) {
    for (int w : {0, 27, 63}) EXPECT_TRUE(protection_allows_write(w)) << w;
    for (int w : {1, -1, 26, 64}) EXPECT_FALSE(protection_allows_write(w)) << w;
}

TEST(BootFrames, Progress) {
    EXPECT_EQ(progress_percent(0x4000, 0x40FF, 0x4000), 0);
    EXPECT_EQ(progress_percent(0x4000, 0x40FF, 0x4080), 50);   // 128 / 255
    EXPECT_EQ(progress_percent(0x4000, 0x4000, 0x4080), 0);    // end equals start
    EXPECT_EQ(progress_percent(0x4000, 0x412B, 0x4180), 100);  // last block ends past the end
}
