// Reading M_Bus.xml for the compiler: see network_reader.h.
#include "compiler/network_reader.h"

#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/gateway_interface.h"
#include "common/int_text.h"
#include "common/profile.h"
#include "compiler/compiler_tables.h"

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

class Element {
public:
    Element(pugi::xml_node e, const Where& where) : e_(e), where_(where) {}

    // Attributes are looked up in the order the editor writes them, so the
    // search starting after the previous hit usually finds the next one at once.
    std::optional<std::string_view> text(const char* name) const {
        pugi::xml_attribute a = e_.attribute(name, hint_);
        if (!a) return std::nullopt;
        return std::string_view(a.value());
    }
    bool is_one(const char* name) const {
        auto t = text(name);
        return t && *t == "1";
    }
    int32_t int_or(const char* name, int32_t fallback) const {
        auto t = text(name);
        if (!t) return fallback;
        return gatecraft::int_or(*t, fallback);
    }
    // 64-bit reading truncated to the 32 bits the record keeps.
    uint32_t u32_or(const char* name, uint32_t fallback) const {
        auto t = text(name);
        if (!t) return fallback;
        auto v = parse_int64(*t);
        return v ? static_cast<uint32_t>(*v) : fallback;
    }
    // An attribute without a default: a missing or non-numeric one ends the compilation.
    int32_t required(const char* name) const {
        auto t = text(name);
        if (!t) throw Error(where_.text() + ": attribute \"" + name + "\" is missing");
        auto v = parse_int(*t);
        if (!v) {
            throw Error(where_.text() + ": attribute \"" + name + "\" holds \"" + std::string(*t) +
                        "\", which is not a number");
        }
        return *v;
    }

private:
    pugi::xml_node e_;
    const Where& where_;
    mutable pugi::xml_attribute hint_;
};

bool reads_manufacturer_data(NetworkRules r) { return r != NetworkRules::Basic7410; }
bool reads_access_number(NetworkRules r) {
    return r == NetworkRules::Extended7410 || r == NetworkRules::General;
}
bool reads_int32_and_post_operation(NetworkRules r) { return r != NetworkRules::Basic7410; }

