// gatecraft-cli netloader-job: writes the network loader's job file
// "Netloader.xml" for a project exactly as the Ethernet update window does,
// for scripted updates. A project whose gateway is updated over the serial
// line gets no job: the command says why and exits with 1. Exit code 0 when
// the job is written, 2 on any error.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "command_registry.h"
#include "common/error.h"
#include "compiler/compile_bin.h"
#include "shell/projects.h"
#include "shell/settings.h"
#include "update/netloader_job.h"

namespace gatecraft::cli {
namespace {
namespace fs = std::filesystem;

// Each no_ flag turns off one step of the job; run_netloader_job passes them on inverted, in the
// order firmware, read firmware back, configuration, read configuration back.
struct NetloaderJobOptionsCli {
    std::string project_folder;
    std::string ip;
    std::string out;
    int profile = 1;
    bool no_firmware = false;
    bool no_read_firmware = false;
    bool no_config = false;
    bool no_read_config = false;
};

int run_netloader_job(const NetloaderJobOptionsCli& o) {
    // The folder is made absolute because its path is written into the job file.
    const fs::path project = fs::absolute(path_from_utf8(o.project_folder));
    if (!fs::is_directory(project)) throw Error("No project folder \"" + o.project_folder + "\"");
    // Valid_IP yields the four numbers, and the address written into the job is rebuilt from them.
    const auto parts = Valid_IP(o.ip);
    if (!parts) throw Error("\"" + o.ip + "\" is not an IP address (four numbers 0-255 joined by \".\")");

    const int variant = compiler::project_device_variant(project, o.profile);
    // A non-empty reason means the gateway is updated over the serial line. That case is reported
    // and exits with 1 instead of being thrown as an error.
    if (const std::string reason = serial_only_reason(o.profile, variant); !reason.empty()) {
        std::cerr << "No Netloader job: " << reason << ".\n";
        return 1;
    }
    const fs::path workspace = workspace_folder();
    NetloaderJobInput job;
    job.profile = o.profile;
#ifdef _WIN32
    job.style = PathStyle::Windows;
#else
    job.style = PathStyle::Posix;
#endif
    job.ip_address = (*parts)[0] + "." + (*parts)[1] + "." + (*parts)[2] + "." + (*parts)[3];
    // The master folder is derived from the workspace folder, which is also the default
    // destination of the job file.
    job.master_folder = utf8_from_path(workspace_folders(workspace).master);
    job.project_folder = utf8_from_path(project);
    job.options = {!o.no_firmware, !o.no_read_firmware, !o.no_config, !o.no_read_config};
    const fs::path out = o.out.empty() ? workspace : fs::absolute(path_from_utf8(o.out));
    // The job file is written into out, and its path is printed on stdout for scripts to pick up.
    std::cout << utf8_from_path(Compile_XML_Parameter(job, out)) << '\n';
    return 0;
}

const CommandRegistration registration{
    "netloader-job", [](CLI::App& app, const Context& context) -> std::function<int()> {
        auto o = std::make_shared<NetloaderJobOptionsCli>();
        CLI::App* sub = app.add_subcommand(
            "netloader-job", "Write the network loader's job file Netloader.xml for a project (Ethernet update)");
        add_project_folder(sub, o->project_folder);
        sub->add_option("--ip", o->ip, "IP address of the gateway")->required();
        add_profile_option(sub, o->profile, context);
        sub->add_flag("--no-firmware", o->no_firmware, "Do not write the firmware");
        sub->add_flag("--no-read-firmware", o->no_read_firmware, "Do not read the firmware back");
        sub->add_flag("--no-config", o->no_config, "Do not write the configuration");
        sub->add_flag("--no-read-config", o->no_read_config, "Do not read the configuration back");
        sub->add_option("--out", o->out, "Folder for Netloader.xml (default: the workspace, beside the programs)");
        return [o] { return run_netloader_job(*o); };
    }};

}  // namespace
}  // namespace gatecraft::cli
