// gatecraft-cli regmap: the Modbus register map of a project, from the same
// compiled records as the images: one row per published register range in
// register order, overlapping ranges flagged. Exit code 0, 1 when ranges
// overlap, 2 on any error.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "command_registry.h"
#include "common/error.h"
#include "compiler/compile_bin.h"
#include "compiler/register_map.h"

namespace gatecraft::cli {
namespace {

struct RegmapOptions {
    std::string project_folder;
    std::string format = "csv";
    int profile = 1;
};

int run_regmap(const RegmapOptions& o) {
    namespace fs = std::filesystem;
    const fs::path folder(o.project_folder);
    try {
        const int variant = compiler::project_device_variant(folder, o.profile);
        const auto map = compiler::build_register_map(compiler::Compile_Bin(folder, o.profile, variant));
        std::cout << (o.format == "md" ? compiler::register_map_markdown(map) : compiler::register_map_csv(map));
        for (const auto& r : map) {
            if (!r.overlaps.empty()) return 1;
        }
    } catch (const Error& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return 2;
    }
    return 0;
}

const CommandRegistration registration{
    "regmap", [](CLI::App& app, const Context& context) -> std::function<int()> {
        auto options = std::make_shared<RegmapOptions>();
        options->profile = context.build_profile;
        CLI::App* sub = app.add_subcommand(
            "regmap", "Print the Modbus register map the compiled project publishes (CSV or Markdown)");
        sub->add_option("project-folder", options->project_folder, "Folder of the project")->required();
        sub->add_option("--format", options->format, "csv or md")->check(CLI::IsMember({"csv", "md"}));
        sub->add_option("--profile", options->profile, "Model profile (default: this build's)")
            ->check(CLI::IsMember({1, 2, 3, 4, 5, 6, 7, 1001, 1007}));
        return [options] { return run_regmap(*options); };
    }};

}  // namespace
}  // namespace gatecraft::cli
