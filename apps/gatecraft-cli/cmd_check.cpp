// gatecraft-cli check: reads a project's network and general parameters and
// lists, for every enabled node and variable, the editor's rules its stored
// values break and the register ranges the device would serve twice or beyond
// the last register, and what the compilation would refuse; it warns about
// values published without their decimal exponent. Exit code 0 clean (or with
// warnings only), 1 with findings, 2 when the files cannot be read.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "command_registry.h"
#include "common/error.h"
#include "common/profile.h"
#include "common/project_files.h"
#include "compiler/compile_bin.h"
#include "localisation/text_table.h"
#include "network/network_check.h"
#include "network/network_file.h"
#include "parameters/pargen.h"
#include "update/serial_update.h"

namespace gatecraft::cli {
namespace {

struct CheckOptions {
    std::string project_folder;
    int profile = 1;
};

int run_check(const CheckOptions& o) {
    namespace fs = std::filesystem;
    const fs::path folder(o.project_folder);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        std::cerr << "Error: project folder \"" << folder.string() << "\" not found\n";
        return 2;
    }
    const Network network = load_network(folder / kMBusFileName, o.profile);
    const int device_variant = load_device_variant(folder / kParGenFileName, o.profile);
    const auto findings = check_network(network, o.profile, device_variant, TextTable());
    for (const NetworkFinding& f : findings) std::cout << f.line << "\n";
    // Warnings do not change the exit code: the project is valid as it is.
    for (const std::string& w : unscaled_value_warnings(network)) std::cout << w << "\n";
    // What the editor's rules cannot see but the compilation refuses (the data
    // area, the image size, the wireless meter slots, attributes the compiler
    // requires): the same compilation "compile" runs, with nothing written.
    // A bank.bin too large for the serial update is said from the same images.
    bool compiles = true;
    std::optional<std::string> serial;
    try {
        const compiler::CompiledImages images =
            compiler::Compile_Bin(folder, o.profile, compiler::project_device_variant(folder, o.profile));
        serial = serial_configuration_finding(images);
    } catch (const Error& e) {
        std::cout << "Compilation refused: " << e.what() << "\n";
        compiles = false;
    }
    if (serial) std::cout << *serial << "\n";
    return findings.empty() && compiles && !serial ? 0 : 1;
}

const CommandRegistration registration{
    "check", [](CLI::App& app, const Context& context) -> std::function<int()> {
        auto options = std::make_shared<CheckOptions>();
        CLI::App* sub = app.add_subcommand(
            "check",
            "Check a project's M-Bus network: the editor's rules for every enabled node and variable, and "
            "registers that overlap or lie above 59999 once the real register counts are applied");
        add_project_folder(sub, options->project_folder);
        add_profile_option(sub, options->profile, context);
        return [options] { return run_check(*options); };
    }};

}  // namespace
}  // namespace gatecraft::cli
