// gatecraft-cli netloader-job: the job for an Ethernet project, the box
// options, and the refusal for projects updated over the serial line.
#include <gtest/gtest.h>

#include "../support/program_run.h"
#include "../support/temp_folder.h"
#include "parameters/pargen.h"

using namespace gatecraft;
using gatecraft::testing::run_cli;
using gatecraft::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

// Writes ParGen.xml for `profile` with its defaults and the Sel_Dev list set to `variant`. For
// profile 1 these tests use variant 1 as the Ethernet variant; the refusal test below shows
// variant 0 is serial only.
void project_with_variant(const fs::path& folder, int profile, int variant) {
    fs::create_directories(folder);
    GeneralParameters p = default_general_parameters(profile);
    p.set_list_index("Sel_Dev", variant);
    save_general_parameters(p, folder / "ParGen.xml", profile);
}

TEST(NetloaderJobCli, WritesTheJobOfAnEthernetProject) {
    TempFolder t("gc_update");
    project_with_variant(t / "Plant", 1, 1);
    // The address is quoted with a leading blank so shell_words passes it as one word. The job
    // carries it without the blank, as the check of IP_Address_Dev shows. The job is written to
    // the temporary folder's root.
    const auto run = run_cli("netloader-job " + (t / "Plant").string() + " --ip ' 192.168.1.20' --no-firmware --no-read-config --out " +
                             t.path().string());
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // On success the tool prints nothing but the written job's path and a newline.
    EXPECT_EQ(run.output, (t / "Netloader.xml").string() + "\n");
    const std::string job = t.read("Netloader.xml");
    EXPECT_NE(job.find("<IP_Address_Dev>192.168.1.20</IP_Address_Dev>"), std::string::npos);
    // --no-firmware drops the master firmware row, which would name this file for profile 1.
    EXPECT_EQ(job.find("Sim7410-B2.sim"), std::string::npos);  // no firmware
    EXPECT_NE(job.find("<Ope_FileName>" + (t / "Plant" / "bin" / "bank.bin").string() + "</Ope_FileName>"),
              std::string::npos);
    // With --no-firmware and --no-read-config together, no remaining row reads back.
    EXPECT_EQ(job.find("<Ope_Read_Back>1</Ope_Read_Back>"), std::string::npos);

    // Profile 7 updates over Ethernet whatever the project says.
    project_with_variant(t / "Radio", 7, 0);
    // Variant 0 is refused for profile 1, but serial_only_reason(7, 0) is empty, so profile 7
    // still gets a job. Without --no-firmware, that job names profile 7's firmware.
    const auto radio = run_cli("netloader-job " + (t / "Radio").string() + " --ip 10.0.0.7 --profile 7 --out " +
                               (t / "Radio").string());
    ASSERT_EQ(radio.exit_code, 0) << radio.output;
    EXPECT_NE(t.read("Radio/Netloader.xml").find("sim7470.sim"), std::string::npos);
}

TEST(NetloaderJobCli, SerialProjectsAndBadInputGetNoJob) {
    TempFolder t("gc_update");
    project_with_variant(t / "Serial", 1, 0);
    // A serial-only project exits with 1, explains itself and writes no job file.
    const auto serial = run_cli("netloader-job " + (t / "Serial").string() + " --ip 10.0.0.1 --out " + t.path().string());
    EXPECT_EQ(serial.exit_code, 1);
    EXPECT_NE(serial.output.find("serial line"), std::string::npos) << serial.output;
    EXPECT_FALSE(fs::exists(t / "Netloader.xml"));

    // The folder has no ParGen.xml and profile 4 has no Ethernet job, so this run exits with 1
    // too.
    fs::create_directories(t / "Modbus");
    const auto model4 = run_cli("netloader-job " + (t / "Modbus").string() + " --ip 10.0.0.1 --profile 4 --out " +
                                t.path().string());
    EXPECT_EQ(model4.exit_code, 1) << model4.output;

    project_with_variant(t / "Eth", 1, 1);
    // Bad input exits with 2, unlike the refusals. "10.0.0" has only two dots, so Valid_IP rejects
    // it and nothing is written.
    const auto bad_ip = run_cli("netloader-job " + (t / "Eth").string() + " --ip 10.0.0 --out " + t.path().string());
    EXPECT_EQ(bad_ip.exit_code, 2);
    EXPECT_NE(bad_ip.output.find("not an IP address"), std::string::npos) << bad_ip.output;
    EXPECT_FALSE(fs::exists(t / "Netloader.xml"));

    // A project folder whose name the job file cannot carry: refused, nothing written.
    // (Windows names cannot hold such bytes; the job writer's own test covers them there.)
#ifndef _WIN32
    for (const std::string name : {"Line\nBreak", "Latin1-\xE9"}) {
        // The path is wrapped in single quotes so shell_words keeps it as one word. A newline is
        // not a blank to shell_words, so it stays inside the word.
        project_with_variant(t / name, 1, 1);
        const auto odd = run_cli("netloader-job '" + (t / name).string() + "' --ip 10.0.0.1 --out " + t.path().string());
        EXPECT_EQ(odd.exit_code, 2) << odd.output;
        // The refusal names the folder and asks for a rename, and it leaves no job file behind.
        EXPECT_NE(odd.output.find("cannot carry: rename the folder"), std::string::npos) << odd.output;
        EXPECT_FALSE(fs::exists(t / "Netloader.xml"));
    }
#endif
}

}  // namespace
