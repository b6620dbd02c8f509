// The loader's automatic run against the simulated bootloader, its command
// line, the status lines, and the read-back files.
#include "loader/auto_update.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

#include "../support/temp_folder.h"
#include "common/command_line.h"
#include "loader_fakes.h"

using namespace gatecraft::loader;
using namespace gatecraft::loader::testing;
namespace fs = std::filesystem;

namespace {

// The window's side of the run, with the worker stepped in place of a thread.
class SimHost : public AutoUpdateHost {
public:
    // Every command written to the fake port is fed to the simulated bootloader, and its answer
    // becomes the reply.
    explicit SimHost(SimBootloaderOptions options) : device(options) {
        port.device = [this](std::string_view bytes) { return device.feed(bytes); };
    }

    // shown keeps the last status of each line; log keeps every status, in order, as the text
    // line.
    void show_status(StatusLine line, Status status) override {
        shown[line] = status;
        log.push_back(status_log_line(line, status));
    }
    void set_progress(int) override {}
    // Records the port name and opens it on the host's own engine, which Auto_Update then drives.
    ArmSerEngine& start_worker(const std::string& name) override {
        port_name = name;
        engine.Open_Port(name);
        return engine;
    }
    // Waits are added up rather than slept, so the total can be checked exactly.
    void wait_ms(int ms) override { waited_ms += ms; }
    void start_progress_timer() override { timer_on = true; }
    // The transfer runs to completion inside this call, but only if a progress timer was started
    // first.
    void wait_transfer() override {
        if (timer_on) {
            EXPECT_TRUE(run_to_idle(engine));
        }
        timer_on = false;
    }
    bool closing() const override { return false; }
    // A fixed time makes the read-back file names predictable.
    LocalTime now() override { return {2024, 3, 15, 14, 27, 55, 123}; }

    SimBootloader device;
    FakeTransport port;
    CountingClock clock;
    ArmSerEngine engine{port, clock};
    std::map<StatusLine, Status> shown;
    std::vector<std::string> log;
    std::string port_name;
    int waited_ms = 0;
    bool timer_on = false;
};

class AutoUpdateTest : public ::testing::Test {
protected:
    // Writes seeded random images for firmware and bank. Outcomes calls it again for each case to
    // restore both files.
    void SetUp() override {
        fs::create_directories(dir / "MASTER");
        fs::create_directories(dir / "bin");
        firmware = random_bytes(5000, 1);
        bank = random_bytes(1500, 2);
        folder.write(fs::path("MASTER") / "sim7410.sim", firmware);
        folder.write(fs::path("bin") / "bank.bin", bank);
    }

    // A seeded generator gives the same bytes on every run; each seed gives a different image.
    static std::vector<uint8_t> random_bytes(size_t n, unsigned seed) {
        std::mt19937 gen(seed);
        std::vector<uint8_t> v(n);
        for (auto& b : v) b = static_cast<uint8_t>(gen());
        return v;
    }
    // Argument order: port, the four flags, firmware path, then the bin folder with a trailing
    // slash.
    LoaderArguments args(const char* fw, const char* fr, const char* pw, const char* pr) {
        return parse_loader_arguments({"/dev/ttyUSB0", fw, fr, pw, pr, (dir / "MASTER" / "sim7410.sim").string(),
                                       (dir / "bin").string() + "/"});
    }
    // Compares the image with the start of the region only; bytes past the image's length are not
    // looked at.
    static bool holds(const SimBootloader& d, int region, const std::vector<uint8_t>& image) {
        return std::equal(image.begin(), image.end(), d.region(region).begin());
    }
    // Read-back copies end in .b79 and are expected to be deleted once compared.
    bool readback_files_left() const {
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.path().extension() == ".b79") return true;
        return false;
    }

    gatecraft::testing::TempFolder folder{"gc_auto_update"};
    const fs::path dir = folder.path();
    std::vector<uint8_t> firmware, bank;
};

TEST_F(AutoUpdateTest, WritesAndVerifiesBothImages) {
    SimHost host({});
    Auto_Update(args("FW", "FR", "PW", "PR"), host);
    EXPECT_EQ(host.port_name, "/dev/ttyUSB0");
    EXPECT_EQ(host.shown[StatusLine::Init], Status::Ok);
    EXPECT_EQ(host.shown[StatusLine::Firmware], Status::Ok);
    EXPECT_EQ(host.shown[StatusLine::Project], Status::Ok);
    EXPECT_TRUE(holds(host.device, 0, firmware));
    EXPECT_TRUE(holds(host.device, 1, bank));
    EXPECT_FALSE(readback_files_left());
    // 1200 after starting the worker, 500 after INIT, after each write and after the firmware phase.
    EXPECT_EQ(host.waited_ms, 1200 + 500 + 500 + 500 + 500);
    const std::vector<std::string> firmware_lines = {"FIRMWARE : Waiting...", "FIRMWARE : Write in Progress...",
                                                     "FIRMWARE : Read in Progress...", "FIRMWARE : OK"};
    std::vector<std::string> seen;
    for (const auto& l : host.log)
        if (l.starts_with("FIRMWARE")) seen.push_back(l);
    EXPECT_EQ(seen, firmware_lines);
}

