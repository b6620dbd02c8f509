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
#include "compiler/xml_fields.h"

namespace gatecraft::compiler {
namespace {

// Where a value was read, for messages: file, node, variable.
struct Where {
    const std::filesystem::path& file;
    const TNodo* node = nullptr;
    const TVariabile* var = nullptr;

    std::string text() const {
        std::string s = file.string();
        if (node) s += ": node " + std::to_string(node->file_position) + " \"" + node->description + "\"";
        if (var) s += ", variable " + std::to_string(var->file_position) + " \"" + var->description + "\"";
        return s;
    }
};

// The attributes the compiler reads, by element; the field numbers below are
// looked up from these names when the program is compiled.
constexpr std::array<std::string_view, 41> kNodeAttributes{
    "Node_Enable", "MBus_Type", "Descrizione", "Node_ID_Type", "ID", "ID_Primary", "ID_Secondary",
    "Send_SND_NKE", "Reset_App", "Node_State", "Ident_Num", "BCDtoINT_IN", "Swap_IN", "Var_List_Type",
    "Cut_After", "Manufacturer_Specific_Data", "MSD_Length", "MSD_Offset", "Access_Number",
    "wMBus_ManID", "wMBus_Add", "wMBus_Ver", "wMBus_DevType", "wMBus_En_Key", "wMBus_RSSI",
    "wMBus_Key_1", "wMBus_Key_2", "wMBus_Key_3", "wMBus_Key_4", "wMBus_Key_5", "wMBus_Key_6",
    "wMBus_Key_7", "wMBus_Key_8", "wMBus_Key_9", "wMBus_Key_10", "wMBus_Key_11", "wMBus_Key_12",
    "wMBus_Key_13", "wMBus_Key_14", "wMBus_Key_15", "wMBus_Key_16"};
constexpr std::array<std::string_view, 20> kVariableAttributes{
    "Enable", "Desc", "Type", "Fun_Field", "Dim", "Unit", "ModReg", "ModScale", "StoNumber", "Tariff",
    "VIFE", "BCDtoINT", "VIF_ASCII", "Length", "Conv_Float", "Force_Int32", "TP_Mod_Regs", "TP_Mod_Year",
    "Position", "Post_Operation"};

constexpr NameIndex kNodeIndex{kNodeAttributes};
constexpr NameIndex kVariableIndex{kVariableAttributes};

consteval size_t node_attr(std::string_view name) {
    const int i = kNodeIndex.find(name);
    if (i < 0) throw "not a node attribute the compiler reads";
    return static_cast<size_t>(i);
}
consteval size_t var_attr(std::string_view name) {
    const int i = kVariableIndex.find(name);
    if (i < 0) throw "not a variable attribute the compiler reads";
    return static_cast<size_t>(i);
}
static_assert(node_attr("wMBus_Key_16") == node_attr("wMBus_Key_1") + 15, "the key bytes are read in a row");

// One element's attributes, read once, with the compiler's conversions.
template <size_t N>
class Element {
public:
    Element(pugi::xml_node e, FieldReader<N>& reader, const Where& where) : index_(reader.index()), where_(where) {
        reader.read(e, values_);
    }

