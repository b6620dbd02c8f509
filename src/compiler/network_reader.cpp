// Reading M_Bus.xml for the compiler: see network_reader.h.
#include "compiler/network_reader.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/gateway_interface.h"
#include "common/int_text.h"
#include "common/profile.h"
#include "compiler/compiler_tables.h"
#include "network/network_schema.h"

namespace gatecraft::compiler {
namespace {

// Only the serial 7410 leaves out manufacturer-specific data, so every other rule set copies
// Mamu_Spec_Data, MSD_Length and MSD_Offset.
bool reads_manufacturer_data(NetworkRules r) { return r != NetworkRules::Basic7410; }
// The Access_Number is kept only under the extended 7410 and general rules; the serial Modbus
// rules leave it at the record's default.
bool reads_access_number(NetworkRules r) {
    return r == NetworkRules::Extended7410 || r == NetworkRules::General;
}
bool reads_int32_and_post_operation(NetworkRules r) { return r != NetworkRules::Basic7410; }

// The one place a compiled variable is derived from the model read under the
// compiler's rules.
VariableRecord variable_record(TVariabile&& m, const FilePlace& place, NetworkRules rules) {
    VariableRecord v;
    // Every numeric field is narrowed by a plain cast, so the ranges are assumed to have been
    // checked when the fields were read.
    v.Type_Of_Data = static_cast<uint8_t>(m.Type_Of_Data);
    // Only the codes 1 and 2 trade places; 0, 3 and any other value pass through unchanged.
    int32_t ff = m.Function_Field;
    // The file keeps minimum before maximum; the gateway wants the EN 13757-3 codes.
    if (ff == 1) ff = 2;
    else if (ff == 2) ff = 1;
    v.Function_Field = static_cast<uint8_t>(ff);
    v.Dimension = static_cast<uint8_t>(m.Dimension);
    v.Unita = static_cast<uint8_t>(m.Unita);
    v.Modbus_Register = static_cast<uint16_t>(m.Modbus_Register);
    v.Modbus_Scale = static_cast<uint16_t>(m.Modbus_Scale);
    v.Storage_Num = m.Storage_Number;
    v.Tarif = static_cast<uint32_t>(m.Tariff);
    v.VIFE = m.VIFE;
    // Options starts from the BCD bit alone; the flags below are OR-ed onto it, so this assignment
    // must come first.
    v.Options = m.BCDtoINT ? kOptBcdToInt : 0;

    // Only a VIF of type "VIF is in ASCII" keeps its text.
    if (v.Type_Of_Data == kTypeVifAscii) {
        v.VIF_ASCII = std::move(m.VIF_ASCII);
        // The length counts decoded characters, not bytes: "é" stored as two UTF-8 bytes counts as
        // one.
        const size_t count = vif_characters(v.VIF_ASCII).size();
        // The record keeps the length in one byte; a longer text would be cut
        // while its characters still took room in the text area.
        if (count > 255) {
            throw Error(place.text() + ": attribute \"VIF_ASCII\" holds " + std::to_string(count) +
                        " characters; a plain-text VIF holds at most 255");
        }
        v.Len_VIF_ASCII = static_cast<uint8_t>(count);
    }

    // Length is kept only for the variable-length dimension and is zero otherwise.
    v.Length = v.Dimension == kDimVariableLength ? static_cast<uint8_t>(m.Length) : 0;
    if (m.Conv_Float) v.Options |= kOptConvFloat;
    // Force_Int32 and the post operation are dropped under the serial 7410 rules even when the
    // file sets them.
    if (reads_int32_and_post_operation(rules) && m.Force_Int32) v.Options |= kOptForceInt32;
    if (m.TP_Mod_Regs) v.Options |= kOptTpModRegs;
    v.TP_Mod_Year = static_cast<uint16_t>(m.TP_Mod_Year);
    v.Position = m.Position;
    v.Post_Ope = reads_int32_and_post_operation(rules) ? m.Post_Operation : 0;
    v.description = std::move(m.Description);
    // Keeps the variable's number in the file, so later messages can point back at it.
    v.file_position = place.variable;
    return v;
}

// Value bytes and registers, with the two overrides: a time point published
// in separate registers, then a value converted to float or forced to Int32.
void size_variable(VariableRecord& v, const NodeRecord& node, NetworkRules rules) {
    const bool tp_regs = (v.Options & kOptTpModRegs) != 0;
    if (rules == NetworkRules::SerialModbus) {
        // Under serial Modbus, a node with Var_Type 1 splits every variable that has the register
        // flag, whatever its type.
        v.split_time_point = tp_regs && (v.Type_Of_Data == kTypeTimePoint || node.Var_Type == 1);
    } else {
        v.split_time_point = tp_regs && v.Type_Of_Data == kTypeTimePoint;
    }
    const ValueSize size = value_size(v.Dimension, v.Length);
    v.dif_code = size.dif_code;
    // The split time point comes first, so a time point that also has Conv_Float set still takes 5
    // or 6 registers, not 2.
    if (v.split_time_point) {
        // Year, month, day, hour, minute (and second, except in the serial 7410).
        const uint16_t n = rules == NetworkRules::Basic7410 ? 5 : 6;
        v.value_bytes = n;
        v.registers = n;
    } else if (v.Options & (kOptConvFloat | kOptForceInt32)) {
        // A float or Int32 always takes 4 bytes in two 16-bit registers, whatever the size of the
        // source value.
        v.value_bytes = 4;
        v.registers = 2;
    } else {
        v.value_bytes = size.value_bytes;
        v.registers = size.registers;
    }
}

// The fields wired and wireless meters share.
void published_fields(const TNodo& m, NodeRecord& n) {
    n.Node_State = static_cast<uint16_t>(m.Node_State);
    n.Ident_Num = static_cast<uint16_t>(m.Ident_Num);
    n.BCDtoINT_IN = m.BCDtoINT_IN;
    n.Swap_IN = static_cast<uint8_t>(m.Swap_Ident);
    n.Var_Type = m.Var_List_Type;
}

void manufacturer_data(const TNodo& m, NodeRecord& n) {
    n.Mamu_Spec_Data = static_cast<uint16_t>(m.Manufacturer_Spec);
    n.MSD_Length = m.MSD_Length;
    n.MSD_Offset = m.MSD_Offset;
}

// The one place a compiled meter is derived from the model read under the
// compiler's rules (its variables aside).
NodeRecord wired_record(TNodo&& m, int file_position, NetworkRules rules) {
    NodeRecord n;
    n.ID_Type = m.Node_ID_Type;
    // A nonzero ID_Type takes the secondary address and zero takes the primary one;
    // identifier_field later encodes the two differently.
    n.ID = static_cast<uint32_t>(n.ID_Type != 0 ? m.Node_Sec : m.Node_Pri);
    n.SND_NKE = m.Send_SNK;
    n.Reset_App = m.Reset_App;
    published_fields(m, n);
    // The file keeps the list index (0 = one frame); the gateway wants the count.
    n.Cut_After = static_cast<uint8_t>(m.Cut_After + 1);
    if (reads_manufacturer_data(rules)) manufacturer_data(m, n);
    if (reads_access_number(rules)) n.Access_Number = static_cast<uint16_t>(m.Access_Number);
    n.description = std::move(m.Description);
    n.file_position = file_position;
    return n;
}

NodeRecord wireless_record(TNodo&& m, int file_position) {
    NodeRecord n;
    n.wireless = true;
    n.wmbus_man_id = static_cast<uint16_t>(compiler_number(NodeField::wMBus_ManID, m.wMBus_ManID));
    n.ID = static_cast<uint32_t>(compiler_number(NodeField::wMBus_Add, m.wMBus_Add));
    n.wmbus_version = static_cast<uint8_t>(compiler_number(NodeField::wMBus_Ver, m.wMBus_Ver));
    n.wmbus_device_type = static_cast<uint8_t>(compiler_number(NodeField::wMBus_DevType, m.wMBus_DevType));
    n.wmbus_en_key = m.wMBus_En_Key;
    // The 16 key bytes are read only when encryption is 1; otherwise wmbus_key keeps its default.
    if (n.wmbus_en_key == 1) {
        for (size_t k = 0; k < 16; ++k) {
            n.wmbus_key[k] = static_cast<uint8_t>(compiler_number(NodeField::wMBus_Key, m.wMBus_Key[k]));
        }
    }
    published_fields(m, n);
    n.RSSI = static_cast<uint16_t>(m.RSSI);
    // Wireless meters always carry manufacturer data and the access number, under every rule set.
    manufacturer_data(m, n);
    n.Access_Number = static_cast<uint16_t>(m.Access_Number);
    n.description = std::move(m.Description);
    n.file_position = file_position;
    return n;
}

}  // namespace

NetworkRead read_network(const pugi::xml_document* doc, const std::filesystem::path& file,
                         const ReadOptions& options) {
    NetworkRead out;
    // A missing document gives an empty result rather than an error.
    if (!doc) return out;
    const NetworkRules rules = options.rules;
    // Only the wireless models know wireless meters; elsewhere every node is wired.
    const bool wireless_model = rules == NetworkRules::General && is_wireless_profile(options.profile);

    NetworkAttributeReader attributes;
    NodeValues node_values;
    VariableValues var_values;
    const size_t enable_row = row_of(NodeField::Enable);
    const size_t type_row = row_of(NodeField::MBus_Type);
    const size_t var_enable_row = row_of(VariableField::Enable);
    for_each_element(network_root(*doc), [&](pugi::xml_node ne, int node_number) {
        attributes.read_node(ne, node_values);
        // Any value but 1 disables a node and marks a wired meter, read before it is narrowed.
        if (node_values.int_or(enable_row, 1) != 1) return;
        // When the type attribute is missing it counts as 1, so the node is wired.
        const bool wireless = wireless_model && node_values.int_or(type_row, 1) != 1;
        // Under the general rules, wired nodes are skipped entirely unless wired_present is set.
        if (!wireless && rules == NetworkRules::General && !options.wired_present) return;

        // The variable number starts at 0 so that errors raised while reading the node's fields
        // name only the node.
        FilePlace place{&file, node_number, node_values.text_or_empty(kNodeDescriptionRow), 0, {}};
        TNodo model;
        read_node_fields(node_values, place, Reader::Compiler, wireless, model);
        NodeRecord node = wireless ? wireless_record(std::move(model), node_number)
                                   : wired_record(std::move(model), node_number, rules);

        size_t children = 0;
        // Counts every child, including disabled or non-element ones, so the reservation is only
        // an upper bound.
        for (pugi::xml_node ve = ne.first_child(); ve; ve = ve.next_sibling()) ++children;
        node.Vars.reserve(children);
        for_each_element(ne, [&](pugi::xml_node ve, int var_number) {
            attributes.read_variable(ve, var_values);
            if (!var_values.is_one(var_enable_row)) return;
            place.variable = var_number;
            place.variable_description = var_values.text_or_empty(kVariableDescriptionRow);
            TVariabile m;
            read_variable_fields(var_values, place, Reader::Compiler, m);
            VariableRecord var = variable_record(std::move(m), place, rules);
            size_variable(var, node, rules);
            node.Vars.push_back(std::move(var));
        });
        // A node with no enabled variable is dropped and so uses no wireless slot.
        if (node.Vars.empty()) return;
        if (wireless) {
            // The check comes before the push, so exceeding the limit throws on the first meter
            // beyond it.
            if (out.wireless.size() == gateway::kWirelessMeterSlots) {
                // Resets the variable number so the message names the meter and not its last
                // variable.
                place.variable = 0;
                throw Error(place.text() + ": the gateway holds at most " +
                            std::to_string(gateway::kWirelessMeterSlots) +
                            " wireless meters; this is wireless meter " +
                            std::to_string(out.wireless.size() + 1));
            }
            out.wireless.push_back(std::move(node));
        } else {
            out.wired.push_back(std::move(node));
        }
    });
    return out;
}

std::vector<uint32_t> vif_characters(std::string_view text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<uint8_t>(text[i]);
        // Takes the sequence length from the lead byte: F0–F7 adds 3 bytes, E0 and above 2, C0 and
        // above 1, and anything else none.
        int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (c >= 0x80 && c < 0xC0) extra = 0;
        // The payload bits of the lead byte are masked: for C3, 0x3F >> 1 gives 0x1F, which keeps
        // 0x03.
        uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        // A multibyte sequence cut off by the end of the text fails here, before any byte past the
        // end is read.
        bool ok = i + extra < text.size() || extra == 0;
        for (int k = 1; ok && k <= extra; ++k) {
            const auto d = static_cast<uint8_t>(text[i + k]);
            if ((d & 0xC0) != 0x80) ok = false;
            // For C3 A9 this gives (0x03 << 6) | 0x29 = 0xE9.
            cp = (cp << 6) | (d & 0x3F);
        }
        if (!ok) {
            // A bad or truncated sequence gives up only its lead byte, used as the code point;
            // decoding resumes at the next byte.
            cp = c;
            extra = 0;
        }
        out.push_back(cp);
        i += 1 + extra;
    }
    return out;
}

// Strips what the serial 7410 cannot hold and sizes each variable again, because clearing
// Force_Int32 and shortening a split time point to 5 registers changes value_bytes and registers.
void apply_basic_7410_rules(std::vector<NodeRecord>& wired) {
    for (NodeRecord& n : wired) {
        n.Mamu_Spec_Data = 0;
        n.MSD_Length = 0;
        n.MSD_Offset = 0;
        n.Access_Number = 0;
        for (VariableRecord& v : n.Vars) {
            v.Options &= static_cast<uint8_t>(~kOptForceInt32);
            v.Post_Ope = 0;
            size_variable(v, n, NetworkRules::Basic7410);
        }
    }
}

uint32_t identifier_field(const NodeRecord& node) {
    if (node.wireless) return node.ID;
    // A primary address keeps only its low byte.
    if (node.ID_Type == 0) return node.ID & 0xFF;
    uint32_t bcd = 0;
    uint32_t id = node.ID;
    // A secondary address is written as eight BCD digits, so 12345678 becomes 0x12345678; any
    // digits above the eighth are dropped.
    for (int digit = 0; digit < 8; ++digit) {
        bcd |= (id % 10) << (4 * digit);
        id /= 10;
    }
    return bcd;
}

}  // namespace gatecraft::compiler
