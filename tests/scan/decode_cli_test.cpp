// gatecraft-cli decode as a process: tree lines, JSON, stdin, exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "../support/program_run.h"
#include "../support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Path of the built program, used both as the command to run and for the existence check in SetUp.
const std::string kCli = gatecraft::testing::cli_program().string();
constexpr const char* kFrame =
    "68 15 15 68 08 05 72 78 56 34 12 2D 2C 01 07 00 00 00 00 0C 13 78 56 34 12 27 16";

using gatecraft::testing::ProgramRun;

ProgramRun run(const std::string& arguments) { return gatecraft::testing::run_cli(arguments); }


class DecodeCli : public ::testing::Test {
protected:
    void SetUp() override {
        // When nothing exists at that path, every test in the suite is skipped rather than failed.
        if (!fs::exists(kCli)) GTEST_SKIP() << "gatecraft-cli not built at " << kCli;
    }
};

// Each expected line is searched for anywhere in the output, so their order and any extra lines
// don't matter, and the whole output is printed on a miss.
TEST_F(DecodeCli, PrintsTheTreeLines) {
    const ProgramRun r = run(std::string("decode ") + kFrame);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Primary Address = 5 - Secondary Address = 12345678 - Manufacturer = KAM(11309)"),
              std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Value = 12345.678 - Type = Volume m3 (U0S0T0)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("DATA = $78563412"), std::string::npos) << r.output;
}

TEST_F(DecodeCli, JsonWithTypedNumbersFromStdin) {
    // The frame in a file, for standard input.
    const gatecraft::testing::TempFolder folder("gc_decode");
    // The frame is written with a newline after it, then fed through < redirection to the "-"
    // argument, which stands for standard input as this test's name says.
    folder.write("frame.hex", std::string(kFrame) + "\n");
    const ProgramRun r =
        gatecraft::testing::run_program(kCli + " decode - --json < \"" + (folder / "frame.hex").string() + "\"");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // The value is matched unquoted and followed by a comma, so a number written out as a JSON
    // string would not pass.
    EXPECT_NE(r.output.find("\"number\": 12345.678,"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\"storage_number\": 0,"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\"manufacturer\": \"KAM\""), std::string::npos) << r.output;
}

TEST_F(DecodeCli, InvalidFrameSaysWhatFails) {
    std::string bad = kFrame;
    // size()-5 lands on the "27" in the closing "27 16"; it becomes "28", so only the byte the
    // comment calls the checksum changes, and decode must exit 1 naming it.
    bad.replace(bad.size() - 5, 2, "28");  // checksum
    const ProgramRun r = run("decode " + bad);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("checksum does not match"), std::string::npos) << r.output;
    // A frame cut off after two bytes must fail with the same exit code.
    EXPECT_EQ(run("decode 68 1").exit_code, 1);
}

}  // namespace
