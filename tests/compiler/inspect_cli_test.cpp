// gatecraft-cli inspect as a user runs it: the images of the sample project
// printed and turned back into a project; an existing project is kept unless
// --force; a damaged image exits 2 naming the offset.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "../support/program_run.h"
#include "compiler_fixture.h"

namespace gatecraft::compiler::test {
namespace {

using gatecraft::testing::run_cli;

TEST(InspectCli, PrintsTheImagesAndWritesTheProjectBack) {
    const fs::path demo = fs::path(GATECRAFT_SOURCE_DIR) / "data" / "samples" / "Demo";
    gatecraft::testing::TempFolder out("gc_inspect_cli");
    // Compiled in-process for profile 1, variant 0, then saved; the command line reads the saved
    // files, so the two paths must agree.
    const CompiledImages c = Compile_Bin(demo, 1, 0);
    Save_Bin(c, out.path() / "bin", 1);
    const std::string bin = (out.path() / "bin").string();

    const auto text = run_cli("inspect " + bin + "/bank.bin");
    EXPECT_EQ(text.exit_code, 0) << text.output;
    EXPECT_NE(text.output.find("Image bank.bin: bank.bin, model 7410 serial variant"), std::string::npos);
    EXPECT_NE(text.output.find("| 101 | 102 | value |"), std::string::npos) << text.output;

    const auto json = gatecraft::testing::run_program(
        gatecraft::testing::cli_program().string() + " inspect --json " + bin + "/bank1.bin " + bin + "/bank2.bin",
        false);
    EXPECT_EQ(json.exit_code, 0);
    // The output must begin with profile and device_variant before images, so the order of the
    // fields is part of the check.
    EXPECT_TRUE(json.output.starts_with("{\"profile\": 1, \"device_variant\": 0, \"images\": [")) << json.output;
    EXPECT_NE(json.output.find("\"kind\": \"node state\""), std::string::npos);

    const std::string restored = (out.path() / "Restored").string();
    // The first --to-project writes a new project. A second write to the same folder exits 2
    // because it now holds a project, and --force then replaces it.
    EXPECT_EQ(run_cli("inspect " + bin + "/bank2.bin --to-project " + restored).exit_code, 0);
    const auto again = run_cli("inspect " + bin + "/bank2.bin --to-project " + restored);
    EXPECT_EQ(again.exit_code, 2);
    EXPECT_NE(again.output.find("already holds a project"), std::string::npos) << again.output;
    EXPECT_EQ(run_cli("inspect " + bin + "/bank2.bin --to-project " + restored + " --force").exit_code, 0);
    // The restored project was written from bank2.bin alone, so bank2.bin is the image compared.
    const CompiledImages back = Compile_Bin(out.path() / "Restored", 1, 0);
    EXPECT_EQ(image(back, "bank2.bin"), image(c, "bank2.bin"));

    std::vector<uint8_t> damaged = image(c, "bank.bin");
    // One byte short of the compiled bank.bin; the read fails with exit 2 and names an offset.
    damaged.resize(damaged.size() - 1);
    out.write("bank.bin", damaged);
    const auto bad = run_cli("inspect " + (out.path() / "bank.bin").string());
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_NE(bad.output.find("offset"), std::string::npos) << bad.output;
}

std::vector<uint8_t> bytes_of(const fs::path& file) {
    // Each char of the file becomes one byte, so the result compares directly with the vector
    // image() returns.
    const std::string text = gatecraft::testing::read_file(file);
    return {text.begin(), text.end()};
}

// Images of the sample project in `out`/bin; with_pargen false: compiled
// without ParGen.xml.
std::string demo_images(const gatecraft::testing::TempFolder& out, bool with_pargen = true) {
    const fs::path demo = fs::path(GATECRAFT_SOURCE_DIR) / "data" / "samples" / "Demo";
    // The sample is copied into out/Source, so tests can change the project without touching the
    // sample itself.
    fs::create_directories(out / "Source");
    fs::copy_file(demo / "M_Bus.xml", out / "Source" / "M_Bus.xml");
    if (with_pargen) fs::copy_file(demo / "ParGen.xml", out / "Source" / "ParGen.xml");
    // Compiled for profile 1, variant 0. Only the bank1.bin and bank2.bin paths are returned,
    // joined by a space, ready to put into a command line.
    Save_Bin(Compile_Bin(out / "Source", 1, 0), out / "bin", 1);
    return (out / "bin" / "bank1.bin").string() + " " + (out / "bin" / "bank2.bin").string();
}

// Project files that cannot be reached are never replaced, with or without
// --force; a folder in M_Bus.xml's place leaves ParGen.xml as it was.
TEST(InspectCli, ProjectFilesThatCannotBeReplacedLeaveTheProjectAsItWas) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#endif
    gatecraft::testing::TempFolder out("gc_inspect_cli");
    const std::string images = demo_images(out);
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;  // puts the obstacle into the project folder
        const char* message;
        size_t entries;  // what the folder holds before and after
    };
    // In the link loop, M_Bus.xml points at itself. Its count of 2 is the link plus the ParGen.xml
    // written below.
    const Case cases[] = {
        {"link loop", [](const fs::path& p) { fs::create_symlink("M_Bus.xml", p / "M_Bus.xml"); },
         "Cannot reach file", 2},
        {"dangling link", [](const fs::path& p) { fs::create_symlink("gone.xml", p / "ParGen.xml"); },
         "it is a symbolic link to nothing", 1},
        {"folder in place of M_Bus.xml", [](const fs::path& p) { fs::create_directories(p / "M_Bus.xml" / "x"); },
         "a folder is in its place", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path project = out / c.name;
        fs::create_directories(project);
        c.make(project);
        // symlink_status does not follow links, so "old" is written only where no entry of that
        // name exists at all. The dangling link therefore keeps its single entry.
        if (!fs::exists(fs::symlink_status(project / "ParGen.xml"))) out.write(fs::path(c.name) / "ParGen.xml", "old");
        // Each obstacle is tried without and with --force. Both runs must exit 2, and the message
        // is checked only on the --force run.
        for (const char* force : {"", " --force"}) {
            // The path is quoted because the case names contain spaces.
            const auto run = run_cli("inspect " + images + " --to-project '" + project.string() + "'" + force);
            EXPECT_EQ(run.exit_code, 2) << run.output;
            if (*force) EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        }
        // In the dangling case ParGen.xml is not a regular file, so the "old" check is skipped
        // there.
        if (fs::is_regular_file(fs::symlink_status(project / "ParGen.xml"))) {
            EXPECT_EQ(gatecraft::testing::read_file(project / "ParGen.xml"), "old");
        }
        // M_Bus.xml must still be the obstacle, or absent, after both runs; it must never be a
        // written file.
        EXPECT_TRUE(fs::is_symlink(project / "M_Bus.xml") || fs::is_directory(project / "M_Bus.xml") ||
                    !fs::exists(fs::symlink_status(project / "M_Bus.xml")));
        size_t entries = 0;
        // Counted after both runs. The count matches c.entries only if nothing was added; for
        // example, the link loop must still hold just 2 entries.
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(project)) ++entries;
        EXPECT_EQ(entries, c.entries) << "something was written or left behind";
    }
}

