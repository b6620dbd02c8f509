// gatecraft-cli inspect as a user runs it: the images of the sample project
// printed and turned back into a project; an existing project is kept unless
// --force; a damaged image exits 2 naming the offset.
#include <gtest/gtest.h>

#include "../support/program_run.h"
#include "compiler_fixture.h"

namespace gatecraft::compiler::test {
namespace {

using gatecraft::testing::run_cli;

TEST(InspectCli, PrintsTheImagesAndWritesTheProjectBack) {
    const fs::path demo = fs::path(GATECRAFT_SOURCE_DIR) / "data" / "samples" / "Demo";
    gatecraft::testing::TempFolder out("gc_inspect_cli");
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
    EXPECT_TRUE(json.output.starts_with("{\"profile\": 1, \"device_variant\": 0, \"images\": [")) << json.output;
    EXPECT_NE(json.output.find("\"kind\": \"node state\""), std::string::npos);

    const std::string restored = (out.path() / "Restored").string();
    EXPECT_EQ(run_cli("inspect " + bin + "/bank2.bin --to-project " + restored).exit_code, 0);
    const auto again = run_cli("inspect " + bin + "/bank2.bin --to-project " + restored);
    EXPECT_EQ(again.exit_code, 2);
    EXPECT_NE(again.output.find("already holds a project"), std::string::npos) << again.output;
    EXPECT_EQ(run_cli("inspect " + bin + "/bank2.bin --to-project " + restored + " --force").exit_code, 0);
    const CompiledImages back = Compile_Bin(out.path() / "Restored", 1, 0);
    EXPECT_EQ(image(back, "bank2.bin"), image(c, "bank2.bin"));

    std::vector<uint8_t> damaged = image(c, "bank.bin");
    damaged.resize(damaged.size() - 1);
    out.write("bank.bin", damaged);
    const auto bad = run_cli("inspect " + (out.path() / "bank.bin").string());
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_NE(bad.output.find("offset"), std::string::npos) << bad.output;
}

}  // namespace
}  // namespace gatecraft::compiler::test