TEST_F(AutoUpdateTest, ReadBackWithoutWriteIsIgnored) {
    SimHost host({});
    Auto_Update(args("NO", "FR", "PW", "PR"), host);
    // A read-back flag without its write flag leaves the firmware line "Not Used".
    EXPECT_EQ(host.shown[StatusLine::Firmware], Status::NotUsed);
    EXPECT_EQ(host.shown[StatusLine::Project], Status::Ok);
    EXPECT_TRUE(holds(host.device, 1, bank));
    EXPECT_EQ(host.device.region(0).front(), 0xFF);  // firmware untouched
    EXPECT_FALSE(readback_files_left());
}

TEST_F(AutoUpdateTest, Outcomes) {
    struct Case {
        const char* name;
        SimBootloaderOptions device;
        bool remove_firmware;
        bool remove_bank;
        bool port_fails;
        Status init, fw, project;
        bool bank_written;
        int firmware_size = -1;  // replaces the firmware file with this many bytes
        int bank_size = -1;      // the same for bank.bin
    };
    const Case cases[] = {
        {"protected device", {.protection_word = 1}, false, false, false,
         Status::Protection, Status::Protection, Status::Protection, false},
        {"unknown protection word -1", {.protection_word = -1}, false, false, false,
         Status::Protection, Status::Protection, Status::Protection, false},
        {"protection word 63 accepted", {.protection_word = 63}, false, false, false,
         Status::Ok, Status::Ok, Status::Ok, true},
        {"port cannot be opened", {}, false, false, true,
         Status::DeviceNotFound, Status::Waiting, Status::Waiting, false},
        {"firmware file missing", {}, true, false, false,
         Status::Ok, Status::FileFirmwareNotFound, Status::Waiting, false},
        {"bank.bin missing", {}, false, true, false,
         Status::Ok, Status::Ok, Status::FileProjectNotFound, false},
        {"first read-back block wrong", {.corrupt_every = 1}, false, false, false,
         Status::Ok, Status::ErrorAfterRead, Status::Waiting, false},
        {"device refuses every write", {.nak_every = 1}, false, false, false,
         Status::Ok, Status::Error, Status::Waiting, false},
        {"device silent after the protection read", {.silent_after = 1}, false, false, false,
         Status::Ok, Status::Error, Status::Waiting, false},
        {"occasional refusals are repeated", {.nak_every = 7}, false, false, false,
         Status::Ok, Status::Ok, Status::Ok, true},
        // A missing reply reads as zeros, which must not pass for a writable device.
        {"device silent from the start", {.silent_after = 0}, false, false, false,
         Status::DeviceNotFound, Status::Waiting, Status::Waiting, false},
        {"empty firmware file", {}, false, false, false,
         Status::Ok, Status::Error, Status::Waiting, false, 0},
        {"empty bank.bin", {}, false, false, false,
         Status::Ok, Status::Ok, Status::Error, false, -1, 0},
        {"bank.bin larger than the configuration region", {}, false, false, false,
         Status::Ok, Status::Ok, Status::TooLarge, false, -1, 0x4001},
        {"bank.bin filling the configuration region", {}, false, false, false,
         Status::Ok, Status::Ok, Status::Ok, false, -1, 0x4000},
    };
    for (const auto& c : cases) {
        // Rerunning SetUp rewrites both images with their original seeds, undoing the previous
        // case's removals and size changes.
        SetUp();
        if (c.remove_firmware) fs::remove(dir / "MASTER" / "sim7410.sim");
        if (c.remove_bank) fs::remove(dir / "bin" / "bank.bin");
        if (c.firmware_size >= 0)
            folder.write(fs::path("MASTER") / "sim7410.sim", random_bytes(static_cast<size_t>(c.firmware_size), 3));
        if (c.bank_size >= 0) folder.write(fs::path("bin") / "bank.bin", random_bytes(static_cast<size_t>(c.bank_size), 4));
        SimHost host(c.device);
        host.port.open_ok = !c.port_fails;
        Auto_Update(args("FW", "FR", "PW", "PR"), host);
        EXPECT_EQ(host.shown[StatusLine::Init], c.init) << c.name;
        EXPECT_EQ(host.shown[StatusLine::Firmware], c.fw) << c.name;
        EXPECT_EQ(host.shown[StatusLine::Project], c.project) << c.name;
        // This compares against the seed-2 bank image, so cases that replaced bank.bin expect
        // false even when the project line is OK.
        EXPECT_EQ(holds(host.device, 1, bank), c.bank_written) << c.name;
        if (c.init == Status::Protection) {
            ASSERT_EQ(host.port.written.size(), 1u) << c.name;  // only the protection read
        }
        EXPECT_FALSE(readback_files_left()) << c.name;
    }
}

