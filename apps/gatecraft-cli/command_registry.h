// Commands of gatecraft-cli register themselves here, one file per command, so
// adding a command never touches the others.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace gatecraft::cli {

// What every command gets: the profile of this build (commands may offer
// --profile to override it).
struct Context {
    int build_profile;
};

// A command adds its subcommand to `app` and returns the function that runs
// it once parsing is done; the function returns the process exit code.
using CommandSetup = std::function<std::function<int()>(CLI::App& app, const Context& context)>;

struct CommandRegistration {
    CommandRegistration(std::string name, CommandSetup setup);
};

struct RegisteredCommand {
    std::string name;
    CommandSetup setup;
};

std::vector<RegisteredCommand>& registered_commands();

}  // namespace gatecraft::cli
