// The image builders behind Compile_Bin: bank.bin of model 7410 (basic and
// extended layout), bank.bin of the serial Modbus models, and the general
// block with the network image (bank1/bank2 and their ESP32 forms).
#pragma once

#include <filesystem>
#include <vector>

#include <pugixml.hpp>

#include "compiler/compiler_records.h"
#include "compiler/general_view.h"
#include "compiler/network_reader.h"

namespace gatecraft::compiler {

struct CompileInput {
    const pugi::xml_document* mbus = nullptr;  // null: the project has no M_Bus.xml
    std::filesystem::path mbus_file;
    const GeneralView& general;
    int profile;
};

// One built network image with the records it was written from.
struct NetworkImage {
    std::vector<uint8_t> bytes;
    NetworkRules rules = NetworkRules::Basic7410;
    std::vector<NodeRecord> wired;
    std::vector<NodeRecord> wireless;
};

// bank.bin of model 7410: the extended layout (device parameter block first)
// for the Ethernet variant, the basic layout otherwise.
// `wired` are the meters read under the general rules (read_general_network).
NetworkImage build_bank_7410(const CompileInput& in, bool extended, std::vector<NodeRecord> wired);

// bank.bin of the serial Modbus models (profiles 2 to 5).
NetworkImage build_bank_serial(const CompileInput& in);

struct GeneralImages {
    NetworkImage bank2;
    std::vector<uint8_t> bank1;  // general block + wireless meter table
    // Only when asked for: the same pair for the ESP32 hardware.
    std::vector<uint8_t> bank1_esp32;
    std::vector<uint8_t> bank2_esp32;
};

// The meters the general images carry: wired ones when the model has a wired
// M-Bus, wireless ones on the wireless models.
NetworkRead read_general_network(const CompileInput& in);

GeneralImages build_general_images(const CompileInput& in, bool with_esp32, NetworkRead net);

// Sum of the block's bytes before its checksum, stored in its last 4 bytes.
void seal_parameter_block(std::vector<uint8_t>& block);

}  // namespace gatecraft::compiler
