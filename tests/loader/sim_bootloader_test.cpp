// The simulated bootloader answers as the loader relies on, and refuses what a
// gateway would not accept, so the loader's tests cannot pass against a lax device.
#include "loader/sim_bootloader.h"

#include <gtest/gtest.h>

#include "loader/boot_protocol.h"

using namespace gatecraft::loader;

namespace {

const std::vector<uint8_t> kBlock(128, 0x3C);

TEST(SimBootloader, AnswersCommands) {
    SimBootloader d;
    struct Case {
        const char* name;
        std::string command;
        std::string answer;
    };
    std::string bad_checksum = make_write_command(0, 0x4000, kBlock);
    bad_checksum[270] = '1';  // checksum 00 -> 10
    const Case cases[] = {
        {"write in region 0", make_write_command(0, 0x4000, kBlock), "02 O.K.\r"},
        {"write at the last block of region 1", make_write_command(0, 0x27F80, kBlock), "02 O.K.\r"},
        {"write across the end of region 1", make_write_command(0, 0x27FC0, kBlock), "02 ERR.\r"},
        {"write below region 0", make_write_command(0, 0x3F80, kBlock), "02 ERR.\r"},
        {"write with a wrong checksum", bad_checksum, "02 ERR.\r"},
        {"other memory type", make_write_command(1, 0x4000, kBlock), "02 ERR.\r"},
        {"garbage", "hello\r", "02 ERR.\r"},
        {"read back", make_read_command(0, 0x4000, 128), make_data_reply(kBlock)},
    };
    for (const auto& c : cases) EXPECT_EQ(d.feed(c.command), c.answer) << c.name;
    EXPECT_EQ(d.region(1)[0x3F80], 0x3C);
    EXPECT_EQ(d.region(0)[0x80], 0xFF);  // untouched memory reads erased
}

TEST(SimBootloader, CommandsSplitAcrossReadsAndFaults) {
    SimBootloader d({.protection_word = 27, .nak_every = 2, .silent_after = 3});
    const std::string cmd = make_write_command(0, 0x24000, kBlock);
    EXPECT_EQ(d.feed(cmd.substr(0, 100)), "");
    EXPECT_EQ(d.feed(cmd.substr(100)), "02 O.K.\r");
    EXPECT_EQ(d.feed(cmd), "02 ERR.\r");  // every second write refused
    std::vector<uint8_t> protection(128, 0xFF);
    protection[0] = protection[1] = protection[2] = 0;
    protection[3] = 27;
    EXPECT_EQ(d.feed(make_read_command(0, 0x3F000, 128)), make_data_reply(protection));
    EXPECT_EQ(d.feed(make_read_command(0, 0x3F000, 128)), "");  // silent after three commands
}

}  // namespace