    // The zero-terminated value, null when the attribute is missing.
    const char* raw(size_t field) const { return values_[field]; }
    std::optional<std::string_view> text(size_t field) const {
        if (!values_[field]) return std::nullopt;
        return std::string_view(values_[field]);
    }
    bool is_one(size_t field) const {
        const char* v = values_[field];
        return v && v[0] == '1' && v[1] == '\0';
    }
    int32_t int_or(size_t field, int32_t fallback) const {
        const char* v = values_[field];
        return v ? parse_int_fast(v).value_or(fallback) : fallback;
    }
    // 64-bit reading truncated to the 32 bits the record keeps.
    uint32_t u32_or(size_t field, uint32_t fallback) const {
        const char* v = values_[field];
        if (!v) return fallback;
        auto n = parse_int64_fast(v);
        return n ? static_cast<uint32_t>(*n) : fallback;
    }
    // An attribute without a default: a missing or non-numeric one ends the compilation.
    int32_t required(size_t field) const {
        const char* v = values_[field];
        if (v) {
            if (auto n = parse_int_fast(v)) return *n;
        }
        const std::string name(index_.name(field));
        if (!v) throw Error(where_.text() + ": attribute \"" + name + "\" is missing");
        throw Error(where_.text() + ": attribute \"" + name + "\" holds \"" + v + "\", which is not a number");
    }

private:
    std::array<const char*, N> values_;
    const NameIndex<N>& index_;
    const Where& where_;
};
using NodeElement = Element<kNodeAttributes.size()>;
using VariableElement = Element<kVariableAttributes.size()>;

bool reads_manufacturer_data(NetworkRules r) { return r != NetworkRules::Basic7410; }
bool reads_access_number(NetworkRules r) {
    return r == NetworkRules::Extended7410 || r == NetworkRules::General;
}
bool reads_int32_and_post_operation(NetworkRules r) { return r != NetworkRules::Basic7410; }

void read_variable(const VariableElement& a, TVariabile& v, const Where& where, NetworkRules rules) {
    v.Type_Of_Data = static_cast<uint8_t>(a.required(var_attr("Type")));
    int32_t ff = a.required(var_attr("Fun_Field"));
    // The file keeps minimum before maximum; the gateway wants the EN 13757-3 codes.
    if (ff == 1) ff = 2;
    else if (ff == 2) ff = 1;
    v.Function_Field = static_cast<uint8_t>(ff);
    v.Dimension = static_cast<uint8_t>(a.required(var_attr("Dim")));
    v.Unita = static_cast<uint8_t>(a.int_or(var_attr("Unit"), 0));
    v.Modbus_Register = static_cast<uint16_t>(a.required(var_attr("ModReg")));
    v.Modbus_Scale = static_cast<uint16_t>(a.required(var_attr("ModScale")));
    v.Storage_Num = a.u32_or(var_attr("StoNumber"), 0);
    v.Tarif = a.u32_or(var_attr("Tariff"), 0);
    v.VIFE = static_cast<uint8_t>(a.int_or(var_attr("VIFE"), 0));
    v.Options = a.is_one(var_attr("BCDtoINT")) ? kOptBcdToInt : 0;

    // Only a VIF of type "VIF is in ASCII" keeps its text.
    v.Len_VIF_ASCII = 0;
    v.VIF_ASCII.clear();
    if (v.Type_Of_Data == kTypeVifAscii) {
        v.VIF_ASCII = std::string(a.text(var_attr("VIF_ASCII")).value_or(""));
        const size_t count = vif_characters(v.VIF_ASCII).size();
        // The record keeps the length in one byte; a longer text would be cut
        // while its characters still took room in the text area.
        if (count > 255) {
            throw Error(where.text() + ": attribute \"VIF_ASCII\" holds " + std::to_string(count) +
                        " characters; a plain-text VIF holds at most 255");
        }
        v.Len_VIF_ASCII = static_cast<uint8_t>(count);
    }

    v.Length = static_cast<uint8_t>(a.int_or(var_attr("Length"), 0));
    if (v.Dimension != kDimVariableLength) v.Length = 0;

    if (a.is_one(var_attr("Conv_Float"))) v.Options |= kOptConvFloat;
    if (reads_int32_and_post_operation(rules) && a.is_one(var_attr("Force_Int32"))) v.Options |= kOptForceInt32;
    if (a.is_one(var_attr("TP_Mod_Regs"))) v.Options |= kOptTpModRegs;
    v.TP_Mod_Year = static_cast<uint16_t>(a.int_or(var_attr("TP_Mod_Year"), 0));
    v.Position = static_cast<uint16_t>(a.int_or(var_attr("Position"), 1));
    v.Post_Ope = reads_int32_and_post_operation(rules)
                     ? static_cast<uint8_t>(a.int_or(var_attr("Post_Operation"), 0))
                     : 0;
}

// Value bytes and registers, with the two overrides: a time point published
// in separate registers, then a value converted to float or forced to Int32.
void size_variable(TVariabile& v, const TNodo& node, NetworkRules rules) {
    const bool tp_regs = (v.Options & kOptTpModRegs) != 0;
    if (rules == NetworkRules::SerialModbus) {
        v.split_time_point = tp_regs && (v.Type_Of_Data == kTypeTimePoint || node.Var_Type == 1);
    } else {
        v.split_time_point = tp_regs && v.Type_Of_Data == kTypeTimePoint;
    }
    const ValueSize size = value_size(v.Dimension, v.Length);
    v.dif_code = size.dif_code;
    if (v.split_time_point) {
        // Year, month, day, hour, minute (and second, except in the serial 7410).
        const uint16_t n = rules == NetworkRules::Basic7410 ? 5 : 6;
        v.value_bytes = n;
        v.registers = n;
    } else if (v.Options & (kOptConvFloat | kOptForceInt32)) {
        v.value_bytes = 4;
        v.registers = 2;
    } else {
        v.value_bytes = size.value_bytes;
        v.registers = size.registers;
    }
}

// The fields wired and wireless meters share.
void read_published_fields(const NodeElement& a, TNodo& n) {
    n.Node_State = static_cast<uint16_t>(a.int_or(node_attr("Node_State"), 0));
    n.Ident_Num = static_cast<uint16_t>(a.int_or(node_attr("Ident_Num"), 0));
    n.BCDtoINT_IN = static_cast<uint8_t>(a.int_or(node_attr("BCDtoINT_IN"), 0));
    n.Swap_IN = static_cast<uint8_t>(a.int_or(node_attr("Swap_IN"), 0));
    n.Var_Type = static_cast<uint8_t>(a.int_or(node_attr("Var_List_Type"), 0));
}

void read_manufacturer_data(const NodeElement& a, TNodo& n) {
    n.Mamu_Spec_Data = static_cast<uint16_t>(a.int_or(node_attr("Manufacturer_Specific_Data"), 0));
    n.MSD_Length = static_cast<uint8_t>(a.int_or(node_attr("MSD_Length"), 0));
    n.MSD_Offset = static_cast<uint8_t>(a.int_or(node_attr("MSD_Offset"), 0));
}

void read_wired_node(const NodeElement& a, TNodo& n, NetworkRules rules) {
    const int32_t id_type = a.int_or(node_attr("Node_ID_Type"), 0);
    n.ID_Type = static_cast<uint8_t>(id_type);
    std::optional<int64_t> id;
    if (const char* text = a.raw(node_attr("ID"))) id = parse_int64_fast(text);
    if (id) {
        n.ID = static_cast<uint32_t>(*id);
    } else {
        const size_t fallback = n.ID_Type != 0 ? node_attr("ID_Secondary") : node_attr("ID_Primary");
        n.ID = static_cast<uint32_t>(a.int_or(fallback, 1));
    }
    n.SND_NKE = static_cast<uint8_t>(a.int_or(node_attr("Send_SND_NKE"), 0));
    n.Reset_App = static_cast<uint8_t>(a.int_or(node_attr("Reset_App"), 0));
    read_published_fields(a, n);
    // The file keeps the list index (0 = one frame); the gateway wants the count.
    const char* cut = a.raw(node_attr("Cut_After"));
    auto cut_value = cut ? parse_int_fast(cut) : std::nullopt;
    n.Cut_After = cut_value ? static_cast<uint8_t>(*cut_value + 1) : 250;
    if (reads_manufacturer_data(rules)) read_manufacturer_data(a, n);
    if (reads_access_number(rules)) {
        n.Access_Number = static_cast<uint16_t>(a.int_or(node_attr("Access_Number"), 0));
    }
}

void read_wireless_node(const NodeElement& a, TNodo& n) {
    n.wireless = true;
    n.wmbus_man_id = static_cast<uint16_t>(a.int_or(node_attr("wMBus_ManID"), 0));
    n.ID = a.u32_or(node_attr("wMBus_Add"), 0);
    n.wmbus_version = static_cast<uint8_t>(a.int_or(node_attr("wMBus_Ver"), 0));
    n.wmbus_device_type = static_cast<uint8_t>(a.int_or(node_attr("wMBus_DevType"), 0));
    n.wmbus_en_key = static_cast<uint8_t>(a.int_or(node_attr("wMBus_En_Key"), 0));
    if (n.wmbus_en_key == 1) {
        for (size_t k = 0; k < 16; ++k) {
            n.wmbus_key[k] = static_cast<uint8_t>(a.int_or(node_attr("wMBus_Key_1") + k, 0));
        }
    }
    read_published_fields(a, n);
    n.RSSI = static_cast<uint16_t>(a.int_or(node_attr("wMBus_RSSI"), 0));
    read_manufacturer_data(a, n);
    n.Access_Number = static_cast<uint16_t>(a.int_or(node_attr("Access_Number"), 0));
}

}  // namespace

NetworkRead read_network(const pugi::xml_document* doc, const std::filesystem::path& file,
                         const ReadOptions& options) {
    NetworkRead out;
    if (!doc) return out;
    const NetworkRules rules = options.rules;
    // Only the wireless models know wireless meters; elsewhere every node is wired.
    const bool wireless_model = rules == NetworkRules::General && is_wireless_profile(options.profile);

    pugi::xml_node root;
    for (pugi::xml_node n = doc->first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element) {
            root = n;
            break;
        }
    }
    FieldReader node_fields(kNodeIndex);
    FieldReader variable_fields(kVariableIndex);
    int node_position = 0;
    for (pugi::xml_node ne = root.first_child(); ne; ne = ne.next_sibling()) {
        ++node_position;
        TNodo node;
        node.file_position = node_position;
        Where where{file, &node, nullptr};
        const NodeElement attrs(ne, node_fields, where);
        node.description = attrs.text(node_attr("Descrizione")).value_or("");
        if (attrs.int_or(node_attr("Node_Enable"), 1) != 1) continue;

        const bool wireless = wireless_model && attrs.int_or(node_attr("MBus_Type"), 1) != 1;
        if (!wireless && rules == NetworkRules::General && !options.wired_present) continue;
        if (wireless) read_wireless_node(attrs, node);
        else read_wired_node(attrs, node, rules);

        size_t children = 0;
        for (pugi::xml_node ve = ne.first_child(); ve; ve = ve.next_sibling()) ++children;
        node.Vars.reserve(children);
        int var_position = 0;
        for (pugi::xml_node ve = ne.first_child(); ve; ve = ve.next_sibling()) {
            ++var_position;
            TVariabile var;
            Where vwhere{file, &node, &var};
            const VariableElement vattrs(ve, variable_fields, vwhere);
            if (!vattrs.is_one(var_attr("Enable"))) continue;
            var.file_position = var_position;
            var.description = vattrs.text(var_attr("Desc")).value_or("");
            read_variable(vattrs, var, vwhere, rules);
            size_variable(var, node, rules);
            node.Vars.push_back(std::move(var));
        }
        if (node.Vars.empty()) continue;
        if (wireless) {
            if (out.wireless.size() == gateway::kWirelessMeterSlots) {
                throw Error(where.text() + ": the gateway holds at most " +
                            std::to_string(gateway::kWirelessMeterSlots) +
                            " wireless meters; this is wireless meter " +
                            std::to_string(out.wireless.size() + 1));
            }
            out.wireless.push_back(std::move(node));
        } else {
            out.wired.push_back(std::move(node));
        }
    }
    return out;
}

