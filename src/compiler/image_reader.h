// Reading compiled images back: the bytes of bank.bin (every family),
// bank1/bank2 and their ESP32 forms turned back into the general parameters and
// the network they were compiled from, so that a configuration read out of a
// device whose project was lost can be inspected, served by the simulated
// gateway and opened in the editor again.
//
// An image is accepted only when the configuration read from it compiles back
// to exactly its bytes; anything else (an offset out of range, a count that
// does not fit, a truncated file, a byte no compilation writes) is an error
// naming the image and the offset.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "compiler/compile_bin.h"
#include "compiler/compiler_records.h"
#include "compiler/network_reader.h"
#include "network/network_model.h"

namespace gatecraft::compiler {

// The families an image can belong to.
enum class ImageFamily {
    Bank7410Basic,     // bank.bin of the serial 7410
    Bank7410Extended,  // bank.bin of the Ethernet 7410
    BankSerial,        // bank.bin of the serial Modbus models
    Bank1,             // general block + wireless meter table
    Bank2,             // network tables of the newer generations
    Bank1Esp32,        // general block of the ESP32 hardware
    Bank2Esp32,        // wireless meter table + network tables at device addresses
};

std::string image_family_text(ImageFamily family);

struct ImageFile {
    std::string name;  // the file name; decides the family where it is a known one
    std::vector<uint8_t> bytes;
};

// What one or more images of a profile hold.
struct ImageContent {
    int profile = 1;
    int device_variant = 0;
    std::vector<std::pair<std::string, ImageFamily>> images;  // as read, in the order given

    // The general parameters the images carry, as element texts, in the order
    // recovered; empty when the images were compiled without ParGen.xml.
    bool has_general = false;
    std::vector<std::pair<std::string, std::string>> general;

    // The network, in the compiler's records; descriptions come from the
    // description tables (images carry none).
    NetworkRules rules = NetworkRules::Basic7410;
    std::vector<NodeRecord> wired;
    std::vector<NodeRecord> wireless;
};

// The file name the compiler gives an image of this family ("bank.bin"...).
std::string_view compiled_name(ImageFamily family);

// Reads the images of one device (one file, or several of the same project
// such as bank1.bin with bank2.bin). The richest network wins: bank2 over the
// extended bank.bin over the basic one. Throws gatecraft::Error naming the
// image and the offset at fault.
ImageContent read_images(const std::vector<ImageFile>& files, int profile);

// The files' bytes, named by their file names: regular files of at most the
// 16 MiB of an image, else an error naming the file.
std::vector<ImageFile> read_image_file_bytes(const std::vector<std::filesystem::path>& files);

// Reads files from disk as read_image_file_bytes does and reads them as read_images does.
ImageContent read_image_files(const std::vector<std::filesystem::path>& files, int profile);

// The editor's model of the network read, which is what M_Bus.xml is written from.
Network editor_network(const ImageContent& content);

// The project documents that compile back into the images.
struct ProjectDocuments {
    std::string pargen;  // empty when the images carry no general parameters
    std::string mbus;
};
ProjectDocuments project_documents(const ImageContent& content);

// Compiles the documents of `content` as Compile_Bin would compile the project.
CompiledImages compile_content(const ImageContent& content);

// Writes ParGen.xml (when the images carry one) and M_Bus.xml into `folder`,
// creating the folder and its bin folder: both are written to temporary files
// first and renamed only when both were written. Refuses a folder that already
// holds either file unless `overwrite`, and always a project file that is a
// symbolic link to nothing or a loop (nothing is written then). Images
// compiled without ParGen.xml remove an old ParGen.xml (under `overwrite`), so
// the project compiles back to the images.
struct WrittenProject {
    std::vector<std::filesystem::path> written;
    std::filesystem::path removed;  // the old ParGen.xml removed, or empty
};
WrittenProject write_project(const ImageContent& content, const std::filesystem::path& folder, bool overwrite);

}  // namespace gatecraft::compiler