TEST_F(AutoUpdateTest, ReadBackFilesAreNamedBesideTheWrittenFile) {
    // Lists .b79 files each time a transfer's progress timer starts. The test expects two paths in
    // all: the firmware copy and then the bank copy.
    struct Spy : SimHost {
        using SimHost::SimHost;
        std::vector<std::string> created;
        void start_progress_timer() override {
            SimHost::start_progress_timer();
            for (const auto& e : fs::recursive_directory_iterator(dir))
                if (e.path().extension() == ".b79") created.push_back(e.path().string());
        }
        fs::path dir;
    };
    Spy host(SimBootloaderOptions{});
    host.dir = dir;
    Auto_Update(args("FW", "FR", "PW", "PR"), host);
    ASSERT_EQ(host.created.size(), 2u);
    // Each copy sits beside its written file, named by a prefix plus the digits of the host's
    // fixed time.
    EXPECT_EQ(host.created[0], (dir / "MASTER" / "USB2024315142755123.b79").string());
    EXPECT_EQ(host.created[1], (dir / "bin" / "ParGen_2024315142755123.b79").string());
}

TEST(LoaderCommandLine, SplitsLikeTheConfiguratorQuotes) {
    // Quotes group words that contain spaces, and backslashes stay as written, including a
    // trailing one before the closing quote.
    const auto args = split_command_line(
        R"(\\.\COM3 FW FR PW PR "C:\Gate craft\MASTER\sim7410.sim" "C:\Gate craft\PROJECTS\Demo\bin\")");
    const std::vector<std::string> expected = {R"(\\.\COM3)", "FW", "FR", "PW", "PR",
                                               R"(C:\Gate craft\MASTER\sim7410.sim)",
                                               R"(C:\Gate craft\PROJECTS\Demo\bin\)"};
    EXPECT_EQ(args, expected);
    // Runs of spaces and tabs separate words, and an empty pair of quotes is an empty word.
    EXPECT_EQ(split_command_line("  a   b\t\"\" c "), (std::vector<std::string>{"a", "b", "", "c"}));
}

// What the configurator's launcher writes on Windows (quoted by the C
// runtime's rules) the loader reads back word for word.
TEST(LoaderCommandLine, ReadsBackWhatTheLauncherQuotes) {
    // The cases cover spaces, non-ASCII UTF-8 bytes, an empty word, embedded quotes and trailing
    // backslashes.
    const std::vector<std::vector<std::string>> cases = {
        {R"(\\.\COM3)", "FW", "FR", "PW", "PR", R"(C:\Gate craft\MASTER\sim7410.sim)",
         R"(C:\Gate craft\PROJECTS\Demo\bin\)"},
        {"COM4", "NO", "NO", "PW", "PR", "", "C:\\Projekte\\\xC3\x9C" "berpr\xC3\xBC" "fung\\bin\\"},
        {"COM5", "FW", "NO", "NO", "NO", R"(C:\a "quoted"name\fw.sim)", R"(C:\two\\)", R"(back\"slash)"},
    };
    // Quoting and then splitting must give back the program name followed by every word unchanged.
    for (const auto& words : cases) {
        EXPECT_EQ(split_command_line(gatecraft::windows_command_line("Romloader7410.exe", words)),
                  [&] {
                      std::vector<std::string> all = {"Romloader7410.exe"};
                      all.insert(all.end(), words.begin(), words.end());
                      return all;
                  }())
            << gatecraft::windows_command_line("Romloader7410.exe", words);
    }
}

