// Loading and saving M_Bus.xml for the editor, through the file's one schema
// (network_schema.h): the editor's conversions and defaults, and the editor's
// writing order, so files stay comparable.
#include "common/utf8_path.h"
#include "network/network_file.h"

#include <string_view>

#include <pugixml.hpp>

#include "common/atomic_file.h"
#include "common/error.h"
#include "common/profile.h"
#include "common/xml_util.h"
#include "network/network_schema.h"

namespace gatecraft {
namespace {

// Appends node by node, so that after a failure `network` holds the nodes
// read before it.
void read_nodes(const pugi::xml_document& doc, const std::filesystem::path& file, int profile, Network& network) {
    const bool wireless = is_wireless_profile(profile);
    NetworkAttributeReader attributes;
    NodeValues node_values;
    VariableValues var_values;
    // Element names are not checked: every element under the root is a node.
    for_each_element(network_root(doc), [&](pugi::xml_node ne, int node_number) {
        attributes.read_node(ne, node_values);
        FilePlace place{&file, node_number, node_values.text_or_empty(kNodeDescriptionRow), 0, {}};
        TNodo n;
        read_node_fields(node_values, place, Reader::Editor, wireless, n);
        for_each_element(ne, [&](pugi::xml_node ve, int var_number) {
            attributes.read_variable(ve, var_values);
            place.variable = var_number;
            place.variable_description = var_values.text_or_empty(kVariableDescriptionRow);
            TVariabile v;
            read_variable_fields(var_values, place, Reader::Editor, v);
            n.Var_List.push_back(std::move(v));
        });
        network.push_back(std::move(n));
    });
}

void parse_network_into(std::string_view xml, const std::filesystem::path& file, int profile, Network& network) {
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default);
    if (!result) {
        throw Error("File \"" + utf8_from_path(file) + "\" is not valid XML: " + result.description() + " at offset " +
                    std::to_string(result.offset));
    }
    read_nodes(doc, file, profile, network);
}

pugi::xml_document network_document(const Network& network, int profile) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(std::string(kNetworkRootName).c_str());
    for (const TNodo& n : network) append_node_element(root, n, profile);
    append_version_comment(doc, profile_info(profile).software_version);
    return doc;
}

}  // namespace

bool is_wireless_node(const TNodo& node, int profile) {
    return is_wireless_profile(profile) && node.MBus_Type == 0;
}

Network parse_network(std::string_view xml, const std::filesystem::path& file, int profile) {
    Network network;
    parse_network_into(xml, file, profile, network);
    return network;
}

Network load_network(const std::filesystem::path& file, int profile) {
    Network network;
    load_network_into(file, profile, network);
    return network;
}

void load_network_into(const std::filesystem::path& file, int profile, Network& network) {
    network.clear();
    // Only a file that is not there means "no network yet"; any other trouble
    // (a folder in its place, no permission) is reported by the read.
    const std::optional<std::string> text = read_file_text_if_present(file);
    if (text) parse_network_into(*text, file, profile, network);
}

std::string network_xml(const Network& network, int profile) {
    return xml_to_string(network_document(network, profile));
}

void save_network(const Network& network, int profile, const std::filesystem::path& file) {
    save_xml(network_document(network, profile), file);
}

}  // namespace gatecraft
