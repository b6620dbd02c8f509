// End to end over real UDP on loopback: gateway-sim plays the converter with a
// radio module and two of the repository's meters (one plain, one mode 7
// encrypted), and
// gatecraft-cli wmbus-listen captures them, loads the key of the encrypted one
// into the module (given alone or from a key list), decodes it once it arrives
// marked, and saves both meters for a wireless model with their identities.
// The hostile cases: a module that never confirms a key, a flood of made-up
// meters, Ctrl+C under that flood, a malformed --key, a port that cannot be
// bound, a save for a model without wireless meters.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "../support/program_run.h"
#include "../support/temp_folder.h"
#include "network/network_file.h"

namespace {

namespace fs = std::filesystem;
using gatecraft::testing::ProgramRun;

const fs::path kSim = fs::path(GATECRAFT_BINARY_DIR) / "tools" / "gatewaysim" / "gateway-sim";
const fs::path kTelegrams = fs::path(GATECRAFT_TEST_DATA) / "wmbus" / "telegrams.tsv";
constexpr const char* kKey = "08192A3B4C5D6E7F90A1B2C3D4E5F607";  // meter 11220008's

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

bool has(const std::string& output, const std::string& text) { return output.find(text) != std::string::npos; }

class WmbusListen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(gatecraft::testing::cli_program()) || !fs::exists(kSim))
            GTEST_SKIP() << "gatecraft-cli or gateway-sim not built";
        ASSERT_TRUE(fs::exists(kTelegrams)) << kTelegrams;
        // A build without Qt (the sanitizer build) has no UDP channel, so no wmbus-listen.
        if (gatecraft::testing::run_cli("--help").output.find("wmbus-listen") == std::string::npos)
            GTEST_SKIP() << "this gatecraft-cli has no wmbus-listen (built without Qt)";
        const std::string rows = rows_of({"11220001", "11220008"});
        ASSERT_EQ(std::count(rows.begin(), rows.end(), '\n'), 3);
        folder.write("telegrams.tsv", rows);
        // A port and a loopback address of its own, so parallel runs do not meet.
        std::mt19937 rng{std::random_device{}()};
        port = 20000 + static_cast<int>(rng() % 30000);
        ip = "127.0." + std::to_string(1 + rng() % 250) + "." + std::to_string(2 + rng() % 250);
    }

    // gateway-sim with `sim` options, and wmbus-listen against it with `cli`
    // options; `between` runs in the shell while the listener runs (its pid in $C).
    ProgramRun listen(const std::string& module, const std::string& sim, const std::string& cli,
                      const std::string& between = "") const {
        std::ostringstream cmd;
        cmd << kSim.string() << " --radio " << module << " --radio-ip " << ip << " --radio-port " << port
            << " --telegrams " << (folder / "telegrams.tsv").string() << " --every-ms 20 " << sim << " > "
            << (folder / "sim.log").string() << " 2>&1 & S=$!; "
            // Until the simulated module says it listens: a busy machine may take longer than any fixed wait.
            << "for i in $(seq 200); do grep -q '^radio: ' " << (folder / "sim.log").string()
            << " && break; sleep 0.05; done; "
            << gatecraft::testing::cli_program().string() << " wmbus-listen --ip " << ip << " --port " << port
            << " --mode T " << cli << " 2>&1 & C=$!; " << between << " wait $C; R=$?; kill $S; wait $S; exit $R";
        return gatecraft::testing::run_program(cmd.str());
    }

    gatecraft::testing::TempFolder folder{"gc_wmbus_listen"};
    int port = 0;
    std::string ip;
};

class WmbusListenModules : public WmbusListen, public ::testing::WithParamInterface<const char*> {};

