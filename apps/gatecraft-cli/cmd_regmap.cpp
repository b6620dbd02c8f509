// gatecraft-cli regmap: the Modbus register map of a project, from the same
// compiled records as the images: one row per published register range in
// register order, overlapping ranges flagged. Exit code 0, 1 when ranges
// overlap, 2 on any error.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "command_registry.h"
#include "common/utf8_path.h"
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
    const fs::path folder = path_from_utf8(o.project_folder);
    const int variant = compiler::project_device_variant(folder, o.profile);
    const auto map = compiler::build_register_map(compiler::Compile_Bin(folder, o.profile, variant));
    std::cout << (o.format == "md" ? compiler::register_map_markdown(map) : compiler::register_map_csv(map));
    for (const auto& r : map) {
        if (!r.overlaps.empty()) return 1;
    }
    return 0;
}

const CommandRegistration registration{
    "regmap", [](CLI::App& app, const Context& context) -> std::function<int()> {
        auto options = std::make_shared<RegmapOptions>();
        CLI::App* sub = app.add_subcommand(
            "regmap", "Print the Modbus register map the compiled project publishes (CSV or Markdown)");
        add_project_folder(sub, options->project_folder);
        sub->add_option("--format", options->format, "csv or md")->check(CLI::IsMember({"csv", "md"}));
        add_profile_option(sub, options->profile, context);
        return [options] { return run_regmap(*options); };
    }};

}  // namespace
}  // namespace gatecraft::cli
