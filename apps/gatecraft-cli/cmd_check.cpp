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
#include "common/utf8_path.h"
#include "localisation/text_table.h"
#include "report/project_check.h"

namespace gatecraft::cli {
namespace {

struct CheckOptions {
    std::string project_folder;
    int profile = 1;
};

int run_check(const CheckOptions& o) {
    namespace fs = std::filesystem;
    const fs::path folder = path_from_utf8(o.project_folder);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        std::cerr << "Error: project folder \"" << utf8_from_path(folder) << "\" not found\n";
        return 2;
    }
    const report::ProjectCheck check = report::check_project(folder, o.profile, TextTable());
    for (const std::string& line : check.lines) std::cout << line << "\n";
    // Warnings do not change the exit code: the project is valid as it is.
    for (const std::string& line : check.warnings) std::cout << line << "\n";
    return check.clean() ? 0 : 1;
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
