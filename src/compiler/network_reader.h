// Reading M_Bus.xml into the compiler's records through the file's one schema
// (network/network_schema.h). The compiler has its own
// conversion rules (`Cut_After` + 1 with default 250, 64-bit `ID`, required
// `Type`/`Fun_Field`/`Dim`/`ModReg`/`ModScale`), and each image family reads a
// slightly different set of attributes and counts time points differently.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "compiler/compiler_records.h"

namespace gatecraft::compiler {

enum class NetworkRules {
    Basic7410,     // bank.bin of the serial 7410: no manufacturer data, access number, Int32, post operation
    Extended7410,  // bank.bin of the Ethernet 7410
    SerialModbus,  // bank.bin of the serial Modbus models: no access number
    General,       // bank2.bin: wired and wireless meters
};

struct ReadOptions {
    NetworkRules rules = NetworkRules::Basic7410;
    int profile = 1;
    // General rules only: whether wired meters are compiled at all.
    bool wired_present = true;
};

struct NetworkRead {
    std::vector<NodeRecord> wired;
    std::vector<NodeRecord> wireless;  // General rules only
};

// Walks the root's elements (nodes) and their elements (variables) in document
// order; a node enters when its first enabled variable is found. `doc` is null
// when the project has no M_Bus.xml (an empty network). `file` names the file
// in errors. Throws gatecraft::Error naming file, node, variable, attribute and
// the text found when a required attribute is missing or not a number, and when
// a 33rd wireless meter is found.
// Wired meters read under the general rules, which the Ethernet 7410 shares,
// turned into what the serial 7410's reading gives: no manufacturer data,
// access number, Int32 option or post operation, and its time point size.
// Saves model 7410 reading its network twice.
void apply_basic_7410_rules(std::vector<NodeRecord>& wired);

// The characters of a plain-text VIF: UTF-8 decoded, a byte that starts no
// valid sequence counting as one character of its own value.
std::vector<uint32_t> vif_characters(std::string_view text);

NetworkRead read_network(const pugi::xml_document* doc, const std::filesystem::path& file,
                         const ReadOptions& options);

}  // namespace gatecraft::compiler
