// The serial loader's program and command line per profile and options.
#include "update/serial_update.h"

#include <gtest/gtest.h>

using namespace gatecraft;

namespace {

const SerialUpdateOptions kAll{};

TEST(SerialUpdateLaunch, Profile1OnWindowsWithAllOptions) {
    const auto l = serial_update_launch(1, PathStyle::Windows, R"(C:\Gatecraft)", R"(C:\Gatecraft\MASTER)",
                                        R"(C:\Gatecraft\PROJECTS\Demo)", "COM3", kAll);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->program, R"(C:\Gatecraft\Romloader7410.exe)");
    EXPECT_EQ(l->command_line,
              R"(\\.\COM3 FW FR PW PR "C:\Gatecraft\MASTER\sim7410.sim" "C:\Gatecraft\PROJECTS\Demo\bin\")");
    const std::vector<std::string> args = {R"(\\.\COM3)", "FW", "FR", "PW", "PR",
                                           R"(C:\Gatecraft\MASTER\sim7410.sim)", R"(C:\Gatecraft\PROJECTS\Demo\bin\)"};
    EXPECT_EQ(l->arguments, args);
}

TEST(SerialUpdateLaunch, OptionsCleared) {
    const auto l = serial_update_launch(1001, PathStyle::Windows, "W", R"(W\MASTER)", R"(W\PROJECTS\P)", "COM1",
                                        SerialUpdateOptions{false, false, false, false});
    ASSERT_TRUE(l);
    EXPECT_EQ(l->command_line, R"(\\.\COM1 NO NO NO NO "W\MASTER\sim7410.sim" "W\PROJECTS\P\bin\")");
    const auto some = serial_update_launch(1, PathStyle::Windows, "W", R"(W\MASTER)", R"(W\PROJECTS\P)", "COM1",
                                           SerialUpdateOptions{false, true, true, false});
    ASSERT_TRUE(some);
    EXPECT_EQ(some->command_line.substr(0, 21), R"(\\.\COM1 NO FR PW NO )");
}

TEST(SerialUpdateLaunch, ProgramsAndFirmwarePerProfile) {
    struct Case {
        int profile;
        const char* program;
        const char* firmware;
    };
    const Case cases[] = {
        {1, R"(W\Romloader7410.exe)", R"(W\MASTER\sim7410.sim)"},
        {1001, R"(W\Romloader7410.exe)", R"(W\MASTER\sim7410.sim)"},
        {2, R"(W\Romloader7420.exe)", R"(W\MASTER\)"},  // the folder itself
        {3, R"(W\Romloader7430.exe)", R"(W\MASTER\sim7430.sim)"},
        {4, R"(W\Romloader7440.exe)", R"(W\MASTER\sim7440.sim)"},
        {5, R"(W\Romloader7450.exe)", R"(W\MASTER\sim7450.sim)"},
    };
    for (const auto& c : cases) {
        const auto l = serial_update_launch(c.profile, PathStyle::Windows, "W", R"(W\MASTER)", R"(W\P)", "COM2", kAll);
        ASSERT_TRUE(l) << c.profile;
        EXPECT_EQ(l->program, c.program);
        EXPECT_EQ(l->arguments[5], c.firmware);
    }
    for (int profile : {6, 7, 1007})
        EXPECT_FALSE(serial_update_launch(profile, PathStyle::Windows, "W", "M", "P", "COM2", kAll)) << profile;
}

TEST(SerialUpdateLaunch, PosixPathsAndPorts) {
    const auto l = serial_update_launch(1, PathStyle::Posix, "/opt/gc", "/opt/gc/MASTER", "/opt/gc/PROJECTS/Demo",
                                        "ttyUSB0", kAll);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->program, "/opt/gc/Romloader7410");
    const std::vector<std::string> args = {"/dev/ttyUSB0", "FW", "FR", "PW", "PR", "/opt/gc/MASTER/sim7410.sim",
                                           "/opt/gc/PROJECTS/Demo/bin/"};
    EXPECT_EQ(l->arguments, args);
    EXPECT_EQ(port_device_path("/dev/serial/by-id/usb-FTDI-if00", PathStyle::Posix), "/dev/serial/by-id/usb-FTDI-if00");
    EXPECT_EQ(port_device_path("/dev/pts/4", PathStyle::Posix), "/dev/pts/4");
    EXPECT_EQ(port_device_path("COM12", PathStyle::Windows), R"(\\.\COM12)");
}

}  // namespace
