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

// An existing file, named in UTF-8. CLI11's own ExistingFile reads the name
// in the system's narrow encoding: on Windows the ANSI code page, where a
// folder like "Łódź" does not exist.
inline CLI::Validator existing_utf8_file() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::error_code ec;
            const std::filesystem::path path = path_from_utf8(text);
            if (std::filesystem::is_regular_file(path, ec)) return {};
            if (std::filesystem::is_directory(path, ec)) return "File is actually a directory: " + text;
            return "File does not exist: " + text;
        },
        "FILE");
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

// The folder of this executable, the same workspace the configurator uses.
inline std::filesystem::path executable_folder() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : self.parent_path();
}

}  // namespace gatecraft::cli
