// gatecraft-cli texts: the text table after loading a language, one entry a
// line, as a language file template (--lng), or as a one-line summary.
#include <filesystem>
#include <iostream>

#include "command_registry.h"
#include "common/platform_paths.h"
#include "localisation/language_file.h"
#include "shell/projects.h"
#include "shell/settings.h"

namespace gatecraft::cli {
namespace {
namespace fs = std::filesystem;

// Tab, newline, carriage return and backslash become two-character escapes, so every entry stays
// on one output line. For example, a tab in the middle of "a<TAB>b" comes out as a backslash and
// "t" between a and b. Doubling the backslash keeps a literal backslash followed by "t" apart from
// an escaped tab.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

// lng and summary pick the output. If both are given, lng wins because run checks it first.
struct Options {
    std::string language{kEnglishLanguage};
    std::string workspace;
    bool lng = false;
    bool summary = false;
};

int run(const Options& o) {
    // By default the folder of this executable, the same workspace the configurator uses.
    const fs::path workspace = o.workspace.empty() ? workspace_folder() : path_from_utf8(o.workspace);
    // The language folder is taken from the workspace's folder layout.
    const fs::path folder = workspace_folders(workspace).language;
    TextTable table;
    // load_language returns the name of the language actually loaded, which differs from the one
    // asked for when that one was not found.
    const std::string in_use = load_language(table, folder, o.language);
    if (in_use != o.language) {
        std::cerr << "Language \"" << o.language << "\" not found in " << utf8_from_path(folder)
                  << ": using " << in_use << "\n";
    }
    if (o.lng) {
        std::cout << language_file_text(table, in_use);
        return 0;
    }
    if (o.summary) {
        int translated = 0;
        // The comparison gives a bool, which adds 1 for each entry that differs from its built-in
        // text.
        for (int i = 0; i < table.size(); ++i) translated += table[i] != default_text(i);
        std::cout << "Texts: " << table.size() << " entries, language " << in_use << ", " << translated
                  << " differ from the built-in English\n";
        return 0;
    }
    // Each line is the entry's index, a tab, and its escaped text.
    for (int i = 0; i < table.size(); ++i) std::cout << i << '\t' << escaped(table[i]) << '\n';
    return 0;
}

// The returned function runs after parsing, reading the options CLI11 filled.
const CommandRegistration registration{"texts", [](CLI::App& app, const Context&) {
    auto options = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand("texts", "Print the user-interface text table of a language");
    cmd->add_option("--language", options->language, "Language (base name of a .lng file)");
    cmd->add_option("--workspace", options->workspace,
                    "Workspace folder holding LANGUAGE (default: the folder of this program)");
    cmd->add_flag("--lng", options->lng, "Print a complete language file (UTF-8, pilcrows)");
    cmd->add_flag("--summary", options->summary, "Print one line: entries, language, translated count");
    return [options] { return run(*options); };
}};

}  // namespace
}  // namespace gatecraft::cli
