// gateway-sim promises to serve on loopback only: every address it would
// listen on (the converter's channel, the radio module, the Modbus slave)
// is refused before anything is opened when it lies outside 127.0.0.0/8.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../support/program_run.h"

namespace {
namespace fs = std::filesystem;

const fs::path kSim = fs::path(GATECRAFT_BINARY_DIR) / "tools" / "gatewaysim" / "gateway-sim";

TEST(GatewaySimAddress, RefusesEveryAddressOutsideLoopback) {
    if (!fs::exists(kSim)) GTEST_SKIP() << "gateway-sim not built";
    struct Case {
        const char* arguments;
        const char* named;
    };
    const Case cases[] = {
        {"--udp 0.0.0.0", "--udp \"0.0.0.0\""},
        {"--udp 192.168.1.20", "--udp \"192.168.1.20\""},
        {"--udp localhost", "--udp \"localhost\""},
        {"--modbus-tcp 0.0.0.0:1502", "--modbus-tcp \"0.0.0.0\""},
        {"--modbus-tcp 10.0.0.1:1502", "--modbus-tcp \"10.0.0.1\""},
        {"--radio telit --radio-ip 0.0.0.0", "--radio-ip \"0.0.0.0\""},
    };
    for (const Case& c : cases) {
        const auto run = gatecraft::testing::run_program(kSim.string() + " " + c.arguments);
        EXPECT_EQ(run.exit_code, 1) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(std::string(c.named) + ": only a loopback address (127.0.0.0/8) is served"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("serial:"), std::string::npos) << "started serving: " << run.output;
    }
}

}  // namespace