// Images compiled without ParGen.xml: --force takes the old ParGen.xml away
// (and says so), so the project compiles back to exactly those images.
TEST(InspectCli, ImagesWithoutGeneralParametersRemoveTheOldParGen) {
    gatecraft::testing::TempFolder out("gc_inspect_cli");
    // The images carry no ParGen.xml, while the target folder already holds the sample's
    // ParGen.xml.
    const std::string images = demo_images(out, false);
    out.write("Restored/ParGen.xml", gatecraft::testing::read_file(fs::path(GATECRAFT_SOURCE_DIR) / "data" /
                                                                    "samples" / "Demo" / "ParGen.xml"));
    const auto run = run_cli("inspect " + images + " --to-project " + (out / "Restored").string() + " --force");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // The removal is reported with the full path, so the expected text builds that path the same
    // way.
    EXPECT_NE(run.output.find("Removed: " + (out / "Restored" / "ParGen.xml").string()), std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(out / "Restored" / "ParGen.xml"));
    // Without ParGen.xml, the restored project must compile to both saved images byte for byte.
    const CompiledImages back = Compile_Bin(out / "Restored", 1, 0);
    EXPECT_EQ(image(back, "bank1.bin"), bytes_of(out / "bin" / "bank1.bin"));
    EXPECT_EQ(image(back, "bank2.bin"), bytes_of(out / "bin" / "bank2.bin"));
}