void read_variable(const Element& a, TVariabile& v, const Where& where, NetworkRules rules) {
    v.Type_Of_Data = static_cast<uint8_t>(a.required("Type"));
    int32_t ff = a.required("Fun_Field");
    // The file keeps minimum before maximum; the gateway wants the EN 13757-3 codes.
    if (ff == 1) ff = 2;
    else if (ff == 2) ff = 1;
    v.Function_Field = static_cast<uint8_t>(ff);
    v.Dimension = static_cast<uint8_t>(a.required("Dim"));
    v.Unita = static_cast<uint8_t>(a.int_or("Unit", 0));
    v.Modbus_Register = static_cast<uint16_t>(a.required("ModReg"));
    v.Modbus_Scale = static_cast<uint16_t>(a.required("ModScale"));
    v.Storage_Num = a.u32_or("StoNumber", 0);
    v.Tarif = a.u32_or("Tariff", 0);
    v.VIFE = static_cast<uint8_t>(a.int_or("VIFE", 0));
    v.Options = a.is_one("BCDtoINT") ? kOptBcdToInt : 0;

    v.VIF_ASCII = std::string(a.text("VIF_ASCII").value_or(""));
    if (v.Type_Of_Data == kTypeVifAscii) {
        const size_t count = vif_characters(v.VIF_ASCII).size();
        // The record keeps the length in one byte; a longer text would be cut
        // while its characters still took room in the text area.
        if (count > 255) {
            throw Error(where.text() + ": attribute \"VIF_ASCII\" holds " + std::to_string(count) +
                        " characters; a plain-text VIF holds at most 255");
        }
        v.Len_VIF_ASCII = static_cast<uint8_t>(count);
    } else {
        v.Len_VIF_ASCII = 0;
        v.VIF_ASCII.clear();
    }

    v.Length = static_cast<uint8_t>(a.int_or("Length", 0));
    if (v.Dimension != kDimVariableLength) v.Length = 0;

    if (a.is_one("Conv_Float")) v.Options |= kOptConvFloat;
    if (reads_int32_and_post_operation(rules) && a.is_one("Force_Int32")) v.Options |= kOptForceInt32;
    if (a.is_one("TP_Mod_Regs")) v.Options |= kOptTpModRegs;
    v.TP_Mod_Year = static_cast<uint16_t>(a.int_or("TP_Mod_Year", 0));
    v.Position = static_cast<uint16_t>(a.int_or("Position", 1));
    v.Post_Ope = reads_int32_and_post_operation(rules)
                     ? static_cast<uint8_t>(a.int_or("Post_Operation", 0))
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
void read_published_fields(const Element& a, TNodo& n) {
    n.Node_State = static_cast<uint16_t>(a.int_or("Node_State", 0));
    n.Ident_Num = static_cast<uint16_t>(a.int_or("Ident_Num", 0));
    n.BCDtoINT_IN = static_cast<uint8_t>(a.int_or("BCDtoINT_IN", 0));
    n.Swap_IN = static_cast<uint8_t>(a.int_or("Swap_IN", 0));
    n.Var_Type = static_cast<uint8_t>(a.int_or("Var_List_Type", 0));
}

void read_manufacturer_data(const Element& a, TNodo& n) {
    n.Mamu_Spec_Data = static_cast<uint16_t>(a.int_or("Manufacturer_Specific_Data", 0));
    n.MSD_Length = static_cast<uint8_t>(a.int_or("MSD_Length", 0));
    n.MSD_Offset = static_cast<uint8_t>(a.int_or("MSD_Offset", 0));
}

void read_wired_node(const Element& a, TNodo& n, NetworkRules rules) {
    const int32_t id_type = a.int_or("Node_ID_Type", 0);
    n.ID_Type = static_cast<uint8_t>(id_type);
    if (auto id = a.text("ID"); id && parse_int64(*id)) {
        n.ID = static_cast<uint32_t>(*parse_int64(*id));
    } else {
        n.ID = static_cast<uint32_t>(a.int_or(n.ID_Type != 0 ? "ID_Secondary" : "ID_Primary", 1));
    }
    n.SND_NKE = static_cast<uint8_t>(a.int_or("Send_SND_NKE", 0));
    n.Reset_App = static_cast<uint8_t>(a.int_or("Reset_App", 0));
    read_published_fields(a, n);
    // The file keeps the list index (0 = one frame); the gateway wants the count.
    auto cut = a.text("Cut_After");
    auto cut_value = cut ? parse_int(*cut) : std::nullopt;
    n.Cut_After = cut_value ? static_cast<uint8_t>(*cut_value + 1) : 250;
    if (reads_manufacturer_data(rules)) read_manufacturer_data(a, n);
    if (reads_access_number(rules)) n.Access_Number = static_cast<uint16_t>(a.int_or("Access_Number", 0));
}

void read_wireless_node(const Element& a, TNodo& n) {
    n.wireless = true;
    n.wmbus_man_id = static_cast<uint16_t>(a.int_or("wMBus_ManID", 0));
    n.ID = a.u32_or("wMBus_Add", 0);
    n.wmbus_version = static_cast<uint8_t>(a.int_or("wMBus_Ver", 0));
    n.wmbus_device_type = static_cast<uint8_t>(a.int_or("wMBus_DevType", 0));
    n.wmbus_en_key = static_cast<uint8_t>(a.int_or("wMBus_En_Key", 0));
    if (n.wmbus_en_key == 1) {
        for (int k = 0; k < 16; ++k) {
            const std::string name = "wMBus_Key_" + std::to_string(k + 1);
            n.wmbus_key[k] = static_cast<uint8_t>(a.int_or(name.c_str(), 0));
        }
    }
    read_published_fields(a, n);
    n.RSSI = static_cast<uint16_t>(a.int_or("wMBus_RSSI", 0));
    read_manufacturer_data(a, n);
    n.Access_Number = static_cast<uint16_t>(a.int_or("Access_Number", 0));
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
    int node_position = 0;
    for (pugi::xml_node ne = root.first_child(); ne; ne = ne.next_sibling()) {
        ++node_position;
        TNodo node;
        node.file_position = node_position;
        node.description = ne.attribute("Descrizione").value();
        Where where{file, &node, nullptr};
        Element attrs(ne, where);
        if (attrs.int_or("Node_Enable", 1) != 1) continue;

        const bool wireless = wireless_model && attrs.int_or("MBus_Type", 1) != 1;
        if (!wireless && rules == NetworkRules::General && !options.wired_present) continue;
        if (wireless) read_wireless_node(attrs, node);
        else read_wired_node(attrs, node, rules);

        int var_position = 0;
        for (pugi::xml_node ve = ne.first_child(); ve; ve = ve.next_sibling()) {
            ++var_position;
            if (std::string_view(ve.attribute("Enable").value()) != "1") continue;
            TVariabile var;
            var.file_position = var_position;
            var.description = ve.attribute("Desc").value();
            Where vwhere{file, &node, &var};
            read_variable(Element(ve, vwhere), var, vwhere, rules);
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
