// gatecraft-cli params: shows or sets a project's general parameters
// (ParGen.xml) for scripted commissioning, through the same rules and data
// check as the communication settings window.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "command_registry.h"
#include "common/error.h"
#include "common/profile.h"
#include "common/project_files.h"
#include "common/utf8_path.h"
#include "localisation/text_table.h"
#include "parameters/pargen.h"

namespace gatecraft::cli {
namespace {

// Filled in by CLI11 through the shared pointer made at registration. A variant of -1 means
// --variant was not given, because the option accepts only 0 or 1. Each --set text is kept whole
// and split only when run.
struct ParamsOptions {
    std::string project_folder;
    int profile = 0;
    std::vector<std::string> settings;
    int variant = -1;
};

// Reads ParGen.xml from the folder for the profile. With no --set and no --variant it prints every
// element of the profile and writes nothing. Otherwise it applies the variant first and then each
// --set in command-line order. It runs the data check, and writes the file only if that check
// passes, so a failed check leaves the file as it was.
int run_params(const ParamsOptions& o) {
    // The registration turns off the profile check, so the profile is checked here, before the
    // folder is looked at.
    if (!is_known_profile(o.profile)) throw Error("Unknown profile " + std::to_string(o.profile));
    const std::filesystem::path folder = path_from_utf8(o.project_folder);
    // Without throwing: a name Windows refuses outright (a quote, a "|") is not there either.
    if (std::error_code ec; !std::filesystem::is_directory(folder, ec)) {
        throw Error("Project folder \"" + o.project_folder + "\" does not exist");
    }
    const std::filesystem::path file = folder / kParGenFileName;
    // Loaded with the profile, so the elements read and their meaning follow that profile.
    GeneralParameters params = load_general_parameters(file, o.profile);

    // There is nothing to change: no --set was given and variant still has its default of -1.
    if (o.settings.empty() && o.variant < 0) {
        for (std::string_view element : profile_elements(o.profile)) {
            std::cout << element << " = " << params.encoded(element);
            // Not every element has entry text; when entry_text gives none, only the encoded value
            // is printed.
            if (auto entry = entry_text(params, element, o.profile)) std::cout << " (" << *entry << ")";
            std::cout << "\n";
        }
        return 0;
    }

    // The variant is written as the Sel_Dev element from its decimal text, so --variant 1 becomes
    // apply_setting(params, "Sel_Dev", "1", profile), and it is rejected for profiles without a
    // device variant.
    if (o.variant >= 0) {
        if (!has_device_variant(o.profile)) {
            throw Error("Profile " + std::to_string(o.profile) + " has no device variant");
        }
        apply_setting(params, "Sel_Dev", std::to_string(o.variant), o.profile);
    }
    for (const std::string& s : o.settings) {
        // The text is split at the first '=', so the value may contain '='. For example, "A=B=C"
        // gives element "A" and value "B=C".
        const size_t eq = s.find('=');
        if (eq == std::string::npos) throw Error("--set \"" + s + "\": expected ELEMENT=VALUE");
        apply_setting(params, std::string_view(s).substr(0, eq), std::string_view(s).substr(eq + 1), o.profile);
    }
    // Controllo_Dati gives a text number when the data fails the check. Its text goes to standard
    // error, nothing is written, and the exit code is 1.
    if (const auto failed = Controllo_Dati(params, o.profile)) {
        std::cerr << TextTable().text(*failed) << "\n";
        return 1;
    }
    save_general_parameters(params, file, o.profile);
    std::cout << "Written " << utf8_from_path(file) << "\n";
    return 0;
}

const CommandRegistration registration{
    "params", [](CLI::App& app, const Context& context) -> std::function<int()> {
        auto options = std::make_shared<ParamsOptions>();
        CLI::App* sub = app.add_subcommand(
            "params",
            "Show a project's communication parameters, or set them (checked as in the settings window) "
            "and write ParGen.xml");
        add_project_folder(sub, options->project_folder);
        add_profile_option(sub, options->profile, context, false);  // run_params names an unknown profile
        // With allow_extra_args(false) each --set takes one ELEMENT=VALUE, so several settings
        // need --set repeated.
        sub->add_option("--set", options->settings,
                        "ELEMENT=VALUE; lists take the entry's position from 0 or its text (Meter_Req_Type its code "
                        "1, 0, 2 or its text), flags 0 or 1")
            ->allow_extra_args(false);
        sub->add_option("--variant", options->variant, "Device variant (Sel_Dev)")
            ->check(CLI::IsMember({0, 1}));
        // The returned function runs after parsing, when CLI11 has filled the shared options.
        return [options] { return run_params(*options); };
    }};

}  // namespace
}  // namespace gatecraft::cli