TEST(LoaderCommandLine, Modes) {
    using V = std::vector<std::string>;
    // No arguments at all means service mode.
    EXPECT_EQ(loader_mode(V{}), LoaderMode::Service);
    EXPECT_EQ(loader_mode(V{"/dev/ttyS0", "NO", "NO", "NO", "NO", "f", "d/"}), LoaderMode::NothingToDo);
    // Read-back flags without write flags count as nothing to do, as does a port given alone.
    EXPECT_EQ(loader_mode(V{"/dev/ttyS0", "NO", "FR", "NO", "PR", "f", "d/"}), LoaderMode::NothingToDo);
    EXPECT_EQ(loader_mode(V{"/dev/ttyS0"}), LoaderMode::NothingToDo);
    // Flags are matched without regard to case: "fw" and "pW" turn automatic mode on.
    EXPECT_EQ(loader_mode(V{"/dev/ttyS0", "fw", "no", "no", "no", "f", "d/"}), LoaderMode::Automatic);
    EXPECT_EQ(loader_mode(V{"/dev/ttyS0", "NO", "NO", "pW", "NO", "f", "d/"}), LoaderMode::Automatic);

    // The eighth word, the close-when-done option, sets close_when_done.
    const auto a = parse_loader_arguments(V{"/dev/pts/3", "NO", "FR", "PW", "pr", "/m/sim7410.sim", "/p/bin/",
                                            std::string(kCloseWhenDoneOption)});
    EXPECT_EQ(a.port, "/dev/pts/3");
    EXPECT_FALSE(a.fw);
    EXPECT_FALSE(a.fr);
    EXPECT_TRUE(a.pw);
    EXPECT_TRUE(a.pr);
    EXPECT_TRUE(a.close_when_done);
    // The configuration image is bank.bin inside the bin folder.
    EXPECT_EQ(configuration_image(a), fs::path("/p/bin/bank.bin"));
}

TEST(LoaderStatus, TextsAndColours) {
    struct Case {
        Status status;
        const char* text;
        Rgb colour;
    };
    const Case cases[] = {
        {Status::Waiting, "Waiting...", {0, 0, 0}},
        {Status::Ok, "OK", {0, 255, 0}},
        {Status::DeviceNotFound, "Device Not Found", {255, 0, 0}},
        {Status::Protection, "PROTECTION", {255, 0, 0}},
        {Status::NotUsed, "Not Used", {128, 128, 128}},
        {Status::WriteInProgress, "Write in Progress...", {0, 128, 0}},
        {Status::ReadInProgress, "Read in Progress...", {0, 0, 255}},
        {Status::Error, "Error", {255, 0, 0}},
        {Status::ErrorAfterRead, "Error After Read", {255, 0, 0}},
        {Status::FileFirmwareNotFound, "File Firmware not found", {255, 0, 0}},
        {Status::FileProjectNotFound, "File Project not found", {255, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(status_text(c.status), c.text);
        EXPECT_EQ(status_colour(c.status), c.colour) << c.text;
    }
    EXPECT_EQ(status_log_line(StatusLine::Project, Status::Error), "PROJECT : Error");
    EXPECT_EQ(status_log_line(StatusLine::Init, Status::Ok), "INIT : OK");
}

// Only as many bytes as the written file holds are compared, so extra bytes in the copy are
// ignored. The copy is deleted after every comparison.
TEST(CompareFiles, LengthOfTheWrittenFileDecidesAndTheCopyIsAlwaysDeleted) {
    const gatecraft::testing::TempFolder dir("gc_compare_files");
    auto put = [](const fs::path& p, const std::string& s) { gatecraft::testing::write_file(p, s); };
    const std::string written(450, 'a');  // three pieces of 200, 200 and 50
    struct Case {
        const char* name;
        std::string copy;
        bool equal;
    };
    const Case cases[] = {
        {"same", written, true},
        {"extra bytes at the end", written + std::string(78, '\0'), true},
        {"first byte differs", "b" + written.substr(1), false},
        {"last byte differs", written.substr(0, 449) + "b", false},
        {"copy shorter", written.substr(0, 300), false},
        {"copy empty", "", false},
    };
    put(dir / "w.bin", written);
    for (const auto& c : cases) {
        put(dir / "r.b79", c.copy);
        // Each case rewrites r.b79, since the previous call deleted it.
        EXPECT_EQ(Compare_Files(dir / "w.bin", dir / "r.b79"), c.equal) << c.name;
        EXPECT_FALSE(fs::exists(dir / "r.b79")) << c.name;
    }
    put(dir / "r.b79", written);
    // A missing written file compares unequal, and the copy is still deleted.
    EXPECT_FALSE(Compare_Files(dir / "missing.bin", dir / "r.b79"));
    EXPECT_FALSE(fs::exists(dir / "r.b79"));
}

TEST(ReadbackName, DigitsWithoutLeadingZeros) {
    EXPECT_EQ(readback_file_name("M", "USB", {2024, 3, 15, 14, 27, 55, 123}), fs::path("M") / "USB2024315142755123.b79");
    // No field is zero-padded, so a field of 1 adds the single digit "1".
    EXPECT_EQ(readback_file_name("b", "ParGen_", {2025, 1, 2, 3, 4, 5, 6}), fs::path("b") / "ParGen_2025123456.b79");
}

}  // namespace