// Saved for model 7470 (profile 7) from this build: read back with the
// editor's reader, each meter is a wireless node with its own identity
// (written by hand from the telegrams' headers) and the keyed one its key.
TEST_P(WmbusListenModules, CapturesKeysDecodesAndSavesWithIdentities) {
    const fs::path save = folder / "M_Bus.xml";
    // The RadioCrafts set-up clears 63 key-table entries, two worker turns of 40 ms a command.
    const bool telit = std::string(GetParam()) == "telit";
    const ProgramRun r = listen(GetParam(), "", std::string("--json --seconds ") + (telit ? "5" : "22") +
                                                    " --key 11220008=" + kKey + " --profile 7 --save " +
                                                    save.string());
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(has(r.output, "Loading the key of meter 11220008 into the radio module")) << r.output;
    EXPECT_TRUE(has(r.output, "Key loaded for meter 11220008")) << r.output;
    // The set-up's progress, in plain lines as standard error is no terminal.
    EXPECT_TRUE(has(r.output, telit ? "Setting up the radio module: 19 of 19 commands (100 %)"
                                    : "Setting up the radio module: 197 of 197 commands (100 %)"))
        << r.output;
    EXPECT_TRUE(has(r.output, R"("id": "11220001")")) << r.output;
    const size_t keyed = r.output.find(R"("id": "11220008")");
    ASSERT_NE(keyed, std::string::npos) << r.output;
    const std::string keyed_meter = r.output.substr(keyed, 400);
    EXPECT_TRUE(has(keyed_meter, R"("encrypted": false)")) << keyed_meter;
    EXPECT_TRUE(has(keyed_meter, R"("key_entered": true)")) << keyed_meter;
    EXPECT_TRUE(has(r.output, R"("number": 2718.281)")) << "the keyed meter's volume";
    EXPECT_FALSE(has(r.output, kKey)) << "the key is never printed";
    EXPECT_TRUE(has(r.output, "Saved 2 meter(s)")) << r.output;

    const auto network = gatecraft::load_network(save, 7);
    ASSERT_EQ(network.size(), 2u);
    struct Identity {
        const char* add;  // the identification's digits as one unsigned number
        const char* manufacturer;
        const char* version;
        const char* type;
        uint8_t keyed;
    };
    // Both: manufacturer 1EE1 (code 7905), version 01, type 07 (water);
    // identifications 11220001 and 11220008 as one unsigned number each.
    const Identity expected[] = {{"287440897", "7905", "1", "7", 0}, {"287440904", "7905", "1", "7", 1}};
    for (const Identity& id : expected) {
        const auto node = std::find_if(network.begin(), network.end(),
                                       [&](const gatecraft::TNodo& n) { return n.wMBus_Add == id.add; });
        ASSERT_NE(node, network.end()) << id.add;
        EXPECT_EQ(node->MBus_Type, 0) << "a wireless node";
        EXPECT_EQ(node->wMBus_ManID, id.manufacturer);
        EXPECT_EQ(node->wMBus_Ver, id.version);
        EXPECT_EQ(node->wMBus_DevType, id.type);
        EXPECT_EQ(node->wMBus_En_Key, id.keyed);
        if (id.keyed) {
            const std::array<const char*, 4> first{"8", "25", "42", "59"};  // 08 19 2A 3B
            for (size_t k = 0; k < first.size(); ++k) EXPECT_EQ(node->wMBus_Key[k], first[k]) << k;
            EXPECT_EQ(node->wMBus_Key[15], "7");  // 07
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, WmbusListenModules, ::testing::Values("telit", "radiocrafts"));

// A utility's list: a header, a blank line, a meter never heard, the keyed
// meter without the leading zero the spreadsheet dropped elsewhere.
TEST_F(WmbusListen, KeysFromAList) {
    folder.write("keys.csv", std::string("Meter;AES key\r\n\r\n99999999;00112233445566778899AABBCCDDEEFF\r\n") +
                                 "11220008;" + kKey + "\r\n");
    const ProgramRun r = listen("telit", "", "--json --seconds 5 --keys " + (folder / "keys.csv").string());
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(has(r.output, "Key loaded for meter 11220008")) << r.output;
    EXPECT_TRUE(has(r.output, "Meter 99999999 was not heard: its key was not loaded")) << r.output;
    EXPECT_TRUE(has(r.output, R"("number": 2718.281)")) << r.output;
    EXPECT_FALSE(has(r.output, kKey));
    EXPECT_FALSE(has(r.output, "00112233445566778899AABBCCDDEEFF"));
}

// Mistakes of the keys: refused before anything is sent, named by place,
// never by the key (exit 2, nothing written).
TEST_F(WmbusListen, MalformedKeysNameTheirPlaceNotTheKey) {
    folder.write("keys.csv", std::string("11220008;") + kKey + "\n1234567;" + std::string(kKey).substr(0, 31) + "Z\n");
    struct Case {
        std::string arguments;
        std::string says;
    };
    const Case cases[] = {
        {std::string("--key ") + kKey, "--key number 1: no \"=\""},
        {std::string("--key 11220008=") + kKey + " --key 11220008:" + kKey, "--key number 2: no \"=\""},
        {std::string("--key 11220008=") + std::string(kKey).substr(0, 30), "--key number 1 (meter 11220008), character 10: the key must be 32"},
        {std::string("--key 11220008=") + std::string(kKey).substr(0, 5) + "G" + std::string(kKey).substr(6),
         "--key number 1 (meter 11220008), character 15: not a hexadecimal digit"},
        {std::string("--key 4305430=") + kKey + " --key 04305430=00112233445566778899AABBCCDDEEFF",
         "--key number 2: meter 04305430 is given another key before"},
        {"--keys " + (folder / "keys.csv").string(), "Line 2, column 40: not a hexadecimal digit"},
        {"--keys " + (folder / "none.csv").string(), "none.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun r = gatecraft::testing::run_cli("wmbus-listen --ip " + ip + " --port " + std::to_string(port) +
                                                         " --seconds 1 --profile 7 --save " +
                                                         (folder / "M_Bus.xml").string() + " " + c.arguments);
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_TRUE(has(r.output, c.says)) << r.output;
        for (size_t at = 0; at + 8 <= std::string(kKey).size(); ++at)
            ASSERT_FALSE(has(r.output, std::string(kKey).substr(at, 8))) << r.output;
        EXPECT_FALSE(fs::exists(folder / "M_Bus.xml"));
    }
}

// A model without wireless meters cannot hold a meter's identity: refused
// before listening, naming the model.
TEST_F(WmbusListen, SaveForAModelWithoutWirelessMetersIsRefused) {
    const fs::path save = folder / "M_Bus.xml";
    const ProgramRun r = gatecraft::testing::run_cli("wmbus-listen --ip " + ip + " --port " + std::to_string(port) +
                                                     " --seconds 1 --profile 1 --save " + save.string());
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_TRUE(has(r.output, "The model 7410 (M-Bus / Modbus TCP - Converter, profile 1) has no wireless meters"))
        << r.output;
    EXPECT_TRUE(has(r.output, "(6, 7, 1007)")) << r.output;
    EXPECT_FALSE(fs::exists(save));
}

// The module stops answering once the key loading starts: "loading" is said,
// "loaded" is not; what was heard is printed and saved, then the failure (exit 1).
TEST_F(WmbusListen, KeyNeverConfirmedStillPrintsAndSavesWhatWasHeard) {
    const fs::path save = folder / "M_Bus.xml";
    const ProgramRun r = listen("telit", "--radio-mute-from 17",
                                std::string("--json --seconds 8 --key 11220008=") + kKey + " --profile 7 --save " +
                                    save.string());
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_TRUE(has(r.output, "Loading the key of meter 11220008")) << r.output;
    EXPECT_FALSE(has(r.output, "Key loaded")) << r.output;
    EXPECT_TRUE(has(r.output, "The radio module did not confirm the key of meter 11220008")) << r.output;
    EXPECT_TRUE(has(r.output, R"("id": "11220008")")) << r.output;
    EXPECT_FALSE(has(r.output, "Device Analyzer not found")) << r.output;
    ASSERT_TRUE(fs::exists(save)) << r.output;
    EXPECT_FALSE(gatecraft::load_network(save, 7).empty());
}

// Thousands of made-up meters a second: the deadline holds, the list stops at
// its most and says so; Ctrl+C ends it as well.
TEST_F(WmbusListen, FloodOfMadeUpMetersKeepsTheDeadlineAndTheCap) {
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    const ProgramRun r = listen("telit", "--radio-flood 100", "--json --seconds 3");
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count();
    ASSERT_EQ(r.exit_code, 0) << r.output.substr(0, 2000);
    EXPECT_LE(took, 12) << "listening 3 s, then leaving configuration mode";
    EXPECT_TRUE(has(r.output, "The meter list is full at 1000 meters")) << r.output.substr(0, 2000);
    size_t meters = 0;
    for (size_t at = r.output.find("\"meter\": {"); at != std::string::npos; at = r.output.find("\"meter\": {", at + 1))
        ++meters;
    EXPECT_EQ(meters, 1000u);

    const auto interrupted = Clock::now();
    const ProgramRun i = listen("telit", "--radio-flood 100", "--seconds 600", "sleep 2; kill -INT $C;");
    const auto stopped = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - interrupted).count();
    EXPECT_EQ(i.exit_code, 0) << i.output.substr(0, 2000);
    EXPECT_LE(stopped, 12) << "Ctrl+C two seconds in";
}

// A port the user may not bind (below 1024 for a normal user) is named as
// such, not as a converter that does not answer.
TEST_F(WmbusListen, PortThatCannotBeBoundIsSaid) {
    std::string as_user;
    if (gatecraft::testing::run_program("id -u").output.rfind("0", 0) == 0) {
        if (gatecraft::testing::run_program("setpriv --reuid=65534 --regid=65534 --clear-groups true").exit_code != 0)
            GTEST_SKIP() << "running as root without setpriv: every port can be bound";
        as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    const ProgramRun r = gatecraft::testing::run_program(as_user + gatecraft::testing::cli_program().string() +
                                                         " wmbus-listen --ip " + ip + " --port 502 --seconds 1");
    if (has(r.output, "Permission denied") && !has(r.output, "port")) GTEST_SKIP() << "the program cannot be run as another user";
    EXPECT_EQ(r.exit_code, 2) << r.output;
    EXPECT_TRUE(has(r.output, "The capture's port 502 could not be opened: ")) << r.output;
    EXPECT_FALSE(has(r.output, "Device Analyzer not found")) << r.output;
}

}  // namespace
