// The command line on projects whose files cannot be used: every command ends
// with exit code 2 and a message naming the file, never an abort, a hang or
// the defaults shown as the file's values, and compile leaves the images of
// the last good run as they were. A configuration too large for the serial
// road is said at the desk: compile warns, check reports it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/atomic_file.h"
#include "../support/program_run.h"
#include "../support/temp_folder.h"

namespace gatecraft {
namespace {

namespace fs = std::filesystem;
using testing::run_cli;

// Each test copies this sample into a temporary folder, so the sample in the source tree is never
// altered.
const fs::path kDemo = fs::path(GATECRAFT_SOURCE_DIR) / "data" / "samples" / "Demo";

// Single quotes keep a path with spaces as one shell argument.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

TEST(ProjectFaultsCli, FilesThatCannotBeUsedEndTheCommandWithTwo) {
    // Each row replaces one file of a freshly copied project and runs one command; only the folder
    // row clears `needs_posix`, so it also runs on Windows.
    struct Row {
        const char* name;
        const char* file;                       // the project file replaced
        std::function<void(const fs::path&)> make;  // what is put in its place
        const char* command;                    // {} is the project folder
        const char* says;
        bool needs_posix = true;  // links, FIFOs and devices as POSIX has them
    };
    // A relative link whose target is its own name resolves to itself, so opening it loops.
    const auto loop = [](const fs::path& p) { fs::create_symlink(p.filename(), p); };
    // Opening a FIFO for reading waits for a writer, so a command that opened it before checking
    // the file kind would hang instead of ending with 2.
    const auto fifo = [](const fs::path& p) {
        ASSERT_EQ(testing::run_program("mkfifo " + quoted(p)).exit_code, 0);
    };
    // /dev/zero reads without end; the command must refuse it as not a regular file rather than
    // read it.
    const auto zero = [](const fs::path& p) { fs::create_symlink("/dev/zero", p); };
    const Row rows[] = {
        {"M_Bus.xml a link loop: compile", "M_Bus.xml", loop, "compile {}", "symbolic links"},
        {"M_Bus.xml a link loop: regmap", "M_Bus.xml", loop, "regmap {}", "symbolic links"},
        {"M_Bus.xml a link loop: check", "M_Bus.xml", loop, "check {}", "symbolic links"},
        {"ParGen.xml a link loop: params", "ParGen.xml", loop, "params {}", "symbolic links"},
        {"ParGen.xml a link loop: compile", "ParGen.xml", loop, "compile {}", "symbolic links"},
        {"M_Bus.xml a FIFO: check", "M_Bus.xml", fifo, "check {}", "not a regular file"},
        {"M_Bus.xml a FIFO: compile", "M_Bus.xml", fifo, "compile {}", "not a regular file"},
        {"M_Bus.xml a link to /dev/zero: compile", "M_Bus.xml", zero, "compile {}", "not a regular file"},
        {"a folder as the frame file", "frame", [](const fs::path& p) { fs::create_directory(p); },
         "decode --file {}/frame", "not a regular file", false},
        {"a device as the frame file", "frame", zero, "decode --file {}/frame", "not a regular file"},
    };
    for (const Row& r : rows) {
#ifdef _WIN32
        if (r.needs_posix) continue;
#endif
        testing::TempFolder folder("gc_cli_faults");
        const fs::path project = folder / "Demo";
        fs::copy(kDemo, project, fs::copy_options::recursive);
        // The first compile leaves images of a good run; a failure here is a setup fault, not the
        // case under test.
        ASSERT_EQ(run_cli("compile " + quoted(project)).exit_code, 0) << r.name;
        // The good bank.bin is kept in memory to prove that the failing command, compile included,
        // leaves it byte for byte as it was.
        const auto images = read_file_bytes(project / "bin" / "bank.bin", FileKind::Image);

        // The replacement is made where the file was removed, because creating a link or folder
        // over an existing path fails; the frame rows remove a file the project may not have,
        // which `remove` allows.
        fs::remove(project / r.file);
        r.make(project / r.file);
        std::string command = r.command;
        // Every command holds exactly one {}, and only the first is replaced.
        command.replace(command.find("{}"), 2, project.string());
        const auto run = run_cli(command);
        EXPECT_EQ(run.exit_code, 2) << r.name << "\n" << run.output;
        // The output must name the replaced file and the reason, so the user is told which file to
        // repair.
        EXPECT_NE(run.output.find(r.file), std::string::npos) << r.name << "\n" << run.output;
        EXPECT_NE(run.output.find(r.says), std::string::npos) << r.name << "\n" << run.output;
        EXPECT_EQ(read_file_bytes(project / "bin" / "bank.bin", FileKind::Image), images) << r.name;
    }
}

// 40 meters of 10 variables: a bank.bin of 18436 bytes for a 16384-byte region.
std::string network_of(int meters, int variables) {
    // Each variable's ModReg is 1 + 2·(m·variables + v), so the registers are distinct and two
    // apart: with 10 variables, meter 0 starts at 1, meter 1 at 21, and the last of 40 meters ends
    // at 799.
    std::string xml = "<M-Bus_Network>";
    for (int m = 0; m < meters; ++m) {
        xml += "<Nodo Node_Enable=\"1\" ID_Primary=\"" + std::to_string(m + 1) +
               "\" ID_Secondary=\"1\" Descrizione=\"Meter\" Send_SND_NKE=\"0\" Reset_App=\"0\" Node_State=\"20\" "
               "Ident_Num=\"21\" BCDtoINT_IN=\"0\" Swap_IN=\"0\" Node_ID_Type=\"0\" Var_List_Type=\"0\" "
               "Cut_After=\"1\" Manufacturer_Specific_Data=\"0\" MSD_Length=\"1\" MSD_Offset=\"0\" "
               "Access_Number=\"0\">";
        for (int v = 0; v < variables; ++v) {
            xml += "<Variabile Enable=\"1\" Desc=\"Energy\" Type=\"0\" Fun_Field=\"0\" Dim=\"2\" Unit=\"0\" ModReg=\"" +
                   std::to_string(1 + 2 * (m * variables + v)) +
                   "\" ModScale=\"0\" StoNumber=\"0\" Tariff=\"0\" VIFE=\"0\" BCDtoINT=\"0\" VIF_ASCII=\"\" "
                   "Length=\"0\" Conv_Float=\"0\" Force_Int32=\"0\" TP_Mod_Regs=\"0\" TP_Mod_Year=\"0\" "
                   "Position=\"1\" Post_Operation=\"0\"/>";
        }
        xml += "</Nodo>";
    }
    return xml + "</M-Bus_Network>";
}

TEST(ProjectFaultsCli, ConfigurationTooLargeForTheSerialRoadIsSaidAtTheDesk) {
    struct Row {
        int meters;
        bool too_large;
    };
    // 40 meters give the oversized bank.bin; 4 meters of the same shape fit, so the warning
    // depends only on size.
    for (const Row r : {Row{40, true}, Row{4, false}}) {
        testing::TempFolder folder("gc_cli_serial");
        const fs::path project = folder / "Demo";
        fs::copy(kDemo, project, fs::copy_options::recursive);  // Sel_Dev 0: the serial update
        // Only the meter network is replaced; ParGen.xml stays the sample's own.
        testing::write_file(project / "M_Bus.xml", network_of(r.meters, 10));

        const auto compiled = run_cli("compile " + quoted(project));
        // Being too large is a warning, not an error, so compile still succeeds.
        EXPECT_EQ(compiled.exit_code, 0) << compiled.output;  // the images are still written
        EXPECT_TRUE(fs::exists(project / "bin" / "bank.bin"));
        const auto check = run_cli("check " + quoted(project));
        if (r.too_large) {
            EXPECT_NE(compiled.output.find("Warning: bank.bin has 18436 bytes"), std::string::npos) << compiled.output;
            EXPECT_NE(compiled.output.find("16384"), std::string::npos) << compiled.output;
            // check ends with 1, not 2, because the files are readable and only the size is at
            // fault.
            EXPECT_EQ(check.exit_code, 1) << check.output;
            EXPECT_NE(check.output.find("bank.bin has 18436 bytes"), std::string::npos) << check.output;
        } else {
            // A fitting configuration must print no warning of any kind, not only the size
            // warning.
            EXPECT_EQ(compiled.output.find("Warning"), std::string::npos) << compiled.output;
            EXPECT_EQ(check.output.find("bank.bin has"), std::string::npos) << check.output;
        }
    }
}

}  // namespace
}  // namespace gatecraft