// inspect --diff: exit 0 when the gateway holds the project, 1 with every
// difference when it does not, the same as one JSON document.
TEST(InspectCli, DiffListsWhatTheGatewayHoldsAgainstTheProject) {
    gatecraft::testing::TempFolder out("gc_inspect_cli");
    const std::string images = demo_images(out);
    const std::string project = (out / "Source").string();
    // The unchanged source compared with its own images exits 0.
    const auto same = run_cli("inspect --diff " + project + " " + images);
    EXPECT_EQ(same.exit_code, 0) << same.output;
    EXPECT_NE(same.output.find("No differences"), std::string::npos) << same.output;

    // Only the source project changes. The images still hold 2400, the value compiled from the
    // sample.
    ASSERT_EQ(run_cli("params " + project + " --set Meter_Baud=9600").exit_code, 0);
    const auto changed = run_cli("inspect --diff " + project + " " + images);
    EXPECT_EQ(changed.exit_code, 1) << changed.output;
    // The whole text output is fixed: one line for each difference, then the count.
    EXPECT_EQ(changed.output, "general parameter Meter_Baud: 9600 in the project, 2400 in the gateway\n1 difference\n");

    const auto json = gatecraft::testing::run_program(
        gatecraft::testing::cli_program().string() + " inspect --json --diff " + project + " " + images, false);
    EXPECT_EQ(json.exit_code, 1);
    // For a general parameter the node and variable fields are still present, as 0 with empty
    // descriptions.
    EXPECT_EQ(json.output,
              "{\"equal\": false, \"differences\": [{\"kind\": \"general\", \"element\": \"Meter_Baud\", "
              "\"node\": 0, \"node_description\": \"\", \"variable\": 0, \"variable_description\": \"\", "
              "\"project\": \"9600\", \"gateway\": \"2400\", \"text\": \"general parameter Meter_Baud: 9600 in the "
              "project, 2400 in the gateway\"}]}\n");

    // A project folder that does not exist exits 2, as an error rather than a difference.
    const auto missing = run_cli("inspect --diff " + (out / "nowhere").string() + " " + images);
    EXPECT_EQ(missing.exit_code, 2) << missing.output;
}

// What is not an image file is refused by the reading, naming it (exit 2, not
// the option parser's 105); an image stops at 16 MiB.
TEST(InspectCli, WhatIsNotAnImageFileIsNamed) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#endif
    gatecraft::testing::TempFolder out("gc_inspect_cli");
    fs::create_directories(out / "folder.bin");
    // The link names itself, so reading it cannot resolve.
    fs::create_symlink("loop.bin", out / "loop.bin");
    std::ofstream(out / "huge.bin").put('\0');
    // The size becomes 16 << 20 plus 1, which is 16777217 bytes, one past the limit the message
    // names.
    fs::resize_file(out / "huge.bin", (uintmax_t{16} << 20) + 1);
    const std::pair<const char*, const char*> cases[] = {
        {"folder.bin", "it is not a regular file"},
        {"loop.bin", "Cannot read file"},
        {"missing.bin", "it does not exist"},
        {"huge.bin", "larger than the 16777216 bytes a memory image can have"},
    };
    // Each message must quote the full path it was given and say why that file was refused.
    for (const auto& [file, why] : cases) {
        const auto run = run_cli("inspect " + (out / file).string());
        EXPECT_EQ(run.exit_code, 2) << file << ": " << run.output;
        EXPECT_NE(run.output.find("\"" + (out / file).string() + "\""), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(why), std::string::npos) << run.output;
    }
}

}  // namespace
}  // namespace gatecraft::compiler::test
