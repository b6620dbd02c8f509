// gatecraft-cli params end to end: it prints the effective values, writes only
// what passes the settings window's data check and prints that check's message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../support/program_run.h"
#include "../support/temp_folder.h"

#include "localisation/text_table.h"

namespace {

namespace fs = std::filesystem;

using gatecraft::testing::ProgramRun;
using gatecraft::testing::run_cli;

// Each test gets a fresh TempFolder as the parameters folder. The tests that expect no write check
// afterwards that ParGen.xml is absent from it.
class ParamsCli : public ::testing::Test {
protected:
    // Skips rather than fails when the CLI binary is not in the build tree, so the other tests in
    // the suite still run.
    void SetUp() override {
        if (!fs::exists(GATECRAFT_BINARY_DIR "/apps/gatecraft-cli")) {
            GTEST_SKIP() << "gatecraft-cli was not built in " GATECRAFT_BINARY_DIR "/apps";
        }
    }
    gatecraft::testing::TempFolder folder{"gc_params_cli"};
    // This is initialised after folder because members are constructed in declaration order.
    // Swapping the two declarations would take the path of a TempFolder that is not yet
    // constructed.
    const fs::path folder_ = folder.path();
};

TEST_F(ParamsCli, PrintsEffectiveValuesWithEntryTexts) {
    // With only --profile given, the command shows values. Each shown line is name, encoded value,
    // then the entry text in parentheses for list elements. Lines are matched with find, so their
    // order and any other lines do not matter.
    const ProgramRun r = run_cli("params " + folder_.string() + " --profile 1");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Sel_Dev = 0 (GW7410M)\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Meter_Baud = 3 (2400)\n"), std::string::npos);
    EXPECT_NE(r.output.find("Node_State = 0xFF\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder_ / "ParGen.xml"));  // showing writes nothing
}

TEST_F(ParamsCli, SettingDefaultsWritesTheExampleFile) {
    // Passing --variant 0 with no --set makes the command write. The written bytes must equal the
    // profile 1 example document byte for byte.
    const ProgramRun r = run_cli("params " + folder_.string() + " --profile 1 --variant 0");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(gatecraft::testing::read_file(folder_ / "ParGen.xml"),
              gatecraft::testing::read_file(GATECRAFT_TEST_DATA "/parameters/profile1_defaults.xml"));
}

// Each case pairs arguments with the text-table index whose text, plus a newline, must be the
// entire output. The exit code must be 1 and no file may be written.
TEST_F(ParamsCli, FailedCheckPrintsTheWindowsTextAndWritesNothing) {
    const gatecraft::TextTable texts;
    const struct {
        std::string args;
        int text;
    } cases[] = {
        {"--set TCP_Port=10000", 122},
        {"--set IP_3=256", 112},
        {"--set Gat_Enable=1 --set GA_1=x", 118},
        {"--variant 1 --set TCP_Conn_TimeOut=1", 123},
        {"--set Meter_Req_Delay=864001", 124},
        {"--set Node_State=0x100", 125},
        {"--set Meter_Extention_TimeOut=5001", 394},
        {"--profile 6 --set Mod_Id=0", 285},
        {"--profile 4 --set Mod_StopBit=1 --set Mod_Par=EVEN", 351},
        {"--profile 2 --variant 1 --set SM_1=300", 359},
    };
    // All cases share one folder, so the absence check after each case also guards the cases that
    // follow it.
    for (const auto& c : cases) {
        const ProgramRun r = run_cli("params " + folder_.string() + " " + c.args);
        EXPECT_EQ(r.exit_code, 1) << c.args << "\n" << r.output;
        EXPECT_EQ(r.output, texts.text(c.text) + "\n") << c.args;
        EXPECT_FALSE(fs::exists(folder_ / "ParGen.xml")) << c.args;
    }
}

// The first run writes profile 7 values given as entry text. The second run shows them back as
// encoded value and entry text, e.g. wMBus_Mode=C shows as 4 (C).
TEST_F(ParamsCli, SetValuesAreWrittenAndReadBack) {
    ProgramRun r = run_cli("params " + folder_.string() +
                    " --profile 7 --set Sel_Dev_MBus_Present=Present --set wMBus_Mode=C --set TCP_Port=1502");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    r = run_cli("params " + folder_.string() + " --profile 7");
    EXPECT_NE(r.output.find("Sel_Dev_MBus_Present = 1 (Present)\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("wMBus_Mode = 4 (C)\n"), std::string::npos);
    EXPECT_NE(r.output.find("TCP_Port = 1502\n"), std::string::npos);
    // Meter_Req_Type was never set; on profile 7 it shows as 0 (Cyclic).
    EXPECT_NE(r.output.find("Meter_Req_Type = 0 (Cyclic)\n"), std::string::npos);
}

// Exit code 1 belongs to data check failures, so each refused setting must end with a nonzero code
// other than 1. The refused settings are an entry text not in the list, a non-flag value, an
// element the profile does not write, and a --set with no "=".
TEST_F(ParamsCli, BadSettingIsRefusedWithoutWriting) {
    for (const char* args : {"--set Meter_Baud=14400", "--set Gat_Enable=yes", "--set Mod_Id=3", "--set TCP_Port"}) {
        const ProgramRun r = run_cli("params " + folder_.string() + " --profile 1 " + args);
        EXPECT_NE(r.exit_code, 0) << args;
        EXPECT_NE(r.exit_code, 1) << args << ": not a data check failure\n" << r.output;
        EXPECT_FALSE(fs::exists(folder_ / "ParGen.xml")) << args;
    }
}

}  // namespace
