// The protocol worker against scripted devices: block transfer, padding,
// repeats, bounded failure, protection read and start codes.
#include "loader/arm_ser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "loader/boot_protocol.h"
#include "../support/temp_folder.h"
#include "loader_fakes.h"

using namespace gatecraft::loader;
using namespace gatecraft::loader::testing;
namespace fs = std::filesystem;

namespace {

// Replies of the scripted device: kAck accepts a block and kNak refuses it.
const std::string kAck = "02 O.K.\r";
const std::string kNak = "02 ERR.\r";

class ArmSerTest : public ::testing::Test {
protected:
    // Every fixture test starts with the engine's port open.
    void SetUp() override { engine.Open_Port("port"); }

    // Byte i is i*7+3 mod 256, so blocks differ from one another and a repeated or shifted block
    // would show in the comparisons.
    fs::path make_file(const std::string& name, size_t size) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
        const fs::path p = dir / name;
        gatecraft::testing::write_file(p, bytes);
        return p;
    }
    static std::vector<uint8_t> file_bytes(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Answers reads from a pattern and checks nothing else.
    static std::string read_answer(std::string_view cmd) {
        // Each byte is address/128 + i, so every block's content depends on its address. For
        // example, the block at 0x4080 starts with 0x81.
        std::vector<uint8_t> data(128);
        // Characters 2 to 7 of the command are the hex address. In "00004100030080\r" they are
        // "004100", which gives 0x4100.
        const uint32_t address = std::stoul(std::string(cmd.substr(2, 6)), nullptr, 16);
        for (int i = 0; i < 128; ++i) data[i] = static_cast<uint8_t>(address / 128 + i);
        return make_data_reply(data);
    }

    // Declaration order is initialisation order: dir needs folder, and engine holds port and
    // clock, which are declared before it.
    gatecraft::testing::TempFolder folder{"gc_arm_ser"};
    const fs::path dir = folder.path();
    FakeTransport port;
    CountingClock clock;
    ArmSerEngine engine{port, clock};
};

// 300 bytes need three 128-byte blocks, 128 + 128 + 44, and the file ends at 0x4000 + 299.
TEST_F(ArmSerTest, ThreeHundredBytesAreThreeBlocksWithTheLastPadded) {
    port.device = [](std::string_view) { return kAck; };
    const fs::path file = make_file("fw.sim", 300);
    int64_t size = 0;
    ASSERT_EQ(engine.Start_Write(Region::Firmware, file, size), 1);
    EXPECT_EQ(size, 300);
    EXPECT_EQ(engine.end_address(), 0x4000u + 299);
    ASSERT_TRUE(run_to_idle(engine));

    ASSERT_EQ(port.written.size(), 3u);
    // The address part of each command advances by 0x80: 0x4000, 0x4080, 0x4100.
    EXPECT_EQ(port.written[0].substr(0, 14), "00004000020080");
    EXPECT_EQ(port.written[1].substr(0, 14), "00004080020080");
    EXPECT_EQ(port.written[2].substr(0, 14), "00004100020080");
    EXPECT_EQ(port.purges, 3);  // before every command
    const auto bytes = file_bytes(file);
    // Bytes 256 to 299 of the file are 44 bytes. They are sent zero-padded to a full 128-byte
    // block.
    std::vector<uint8_t> last(bytes.begin() + 256, bytes.end());
    ASSERT_EQ(last.size(), 44u);
    last.resize(128, 0);
    EXPECT_EQ(port.written[2], make_write_command(0, 0x4100, last));
    EXPECT_EQ(engine.blocks(), 3);
    EXPECT_FALSE(engine.error());
    EXPECT_FALSE(engine.failed());
}

TEST_F(ArmSerTest, ExactlyTwoBlocksEndAfterTheSecond) {
    port.device = [](std::string_view) { return kAck; };
    int64_t size = 0;
    // 256 bytes fill exactly two blocks, so no padded third block is sent. The second block's
    // address is 0x24080, the configuration start plus 128.
    ASSERT_EQ(engine.Start_Write(Region::Configuration, make_file("bank.bin", 256), size), 1);
    ASSERT_TRUE(run_to_idle(engine));
    ASSERT_EQ(port.written.size(), 2u);
    EXPECT_EQ(port.written[1].substr(0, 8), "00024080");
    EXPECT_EQ(engine.progress(), 100);
}

TEST_F(ArmSerTest, TransferProgressCountsTheFilesBytesBlockByBlock) {
    port.device = [](std::string_view) { return kAck; };
    int64_t size = 0;
    ASSERT_EQ(engine.Start_Write(Region::Firmware, make_file("fw.sim", 300), size), 1);
    // Records each change of progress while the engine is stepped by hand, capped at 100 steps.
    std::vector<TransferProgress> seen{engine.transfer_progress()};
    for (int pass = 0; pass < 100 && !engine.idle(); ++pass) {
        engine.step();
        if (seen.back() != engine.transfer_progress()) seen.push_back(engine.transfer_progress());
    }
    // The padded last block counts as the 44 bytes of the file it carries.
    EXPECT_EQ(seen, (std::vector<TransferProgress>{{0, 300}, {128, 300}, {256, 300}, {300, 300}}));

    // A new read restarts progress at zero of the requested size.
    ASSERT_EQ(engine.Start_Read(Region::Firmware, dir / "copy.b79", 300), 1);
    EXPECT_EQ(engine.transfer_progress(), (TransferProgress{0, 300}));
}

TEST_F(ArmSerTest, RefusedBlockIsSentAgainWithTheSameData) {
    int n = 0;
    // n counts every command, so only the second block's first try is refused.
    port.device = [&](std::string_view) { return ++n == 2 ? kNak : kAck; };
    int64_t size = 0;
    const fs::path file = make_file("fw.sim", 384);
    ASSERT_EQ(engine.Start_Write(Region::Firmware, file, size), 1);
    ASSERT_TRUE(run_to_idle(engine));
    // 384 bytes are three blocks plus one resend, giving four writes. error() records the
    // recovered refusal while failed() stays false.
    ASSERT_EQ(port.written.size(), 4u);
    EXPECT_EQ(port.written[1], port.written[2]);
    const auto bytes = file_bytes(file);
    EXPECT_EQ(port.written[3], make_write_command(0, 0x4100, std::span(bytes).subspan(256, 128)));
    EXPECT_TRUE(engine.error());
    EXPECT_FALSE(engine.failed());
}

TEST_F(ArmSerTest, BlockRefusedEveryTimeEndsTheOperationAsFailed) {
    // The first block is tried kMaxBlockAttempts times and never accepted, so no block counts as
    // done.
    port.device = [](std::string_view) { return kNak; };
    int64_t size = 0;
    ASSERT_EQ(engine.Start_Write(Region::Firmware, make_file("fw.sim", 1000), size), 1);
    ASSERT_TRUE(run_to_idle(engine));
    EXPECT_EQ(static_cast<int>(port.written.size()), kMaxBlockAttempts);
    EXPECT_TRUE(engine.failed());
    EXPECT_EQ(engine.blocks(), 0);
}

// Without a device script nothing is ever answered. waits counts the polls spent waiting for
// replies.
TEST_F(ArmSerTest, SilentDeviceDuringWriteFailsAfterBoundedPolls) {
    int64_t size = 0;
    ASSERT_EQ(engine.Start_Write(Region::Firmware, make_file("fw.sim", 1000), size), 1);
    ASSERT_TRUE(run_to_idle(engine));
    EXPECT_TRUE(engine.failed());
    EXPECT_EQ(static_cast<int>(port.written.size()), kMaxBlockAttempts);
    // About 1100 polls of 10 ms per attempt.
    EXPECT_GE(port.waits, kMaxBlockAttempts * 1090);
    EXPECT_LE(port.waits, kMaxBlockAttempts * 1100);
}

TEST_F(ArmSerTest, DeviceThatNeverStopsSendingIsNotWaitedForForever) {
    int64_t size = 0;
    // Every poll finds one more byte: the count is never stable.
    class Streaming : public FakeTransport {
    public:
        // rx grows on every poll, so two successive polls never see the same count.
        int bytes_waiting() override {
            rx.push_back('x');
            return static_cast<int>(rx.size());
        }
    };
    Streaming stream;
    CountingClock c;
    ArmSerEngine e(stream, c);
    ASSERT_EQ(e.Start_Write(Region::Firmware, make_file("fw2.sim", 128), size), 1);
    ASSERT_TRUE(run_to_idle(e));
    EXPECT_TRUE(e.failed());
}

TEST_F(ArmSerTest, AcknowledgementWaitsForAStableCountAndCutsLongAnswers) {
    // The answer arrives in two parts: taken only once the count stayed equal.
    class TwoPart : public FakeTransport {
    public:
        int polls = 0;
        // The first poll sees 4 bytes and the second 607. The third sees 607 again, the first
        // stable count, so the answer is taken.
        int bytes_waiting() override {
            ++polls;
            if (polls == 1) rx = "02 O";
            if (polls == 2) rx = "02 O.K." + std::string(600, 'z');
            return static_cast<int>(rx.size());
        }
    };
    TwoPart two;
    CountingClock c;
    ArmSerEngine e(two, c);
    int64_t size = 0;
    ASSERT_EQ(e.Start_Write(Region::Firmware, make_file("fw.sim", 128), size), 1);
    ASSERT_TRUE(run_to_idle(e));
    EXPECT_FALSE(e.error());
    EXPECT_EQ(e.blocks(), 1);
    EXPECT_EQ(two.polls, 3);
    EXPECT_EQ(c.slept_ms, 20);  // two 10 ms polls before the stable third
    // The whole answer, including its 600-byte tail, is consumed.
    EXPECT_TRUE(two.rx.empty());
}

TEST_F(ArmSerTest, ReadBackIsWholeBlocksAndABadChecksumRereadsTheBlock) {
    int reads = 0;
    port.device = [&](std::string_view cmd) {
        std::string reply = read_answer(cmd);
        // Flips the low bit of the second-to-last character of the second reply, which belongs to
        // the block at 0x4080.
        if (++reads == 2) reply[reply.size() - 2] ^= 1;  // spoil the checksum once
        return reply;
    };
    const fs::path out = dir / "back.b79";
    ASSERT_EQ(engine.Start_Read(Region::Firmware, out, 300), 1);
    ASSERT_TRUE(run_to_idle(engine));
    // Three blocks plus one reread give four commands.
    ASSERT_EQ(port.written.size(), 4u);
    EXPECT_EQ(port.written[1], port.written[2]);
    EXPECT_EQ(port.written[3], "00004100030080\r");
    const auto bytes = file_bytes(out);
    // The file holds whole blocks: 384 bytes, not the 300 asked for.
    ASSERT_EQ(bytes.size(), 384u);
    // Byte 128 starts the second block, whose pattern begins at 0x4080/128, so the reread data was
    // stored.
    EXPECT_EQ(bytes[128], 0x4080 / 128);
    EXPECT_TRUE(engine.error());
    EXPECT_FALSE(engine.failed());
    EXPECT_EQ(clock.slept_ms, 10);  // the pause before reading the block again
}

TEST_F(ArmSerTest, ReadOfWholeRegionWhenSizeIsZero) {
    // Size 0 reads the whole configuration region, 0x24000 to 0x27FFF, which is 16384 bytes.
    ASSERT_EQ(engine.Start_Read(Region::Configuration, dir / "all.b79", 0), 1);
    EXPECT_EQ(engine.start_address(), 0x24000u);
    EXPECT_EQ(engine.end_address(), 0x27FFFu);
}

TEST_F(ArmSerTest, SilentDeviceDuringReadFailsAfterBoundedAttempts) {
    ASSERT_EQ(engine.Start_Read(Region::Firmware, dir / "back.b79", 300), 1);
    ASSERT_TRUE(run_to_idle(engine));
    EXPECT_TRUE(engine.failed());
    EXPECT_EQ(static_cast<int>(port.written.size()), kMaxBlockAttempts);
    // A read waits 50 polls per attempt, far fewer than the about 1100 a write waits.
    EXPECT_EQ(port.waits, kMaxBlockAttempts * 50);
}

// The word comes from the first four data bytes as a signed 32-bit big-endian number: "0000001B"
// gives 27 and "FFFFFFFF" gives -1.
TEST_F(ArmSerTest, ProtectionWord) {
    struct Case {
        std::string first_bytes;
        bool answer;
        int32_t word;
        bool error;
    };
    const Case cases[] = {
        {"0000001B", true, 27, false},
        {"00000001", true, 1, false},
        {"FFFFFFFF", true, -1, false},
        {"", false, 0, true},  // no answer leaves the cleared buffer
    };
    for (const auto& c : cases) {
        // Each case needs its own transport, clock and engine, so the fixture's port is not used.
        FakeTransport t;
        CountingClock k;
        ArmSerEngine e(t, k);
        if (c.answer) {
            t.device = [&](std::string_view cmd) {
                // The protection read is one fixed command.
                EXPECT_EQ(cmd, "0003F000030080\r");
                // 8 hex digits plus 248 zeros make 256 digits, which is one 128-byte block.
                std::string digits = c.first_bytes + std::string(248, '0');
                std::vector<uint8_t> bytes;
                for (size_t i = 0; i < digits.size(); i += 2)
                    bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
                return make_data_reply(bytes);
            };
        }
        ASSERT_EQ(e.Start_Read_Protection(), 1);
        ASSERT_TRUE(run_to_idle(e));
        EXPECT_EQ(e.protection_word(), c.word) << c.first_bytes;
        EXPECT_EQ(e.error(), c.error) << c.first_bytes;
    }
}

TEST_F(ArmSerTest, StartCodes) {
    port.device = [](std::string_view) { return kAck; };
    // A directory whose name looks like a firmware file.
    fs::create_directory(dir / "folder.sim");
    // Files a write must refuse before the device is touched.
    const struct {
        fs::path file;
        int code;
        int64_t size;  // as reported; -1: left alone
    } refused[] = {
        {dir / "missing.sim", kStartFileError, -1},
        {dir / "folder.sim", kStartFileError, -1},  // not a regular file
        // Nothing to write is a failure, never an "OK" with nothing written.
        {make_file("empty.sim", 0), kStartEmptyFile, 0},
        // Larger than the firmware region: it would run into the configuration.
        {make_file("big.sim", 0x20001), kStartTooLarge, 0x20001},
    };
    // A refused start leaves the engine idle. For a missing file or a directory, size stays -1;
    // otherwise it is set to the file's length.
    for (const auto& r : refused) {
        int64_t size = -1;
        EXPECT_EQ(engine.Start_Write(Region::Firmware, r.file, size), r.code) << r.file;
        EXPECT_EQ(size, r.size) << r.file;
        EXPECT_TRUE(engine.idle());
    }
    int64_t size = 0;
    // bank.bin of 16385 bytes does not fit the 16384 of the configuration region.
    EXPECT_EQ(engine.Start_Write(Region::Configuration, make_file("bank.bin", 0x4001), size), kStartTooLarge);
    EXPECT_EQ(engine.Start_Write(Region::Configuration, make_file("bank.bin", 0x4000), size), kStartOk);
    ASSERT_TRUE(run_to_idle(engine));
    EXPECT_EQ(port.written.size(), 128u);
    port.written.clear();

    // The record file cannot be created under folders that do not exist.
    EXPECT_EQ(engine.Start_Read(Region::Firmware, dir / "no" / "such" / "dir.b79", 10), kStartFileError);
    EXPECT_TRUE(engine.idle());

    // While a write is running, every other start returns -1 and leaves the operation unchanged.
    ASSERT_EQ(engine.Start_Write(Region::Firmware, make_file("fw.sim", 200), size), 1);
    EXPECT_EQ(engine.Start_Write(Region::Firmware, make_file("fw.sim", 200), size), -1);
    EXPECT_EQ(engine.Start_Read(Region::Firmware, dir / "x.b79", 10), -1);
    EXPECT_EQ(engine.Start_Read_Protection(), -1);
    EXPECT_EQ(engine.operation(), Operation::Writing);
}

TEST_F(ArmSerTest, StopAbandonsTheRunningOperation) {
    int64_t size = 0;
    ASSERT_EQ(engine.Start_Write(Region::Firmware, make_file("fw.sim", 1000), size), 1);
    // After the stop request, one step ends the operation; only one command has been written by
    // then.
    engine.request_stop();
    engine.step();
    EXPECT_TRUE(engine.idle());
    EXPECT_TRUE(engine.failed());
    EXPECT_EQ(port.written.size(), 1u);
}

TEST_F(ArmSerTest, OpenPortFailure) {
    FakeTransport t;
    t.open_ok = false;
    CountingClock k;
    ArmSerEngine e(t, k);
    e.Open_Port("/dev/none");
    // Each engine reports its own port, so the fixture's engine, opened in SetUp, still reads 1.
    EXPECT_EQ(e.port_open(), 0);
    EXPECT_EQ(engine.port_open(), 1);
}

}  // namespace
