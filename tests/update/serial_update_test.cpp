// The serial loader's program and command line per profile and options.
#include "update/serial_update.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../support/temp_folder.h"
#include "localisation/text_table.h"

using namespace gatecraft;

namespace {

// Default options switch on all four steps, which the loader sees as FW FR PW PR.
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
    // Each option left off becomes NO in its place. Profile 1001 builds the same line as profile
    // 1.
    EXPECT_EQ(l->command_line, R"(\\.\COM1 NO NO NO NO "W\MASTER\sim7410.sim" "W\PROJECTS\P\bin\")");
    const auto some = serial_update_launch(1, PathStyle::Windows, "W", R"(W\MASTER)", R"(W\PROJECTS\P)", "COM1",
                                           SerialUpdateOptions{false, true, true, false});
    ASSERT_TRUE(some);
    // The first 21 characters cover the port and the four option words.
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
    // With Posix paths the program has no .exe, a bare port name gets /dev/ in front, and the
    // separators are slashes.
    const auto l = serial_update_launch(1, PathStyle::Posix, "/opt/gc", "/opt/gc/MASTER", "/opt/gc/PROJECTS/Demo",
                                        "ttyUSB0", kAll);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->program, "/opt/gc/Romloader7410");
    const std::vector<std::string> args = {"/dev/ttyUSB0", "FW", "FR", "PW", "PR", "/opt/gc/MASTER/sim7410.sim",
                                           "/opt/gc/PROJECTS/Demo/bin/"};
    EXPECT_EQ(l->arguments, args);
    // A port already given as a /dev path is left as it is.
    EXPECT_EQ(port_device_path("/dev/serial/by-id/usb-FTDI-if00", PathStyle::Posix), "/dev/serial/by-id/usb-FTDI-if00");
    EXPECT_EQ(port_device_path("/dev/pts/4", PathStyle::Posix), "/dev/pts/4");
    EXPECT_EQ(port_device_path("COM12", PathStyle::Windows), R"(\\.\COM12)");
}

// Step 4 on the serial road refuses, before the loader starts, what the
// gateway would refuse or take as done with nothing written.
TEST(SerialUpdateRefusal, EmptyAndOversizedImagesStopBeforeTheLoader) {
    const TextTable english;
    struct Row {
        const char* name;
        int profile;
        SerialUpdateOptions options;
        long firmware_size;  // -1: no firmware file
        long bank_size;      // -1: no bank.bin
        const char* refusal; // nullptr: the loader may start
    };
    // The first two switches, firmware write and read, are off here; the last two are on.
    const SerialUpdateOptions no_firmware{false, false, true, true};
    const SerialUpdateOptions no_configuration{true, true, false, false};
    // Profiles 1 and 1001 write at most 16384 bytes of bank.bin, so 16385 is the first size
    // refused. Profile 4 accepts 18436. Sizes are checked only for the images that the options
    // will write.
    const Row rows[] = {
        {"both images fine", 1, kAll, 1000, 16384, nullptr},
        {"bank.bin one byte over the region", 1, kAll, 1000, 16385,
         "bank.bin has 16385 bytes, but the serial update writes at most 16384 bytes"},
        {"the same on profile 1001", 1001, kAll, 1000, 18436, "bank.bin has 18436 bytes"},
        {"another loader, another region", 4, kAll, 1000, 18436, nullptr},
        {"configuration not written", 1, no_configuration, 1000, 18436, nullptr},
        {"empty firmware", 1, kAll, 0, 100, "sim7410.sim\" is empty"},
        {"empty firmware not written", 1, no_firmware, 0, 100, nullptr},
        {"empty bank.bin", 1, kAll, 1000, 0, "bank.bin\" is empty"},
        {"missing files are the loader's to report", 1, kAll, -1, -1, nullptr},
    };
    for (const Row& r : rows) {
        gatecraft::testing::TempFolder folder("gc_serial_refusal");
        std::filesystem::create_directory(folder / "bin");
        // Each file gets exactly the row's size in bytes, and a size of -1 leaves the file out.
        if (r.firmware_size >= 0) folder.write("sim7410.sim", std::string(static_cast<size_t>(r.firmware_size), 'F'));
        if (r.bank_size >= 0) folder.write("bin/bank.bin", std::string(static_cast<size_t>(r.bank_size), 'B'));
        // The firmware path and the bin folder are checked before any loader is started.
        const auto refusal = serial_update_refusal(r.profile, folder / "sim7410.sim", folder / "bin", r.options);
        const std::string text = refusal ? serial_refusal_text(english, *refusal) : "";
        if (!r.refusal) {
            EXPECT_FALSE(refusal) << r.name << ": " << text;
        } else {
            ASSERT_TRUE(refusal) << r.name;
            EXPECT_NE(text.find(r.refusal), std::string::npos) << r.name << ": " << text;
        }
    }
    // At compile time the device variant decides whether the serial road is taken.
    EXPECT_TRUE(serial_configuration_too_large(1, 0, 16385));
    EXPECT_FALSE(serial_configuration_too_large(1, 1, 16385));  // the Ethernet update
    EXPECT_FALSE(serial_configuration_too_large(1, 0, 16384));
}

// The window words a refusal from the table in use: a language file
// translates it, and in English it reads as the compile warning does.
TEST(SerialUpdateRefusal, IsWordedFromTheTextTable) {
    using Kind = SerialUpdateRefusal::Kind;
    // The refusal carries its kind, the file's path and its size in bytes.
    const SerialUpdateRefusal too_large{Kind::TooLarge, "P/bin/bank.bin", 16385, {}};
    const SerialUpdateRefusal empty{Kind::Empty, "P/bin/bank.bin", 0, {}};
    const TextTable english;
    // The English TooLarge text must match the compile warning word for word.
    EXPECT_EQ(serial_refusal_text(english, too_large), serial_configuration_too_large(1, 0, 16385).value_or(""));
    EXPECT_EQ(serial_refusal_text(english, empty),
              "\"P/bin/bank.bin\" is empty: there is nothing to write into the gateway");

    TextTable translated;
    // Entries 823 to 826 hold the pieces of the refusal text. The TooLarge text uses 824 to 826
    // around the file name, the size and the 16384 limit, and the Empty text puts 823 after the
    // quoted path.
    translated.set(823, " <empty>");
    translated.set(824, " <has> ");
    translated.set(825, " <at most> ");
    translated.set(826, " <region>");
    EXPECT_EQ(serial_refusal_text(translated, too_large), "bank.bin <has> 16385 <at most> 16384 <region>");
    EXPECT_EQ(serial_refusal_text(translated, empty), "\"P/bin/bank.bin\" <empty>");
}

}  // namespace
