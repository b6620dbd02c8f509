// Commands of gatecraft-cli register themselves here, one file per command, so
// adding a command never touches the others.
#pragma once

#include <filesystem>
#include <functional>
#include <system_error>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "common/profile.h"
#include "common/utf8_path.h"
#include "shell/workspace_location.h"

namespace gatecraft::cli {

// What every command gets: the profile of this build (commands may offer
// --profile to override it).
struct Context {
    int build_profile;
};

// A command adds its subcommand to `app` and returns the function that runs
// it once parsing is done; the function returns the process exit code. A
// gatecraft::Error it throws is reported by main as "Error: <message>" with
// exit code 2.
using CommandSetup = std::function<std::function<int()>(CLI::App& app, const Context& context)>;

struct CommandRegistration {
    CommandRegistration(std::string name, CommandSetup setup);
};

struct RegisteredCommand {
    std::string name;
    CommandSetup setup;
};

std::vector<RegisteredCommand>& registered_commands();

// The options of the commands that work on one project.

// The project's folder, a required positional argument.
inline CLI::Option* add_project_folder(CLI::App* sub, std::string& folder) {
    return sub->add_option("project-folder", folder, "Folder of the project")->required();
}

// --profile, this build's profile unless given. `checked`: the parser refuses
// a number that is not a model profile (otherwise the command reports it).
inline CLI::Option* add_profile_option(CLI::App* sub, int& profile, const Context& context, bool checked = true) {
    profile = context.build_profile;
    CLI::Option* option = sub->add_option("--profile", profile, "Model profile (default: this build's)");
    if (checked) {
        std::vector<int> profiles;
        for (const ProfileInfo& p : all_profiles()) profiles.push_back(p.profile);
        option->check(CLI::IsMember(profiles));
    }
    return option;
}

// The workspace, by the configurator's rule: this executable's folder, or the
// user's data folder when the program is installed where the user cannot write.
inline std::filesystem::path workspace_folder() { return program_workspace(); }

}  // namespace gatecraft::cli