std::vector<uint32_t> vif_characters(std::string_view text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<uint8_t>(text[i]);
        int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (c >= 0x80 && c < 0xC0) extra = 0;
        uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = i + extra < text.size() || extra == 0;
        for (int k = 1; ok && k <= extra; ++k) {
            const auto d = static_cast<uint8_t>(text[i + k]);
            if ((d & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (!ok) {
            cp = c;
            extra = 0;
        }
        out.push_back(cp);
        i += 1 + extra;
    }
    return out;
}

void apply_basic_7410_rules(std::vector<TNodo>& wired) {
    for (TNodo& n : wired) {
        n.Mamu_Spec_Data = 0;
        n.MSD_Length = 0;
        n.MSD_Offset = 0;
        n.Access_Number = 0;
        for (TVariabile& v : n.Vars) {
            v.Options &= static_cast<uint8_t>(~kOptForceInt32);
            v.Post_Ope = 0;
            size_variable(v, n, NetworkRules::Basic7410);
        }
    }
}

uint32_t identifier_field(const TNodo& node) {
    if (node.wireless) return node.ID;
    if (node.ID_Type == 0) return node.ID & 0xFF;
    uint32_t bcd = 0;
    uint32_t id = node.ID;
    for (int digit = 0; digit < 8; ++digit) {
        bcd |= (id % 10) << (4 * digit);
        id /= 10;
    }
    return bcd;
}

}  // namespace gatecraft::compiler
