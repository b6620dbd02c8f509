// End to end over real UDP on loopback: gateway-sim plays the converter with a
// radio module and two of the repository's meters (one plain, one mode 7
// encrypted), and
// gatecraft-cli wmbus-listen captures them, loads the key of the encrypted one
// into the module, decodes it once it arrives marked, and saves both meters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "../support/program_run.h"
#include "../support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using gatecraft::testing::ProgramRun;

const fs::path kSim = fs::path(GATECRAFT_BINARY_DIR) / "tools" / "gatewaysim" / "gateway-sim";
const fs::path kTelegrams = fs::path(GATECRAFT_TEST_DATA) / "wmbus" / "telegrams.tsv";

// The rows of these meters, in the telegram file's format.
std::string rows_of(const std::vector<std::string>& ids) {
    std::ifstream in(kTelegrams);
    std::string line, out;
    std::getline(in, line);
    out = line + "\n";
    while (std::getline(in, line))
        for (const auto& id : ids)
            if (line.rfind(id + "\t", 0) == 0) out += line + "\n";
    return out;
}

class WmbusListenCli : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!fs::exists(gatecraft::testing::cli_program()) || !fs::exists(kSim))
            GTEST_SKIP() << "gatecraft-cli or gateway-sim not built";
        ASSERT_TRUE(fs::exists(kTelegrams)) << kTelegrams;
        // A build without Qt (the sanitizer build) has no UDP channel, so no wmbus-listen.
        if (gatecraft::testing::run_cli("--help").output.find("wmbus-listen") == std::string::npos)
            GTEST_SKIP() << "this gatecraft-cli has no wmbus-listen (built without Qt)";
    }
};

TEST_P(WmbusListenCli, CapturesKeysDecodesAndSaves) {
    const gatecraft::testing::TempFolder folder("gc_wmbus_listen");
    const std::string rows = rows_of({"11220001", "11220008"});
    ASSERT_EQ(std::count(rows.begin(), rows.end(), '\n'), 3);
    folder.write("telegrams.tsv", rows);
    // A port and a loopback address of its own, so parallel runs do not meet.
    std::mt19937 rng{std::random_device{}()};
    const int port = 20000 + static_cast<int>(rng() % 30000);
    const std::string ip = "127.0." + std::to_string(1 + rng() % 250) + "." + std::to_string(2 + rng() % 250);
    const fs::path save = folder / "M_Bus.xml";
    std::ostringstream cmd;
    cmd << kSim.string() << " --radio " << GetParam() << " --radio-ip " << ip << " --radio-port " << port
        << " --telegrams " << (folder / "telegrams.tsv").string() << " --every-ms 20 > "
        << (folder / "sim.log").string() << " 2>&1 & S=$!; sleep 0.3; " << gatecraft::testing::cli_program().string()
        << " wmbus-listen --ip " << ip << " --port " << port << " --mode T --json --seconds "
        // The RadioCrafts set-up clears 63 key-table entries, two worker turns of 40 ms a command.
        << (std::string(GetParam()) == "telit" ? 5 : 22)
        << " --key 11220008=08192A3B4C5D6E7F90A1B2C3D4E5F607 --save " << save.string()
        << " 2>&1; R=$?; kill $S; wait $S; exit $R";
    const ProgramRun r = gatecraft::testing::run_program(cmd.str());
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Key loaded for meter 11220008"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(R"("id": "11220001")"), std::string::npos) << r.output;
    const size_t keyed = r.output.find(R"("id": "11220008")");
    ASSERT_NE(keyed, std::string::npos) << r.output;
    const std::string keyed_meter = r.output.substr(keyed, 400);
    EXPECT_NE(keyed_meter.find(R"("encrypted": false)"), std::string::npos) << keyed_meter;
    EXPECT_NE(keyed_meter.find(R"("key_entered": true)"), std::string::npos) << keyed_meter;
    EXPECT_NE(r.output.find(R"("number": 2718.281)"), std::string::npos) << "the keyed meter's volume";
    ASSERT_TRUE(fs::exists(save)) << r.output;
    EXPECT_NE(r.output.find("Saved 2 meter(s)"), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Modules, WmbusListenCli, ::testing::Values("telit", "radiocrafts"));

}  // namespace
