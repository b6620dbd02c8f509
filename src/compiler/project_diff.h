// What a gateway holds against the project: images read back from a device
// compared with the images the project compiles to, difference by difference
// as the user thinks of them. General parameters by their element and the
// value the settings window shows; meters by their number and description in
// the project (matched by their identification, so a meter added or removed
// is one difference, not a shift of all that follow); variables by theirs;
// fields by their M_Bus.xml attribute.
//
// Both sides go through the same reading (the project's images are read back
// like the gateway's), so only what the gateway holds can differ: what a
// compilation drops (a disabled node, a description) never shows up.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "compiler/image_reader.h"

namespace gatecraft::compiler {

enum class DifferenceKind {
    General,                // a general parameter (element "ParGen.xml": present on one side only)
    NodeOnlyInProject,
    NodeOnlyInGateway,
    NodeField,              // an attribute of a meter present on both sides
    VariableOnlyInProject,
    VariableOnlyInGateway,
    VariableField,
};

// The words a difference is told in; English unless a window gives its own.
struct DiffWording {
    std::string node = "node";
    std::string variable = "variable";
    std::string general_parameter = "general parameter";
    std::string general_parameters = "general parameters (ParGen.xml)";
    std::string only_in_project = "only in the project";
    std::string only_in_gateway = "only in the gateway";
    std::string in_project = "in the project";
    std::string in_gateway = "in the gateway";
    std::string none = "none";
    std::string set = "set";
    std::string differs_not_shown = "differs (not shown)";
};

struct Difference {
    DifferenceKind kind = DifferenceKind::General;
    std::string element;  // the general parameter or attribute; empty for a meter or variable on one side only
    int node = 0;         // in the project's numbering (a meter only in the gateway: where it would stand)
    std::string node_description;  // the project's; empty for a meter only in the gateway
    int variable = 0;
    std::string variable_description;
    // The values as shown; nothing where a side has none, and for a key
    // (wMBus_Key), which is never shown.
    std::optional<std::string> project;
    std::optional<std::string> gateway;

    // One line: `node 3 "Water meter": variable 2 "Volume": ModReg 101 in
    // the project, 121 in the gateway`, `node 5 only in the gateway`...
    // in the words given (the window passes its language's).
    std::string text(const DiffWording& words) const;
    std::string text() const;
};


// Compares the project in `project_folder` (compiled as Compile_Bin does, with
// its device variant) with the images of one device. Only the images given
// are compared, against the project's images of the same families. Throws
// gatecraft::Error when the project does not compile or an image cannot be read.
std::vector<Difference> compare_project_with_images(const std::filesystem::path& project_folder,
                                                    const std::vector<ImageFile>& images, int profile);

// The same for image files on disk.
std::vector<Difference> compare_project_with_image_files(const std::filesystem::path& project_folder,
                                                         const std::vector<std::filesystem::path>& files,
                                                         int profile);

}  // namespace gatecraft::compiler
