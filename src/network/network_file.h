// The project's network file M_Bus.xml: loading it into the editor's model and
// saving the model into it. The model profile decides the version comment and
// whether the wireless attributes are read and written (profiles 6, 7, 1007).
#pragma once

#include <filesystem>
#include <string>

#include "network/network_model.h"

namespace gatecraft {

// Reads the file. A missing file is an empty network. A file that is not
// well-formed, a node without `Descrizione`, or a variable without `Desc` or
// without an integer `Type`, `Fun_Field`, `Dim` or `ModReg` throws
// gatecraft::Error naming the file, the node (position and description), the
// variable and the attribute.
Network load_network(const std::filesystem::path& file, int profile);

// As load_network, but the nodes go into `network` (emptied first) as they are
// read: after a failure it holds the nodes read before it, which the editor
// shows beside the error.
void load_network_into(const std::filesystem::path& file, int profile, Network& network);

// The same from a document already in memory; `file` only names it in errors.
Network parse_network(std::string_view xml, const std::filesystem::path& file, int profile);

// The whole document: root M-Bus_Network with every node and variable, enabled
// or not, then the SW_VERSION comment; UTF-8, no declaration, no indentation.
std::string network_xml(const Network& network, int profile);

// Replaces the file atomically. On failure throws gatecraft::Error and the old
// file stays as it was; the network is never touched.
void save_network(const Network& network, int profile, const std::filesystem::path& file);

}  // namespace gatecraft
