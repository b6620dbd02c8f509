// What `check` reports of a project, as lines: the editor's rules its enabled
// nodes and variables break, registers served twice or above the last one,
// what the compilation refuses and a bank.bin the serial update cannot carry;
// and, as warnings, values the gateway publishes without their exponent.
// The command line prints them, the commissioning report quotes them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/text_source.h"
#include "compiler/compile_bin.h"

namespace gatecraft::report {

struct ProjectCheck {
    std::vector<std::string> lines;
    // Worth knowing but not wrong (values published without their exponent):
    // they leave the project clean.
    std::vector<std::string> warnings;
    // The images the check compiled; nothing when the compilation was refused.
    std::optional<compiler::CompiledImages> images;
    bool compiles() const { return images.has_value(); }
    bool clean() const { return lines.empty(); }
};

// Throws gatecraft::Error when the project's files cannot be read.
ProjectCheck check_project(const std::filesystem::path& folder, int profile, const TextSource& texts);

}  // namespace gatecraft::report
