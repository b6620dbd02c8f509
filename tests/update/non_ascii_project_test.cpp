// A workspace and a project whose folder names are beyond ASCII ("Łódź
// Città", "Überprüfung"): the command-line tool compiles the project, writes
// the Ethernet job with the images' paths in UTF-8, Netloader reads the job
// and finds every image, and the project and its images read back. Windows
// turns such names into "?" wherever a path passes through the ANSI code page.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "common/platform_process.h"
#include "common/utf8_path.h"
#include "compiler/compile_bin.h"
#include "compiler/image_reader.h"
#include "parameters/pargen.h"
#include "../support/program_run.h"
#include "../support/temp_folder.h"

namespace gatecraft {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr const char* kNetloader = "Netloader.exe";
#else
constexpr const char* kNetloader = "Netloader";
#endif

std::vector<std::string> job_files(const std::string& job_xml) {
    pugi::xml_document job;
    EXPECT_TRUE(job.load_string(job_xml.c_str()));
    std::vector<std::string> files;
    for (const pugi::xpath_node n : job.select_nodes("//Ope_FileName")) files.push_back(n.node().text().get());
    return files;
}

TEST(NonAsciiFolders, ProjectCompilesAndTheEthernetJobFindsItsImages) {
    const fs::path cli = testing::cli_program();
    const fs::path netloader = fs::path(GATECRAFT_BINARY_DIR) / "tools" / "fakenetloader" / kNetloader;
    if (!fs::exists(cli) || !fs::exists(netloader)) GTEST_SKIP() << "gatecraft-cli or the Netloader stand-in not built";

    const testing::TempFolder t("gc_non_ascii");
    const fs::path workspace = t / path_from_utf8("\xC5\x81\xC3\xB3" "d\xC5\xBA Citt\xC3\xA0");
    const fs::path project = workspace / "PROJECTS" / path_from_utf8("\xC3\x9C" "berpr\xC3\xBC" "fung");
    fs::create_directories(project);
    GeneralParameters parameters = default_general_parameters(1);
    parameters.set_list_index("Sel_Dev", 1);  // the Ethernet gateway
    save_general_parameters(parameters, project / "ParGen.xml", 1);
    fs::copy_file(fs::path(GATECRAFT_SOURCE_DIR) / "data" / "samples" / "Demo" / "M_Bus.xml", project / "M_Bus.xml");
    fs::copy_file(netloader, workspace / kNetloader);

    const std::string project_text = utf8_from_path(project);
    const testing::ProgramRun compiled = testing::run_cli(std::vector<std::string>{"compile", project_text});
    ASSERT_EQ(compiled.exit_code, 0) << compiled.output;
    EXPECT_NE(compiled.output.find(utf8_from_path(project / "bin" / "bank.bin")), std::string::npos)
        << compiled.output;

    const testing::ProgramRun job_run = testing::run_cli(std::vector<std::string>{
        "netloader-job", project_text, "--ip", "127.0.0.1", "--no-firmware", "--out", utf8_from_path(workspace)});
    ASSERT_EQ(job_run.exit_code, 0) << job_run.output;
    const std::string job = t.read(workspace / "Netloader.xml");
    EXPECT_EQ(job.find('\r'), std::string::npos) << "the job has the same bytes on every system";

    const std::vector<std::string> files = job_files(job);
    ASSERT_FALSE(files.empty()) << job;
    std::vector<fs::path> images;
    for (const std::string& file : files) {
        EXPECT_EQ(file.rfind(project_text, 0), 0u) << file;
        EXPECT_TRUE(fs::is_regular_file(path_from_utf8(file))) << file;
        images.push_back(path_from_utf8(file));
    }

    // Netloader takes the job beside it and lists every operation's file.
    const std::vector<std::string> none;
    const platform::ProcessRun loader = platform::run_process(workspace / kNetloader, none);
    ASSERT_EQ(loader.exit_code, 0) << loader.output << loader.error;
    const std::string log = t.read(workspace / "Netloader.log");
    for (const std::string& file : files) EXPECT_NE(log.find(" " + file + "\n"), std::string::npos) << log;

    // The images read back, and into a project of their own beside the first.
    const compiler::ImageContent content = compiler::read_image_files(images, 1);
    EXPECT_EQ(content.device_variant, 1);
    const fs::path restored = workspace / "PROJECTS" / path_from_utf8("Citt\xC3\xA0");
    std::vector<std::string> inspect = {"inspect"};
    for (const fs::path& image : images) inspect.push_back(utf8_from_path(image));
    inspect.insert(inspect.end(), {"--to-project", utf8_from_path(restored)});
    const testing::ProgramRun restoring = testing::run_cli(inspect);
    ASSERT_EQ(restoring.exit_code, 0) << restoring.output;
    EXPECT_EQ(load_general_parameters(restored / "ParGen.xml", 1).list_index("Sel_Dev"), 1);
    for (const char* text_file : {"ParGen.xml", "M_Bus.xml"}) {
        const std::string text = t.read(restored / text_file);
        EXPECT_FALSE(text.empty()) << text_file;
        EXPECT_EQ(text.find('\r'), std::string::npos) << text_file << ": the same bytes on every system";
    }
}

}  // namespace
}  // namespace gatecraft
