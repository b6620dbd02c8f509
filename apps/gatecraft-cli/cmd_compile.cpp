// gatecraft-cli compile: compiles a project into the gateway's memory images
// exactly as "Update Device" does (device variant from the project, the
// profile's images, each file replaced atomically) and lists the files
// written with their sizes. Exit code 0 on success, 2 on any error.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "command_registry.h"
#include "common/gateway_interface.h"
#include "common/utf8_path.h"
#include "compiler/compile_bin.h"
#include "update/serial_update.h"

namespace gatecraft::cli {
namespace {

struct CompileOptions {
    std::string project_folder;
    std::string out;
    int profile = 1;
};

int run_compile(const CompileOptions& o) {
    namespace fs = std::filesystem;
    const fs::path folder = path_from_utf8(o.project_folder);
    const int variant = compiler::project_device_variant(folder, o.profile);
    const compiler::CompiledImages images = compiler::Compile_Bin(folder, o.profile, variant);
    const fs::path out = o.out.empty() ? compiler::bin_folder_of(folder) : path_from_utf8(o.out);
    const auto written = compiler::Save_Bin(images, out, o.profile);
    for (size_t i = 0; i < written.size(); ++i) {
        std::cout << utf8_from_path(written[i]) << "  " << images.images[i].bytes.size() << " bytes\n";
    }
    // Written all the same, as "Update Device" writes them; said now rather than at the device.
    if (const compiler::Image* bank = images.find(gateway::kImageBank)) {
        if (const auto warning = serial_configuration_too_large(o.profile, images.device_variant, bank->bytes.size()))
            std::cerr << "Warning: " << *warning << "\n";
    }
    return 0;
}

const CommandRegistration registration{
    "compile", [](CLI::App& app, const Context& context) -> std::function<int()> {
        auto options = std::make_shared<CompileOptions>();
        CLI::App* sub = app.add_subcommand(
            "compile", "Compile a project's ParGen.xml and M_Bus.xml into the gateway's memory images");
        add_project_folder(sub, options->project_folder);
        add_profile_option(sub, options->profile, context);
        sub->add_option("--out", options->out, "Folder for the images (default: the project's bin folder)");
        return [options] { return run_compile(*options); };
    }};

}  // namespace
}  // namespace gatecraft::cli
