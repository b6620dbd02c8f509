// gatecraft-cli decode --wmbus as a process: meter object, module trailers,
// keyed telegrams with no key, the right key and a wrong one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../support/program_run.h"

namespace {

namespace fs = std::filesystem;
using gatecraft::testing::ProgramRun;

// Path of the built program, also checked in SetUp so that a missing build skips the suite.
const std::string kCli = gatecraft::testing::cli_program().string();
// KAM 12345678 v1 water, CI 7A mode 0: 04 13 39300000 = 12.345 m3
constexpr const char* kPlain = "14442D2C7856341201077A010000000413393000 00";
// The same meter, mode 5, one block under key 000102...0F (IV: bytes 2-9, eight times access number 01)
constexpr const char* kEncrypted = "1E442D2C7856341201077A01001005864ADC00FFA9147540C518F506B635F8";
// Key for kEncrypted, as its comment gives it; the wrong-key case below changes only its last
// byte.
constexpr const char* kKey = "000102030405060708090A0B0C0D0E0F";

ProgramRun run(const std::string& arguments) { return gatecraft::testing::run_cli(arguments); }

class DecodeWmbusCli : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kCli)) GTEST_SKIP() << "gatecraft-cli not built at " << kCli;
    }
};

// True when s appears anywhere in the program's output.
bool has(const ProgramRun& r, const std::string& s) { return r.output.find(s) != std::string::npos; }

TEST_F(DecodeWmbusCli, PlainTelegramAsJsonWithTheMeterObject) {
    // Quoted because kPlain holds a blank, so the whole telegram reaches decode as one argument.
    const ProgramRun r = run(std::string("decode --json --wmbus \"") + kPlain + "\"");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // The meter object is matched as one exact string, with its key order and spacing included.
    EXPECT_TRUE(has(r, R"("meter": {"manufacturer": "KAM", "id": "12345678", "version": 1, "type": 7})")) << r.output;
    EXPECT_TRUE(has(r, R"("encrypted": false)")) << r.output;
    EXPECT_TRUE(has(r, R"("number": 12.345,)")) << r.output;
    EXPECT_TRUE(has(r, R"("storage_number": 0,)")) << r.output;
}

TEST_F(DecodeWmbusCli, ModuleTrailersGiveTheSignalStrength) {
    // Telit: two bytes, RSSI 40 -> -66; RadioCrafts: L counts the byte, 40 -> 33
    const ProgramRun telit = run(std::string("decode --json --telit --wmbus \"") + kPlain + " 00 40\"");
    EXPECT_EQ(telit.exit_code, 0) << telit.output;
    EXPECT_TRUE(has(telit, R"("rssi": -66)")) << telit.output;
    // For RadioCrafts the telegram's first byte 14 is swapped for 15, so L counts the one appended
    // byte; the next case keeps 14 and must fail with a message naming the L field.
    const ProgramRun rc = run("decode --json --radiocrafts --wmbus \"15" + std::string(kPlain).substr(2) + " 40\"");
    EXPECT_EQ(rc.exit_code, 0) << rc.output;
    EXPECT_TRUE(has(rc, R"("rssi": 33)")) << rc.output;
    const ProgramRun wrong = run(std::string("decode --radiocrafts --wmbus \"") + kPlain + " 40\"");
    EXPECT_EQ(wrong.exit_code, 1) << wrong.output;
    EXPECT_TRUE(has(wrong, "L field")) << wrong.output;
}

TEST_F(DecodeWmbusCli, KeyedTelegram) {
    // With no key, decode still exits 0, but it reports the telegram as encrypted and gives no
    // records.
    const ProgramRun without = run(std::string("decode --json --wmbus ") + kEncrypted);
    EXPECT_EQ(without.exit_code, 0) << without.output;
    EXPECT_TRUE(has(without, R"("encrypted": true)")) << without.output;
    EXPECT_TRUE(has(without, R"("records": [])")) << without.output;

    const ProgramRun right = run(std::string("decode --json --wmbus ") + kEncrypted + " --key " + kKey);
    EXPECT_EQ(right.exit_code, 0) << right.output;
    EXPECT_TRUE(has(right, R"("decrypted": true)")) << right.output;
    // With the right key the decrypted record carries the same 12.345 as the plain telegram.
    EXPECT_TRUE(has(right, R"("number": 12.345,)")) << right.output;

    // This key differs from kKey only in its last byte; decode must exit 1 with the 2F 2F message.
    const ProgramRun wrong = run(std::string("decode --wmbus ") + kEncrypted + " --key 000102030405060708090A0B0C0D0E0E");
    EXPECT_EQ(wrong.exit_code, 1) << wrong.output;
    EXPECT_TRUE(has(wrong, "Wrong key: the decrypted block does not start with 2F 2F")) << wrong.output;
    // The key's last bytes must not show up anywhere in the output.
    EXPECT_FALSE(has(wrong, "0E0E")) << "the key is never repeated";

    // A key of only two bytes is refused with exit 1.
    const ProgramRun bad = run(std::string("decode --wmbus ") + kEncrypted + " --key 0011");
    EXPECT_EQ(bad.exit_code, 1) << bad.output;
}

}  // namespace
