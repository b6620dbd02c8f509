// gatecraft-cli: the headless companion of the configurator, on the same core.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "command_registry.h"
#include "common/error.h"
#include "common/platform_console.h"
#include "common/profile.h"

namespace gatecraft::cli {

// A function-local static, so the list is built on first use, before any CommandRegistration
// constructor in another file appends to it during static initialization, whatever order those
// files are initialized in.
std::vector<RegisteredCommand>& registered_commands() {
    static std::vector<RegisteredCommand> commands;
    return commands;
}

// Each command file's registration object lands here, in static initialization order, which is why
// run sorts the list by name before use.
CommandRegistration::CommandRegistration(std::string name, CommandSetup setup) {
    registered_commands().push_back({std::move(name), std::move(setup)});
}

}  // namespace gatecraft::cli

namespace {

int run(int argc, char** argv) {
    using namespace gatecraft;
    const ProfileInfo& info = profile_info(GATECRAFT_PROFILE);
    CLI::App app{"Gatecraft command line: " + std::string(info.software_code) + " " +
                 std::string(info.model_description)};
    // Zero or one subcommand: with none, run prints the help and returns 0.
    app.require_subcommand(0, 1);
    app.set_version_flag("--version",
                         std::string(info.software_code) + " " + std::string(info.software_version));

    cli::Context context{GATECRAFT_PROFILE};
    auto& commands = cli::registered_commands();
    // Sorting by name makes the help listing and setup order independent of link order.
    std::sort(commands.begin(), commands.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    std::vector<std::pair<CLI::App*, std::function<int()>>> runners;
    for (auto& command : commands) {
        // The subcommand count before and after setup tells whether this command added one; if it
        // grew, the last subcommand is taken as the new one, and a setup that added none gets no
        // runner.
        const size_t before = app.get_subcommands({}).size();
        auto run = command.setup(app, context);
        auto subs = app.get_subcommands({});
        if (subs.size() > before) runners.emplace_back(subs.back(), std::move(run));
    }

    try {
        if (argc > 0) app.name(argv[0]);  // the usage line names the program as it was called
        // CLI11 takes the words last first.
        std::vector<std::string> words = platform::utf8_arguments(argc, argv);
        std::reverse(words.begin(), words.end());
        app.parse(words);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help and --version as parse errors too; exit prints the message or text
        // and returns the matching code, 0 for those two.
        return app.exit(e);
    }
    try {
        for (auto& [sub, run] : runners) {
            // Only the first parsed subcommand runs, and the setting of at most one subcommand
            // allows no other.
            if (sub->parsed()) return run();
        }
        std::cout << app.help();
        return 0;
    } catch (const Error& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return 2;
    }
}

}  // namespace

int main(int argc, char** argv) {
    gatecraft::platform::use_binary_standard_streams();
    // The last handler: whatever a command did not foresee is reported, never an abort.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "Error: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "Error: unexpected failure\n";
    }
    // Reached only after one of the two handlers above has printed the failure.
    return 2;
}
