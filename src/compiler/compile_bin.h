// The configuration compiler's entry points: Compile_Bin turns a project's
// ParGen.xml and M_Bus.xml into the memory images of a model profile, as
// values, writing nothing; Save_Bin writes them into the project's bin folder,
// each file replaced atomically.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compiler_records.h"
#include "compiler/network_reader.h"

namespace gatecraft::compiler {

struct Image {
    std::string name;  // file name in the bin folder
    std::vector<uint8_t> bytes;
};

struct CompiledImages {
    int profile = 1;
    int device_variant = 0;       // the variant the images were built for
    std::vector<Image> images;    // in the order Save_Bin writes them

    // The network of the image the gateway serves its registers from (bank.bin,
    // or bank2.bin where there is no bank.bin): the register map's source.
    NetworkRules rules = NetworkRules::Basic7410;
    std::vector<NodeRecord> wired;
    std::vector<NodeRecord> wireless;

    // The image of that name, or null.
    const Image* find(std::string_view name) const;
};

// Compiles the project in `project_folder` (its ParGen.xml and M_Bus.xml; a
// missing file gives the defaults or an empty network) for `profile`.
// `device_variant` is the variant Select_Type_410 found; it decides the images
// of profiles 2 and 3 (profiles 1 and 1001 read Sel_Dev themselves). Throws
// gatecraft::Error with a message naming the file, node, variable, attribute
// and text at fault, or the limit passed; writes nothing.
CompiledImages Compile_Bin(const std::filesystem::path& project_folder, int profile, int device_variant);

// Writes the images into `bin_folder` (created when missing) in order, each
// file atomically, and returns the paths written. Throws gatecraft::Error
// naming the file when one cannot be written: the files written before it are
// complete, that one keeps its earlier content, the later ones are not touched.
std::vector<std::filesystem::path> Save_Bin(const CompiledImages& images,
                                            const std::filesystem::path& bin_folder, int profile);

// The device variant of a project as Select_Type_410 reads it: Sel_Dev of
// ParGen.xml for profiles 1, 1001, 2 and 3 (0 when missing or not a number), 0
// for the others.
int project_device_variant(const std::filesystem::path& project_folder, int profile);

// A project's two files as they were read into memory; nothing for a file the
// project does not have.
struct ProjectText {
    std::filesystem::path folder;  // names the files in messages
    std::optional<std::string_view> pargen;  // ParGen.xml
    std::optional<std::string_view> mbus;    // M_Bus.xml
};

// Compile_Bin over files already in memory: the images and errors that
// Compile_Bin gives for a folder holding those files.
CompiledImages compile_project_text(const ProjectText& project, int profile, int device_variant);

// The project's bin folder.
std::filesystem::path bin_folder_of(const std::filesystem::path& project_folder);

}  // namespace gatecraft::compiler
