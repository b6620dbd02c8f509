// Loading and saving M_Bus.xml. Every datum is an attribute; node flags are
// integers and variable flags the texts "1"/"0". Attributes are read in a fixed
// order and written in the order of the editor, so files stay comparable.
#include "network/network_file.h"

#include <optional>
#include <string_view>

#include <pugixml.hpp>

#include "common/atomic_file.h"
#include "common/error.h"
#include "common/int_text.h"
#include "common/profile.h"
#include "common/xml_util.h"

namespace gatecraft {
namespace {

constexpr const char* kRootName = "M-Bus_Network";
constexpr const char* kNodeName = "Nodo";
constexpr const char* kVariableName = "Variabile";

// Reads the attributes of one element with the file's conversions; knows where
// it is so that a failure names the file, the node and the variable.
class AttributeReader {
public:
    AttributeReader(pugi::xml_node element, std::string where) : e_(element), where_(std::move(where)) {}

    std::optional<std::string> text(const char* name) const {
        pugi::xml_attribute a = e_.attribute(name);
        if (!a) return std::nullopt;
        return std::string(a.value());
    }
    std::optional<int32_t> integer(const char* name) const {
        pugi::xml_attribute a = e_.attribute(name);
        if (!a) return std::nullopt;
        return parse_int(a.value());
    }
    int32_t int_or(const char* name, int32_t fallback) const { return integer(name).value_or(fallback); }
    uint8_t byte_or(const char* name, int32_t fallback) const {
        return static_cast<uint8_t>(static_cast<uint32_t>(int_or(name, fallback)) & 0xFFu);
    }
    bool flag(const char* name) const { return text(name).value_or("") == "1"; }
    std::string text_or_empty(const char* name) const { return text(name).value_or(""); }

    std::string required_text(const char* name) const {
        auto v = text(name);
        if (!v) fail(name, "is missing");
        return *v;
    }
    int32_t required_int(const char* name) const {
        pugi::xml_attribute a = e_.attribute(name);
        if (!a) fail(name, "is missing");
        auto v = parse_int(a.value());
        if (!v) fail(name, std::string("is not an integer: \"") + a.value() + "\"");
        return *v;
    }

    void set_where(std::string where) { where_ = std::move(where); }

private:
    [[noreturn]] void fail(const char* name, const std::string& what) const {
        throw Error(where_ + ": attribute \"" + name + "\" " + what);
    }

    pugi::xml_node e_;
    std::string where_;
};

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

TNodo read_node(pugi::xml_node element, const std::string& where_file, int position, int profile) {
    const std::string where_node = where_file + ": node " + std::to_string(position);
    AttributeReader r(element, where_node);
    TNodo n;
    n.Enable = r.byte_or("Node_Enable", 1);
    n.Description = r.required_text("Descrizione");
    const std::string node_named = where_node + " " + in_quotes(n.Description);
    n.Node_ID_Type = r.byte_or("Node_ID_Type", 0);
    // Files brought in from elsewhere may carry one `ID` for the chosen address
    // kind; it wins over the two separate addresses.
    if (auto id = r.integer("ID")) {
        n.Node_Pri = n.Node_ID_Type == 0 ? *id : 1;
        n.Node_Sec = n.Node_ID_Type == 0 ? 1 : *id;
    } else {
        n.Node_Pri = r.int_or("ID_Primary", 1);
        n.Node_Sec = r.int_or("ID_Secondary", 1);
    }
    n.Send_SNK = r.byte_or("Send_SND_NKE", 0);
    n.Reset_App = r.byte_or("Reset_App", 0);
    n.Node_State = r.int_or("Node_State", 0);
    n.Ident_Num = r.int_or("Ident_Num", 0);
    n.BCDtoINT_IN = r.byte_or("BCDtoINT_IN", 0);
    n.Swap_Ident = r.int_or("Swap_IN", 0);
    n.Var_List_Type = r.byte_or("Var_List_Type", 0);
    n.Cut_After = r.byte_or("Cut_After", 0);
    n.Manufacturer_Spec = r.int_or("Manufacturer_Specific_Data", 0);
    n.MSD_Length = r.byte_or("MSD_Length", 0);
    n.MSD_Offset = r.byte_or("MSD_Offset", 0);
    n.Access_Number = r.int_or("Access_Number", 0);
    if (is_wireless_profile(profile)) {
        n.MBus_Type = r.byte_or("MBus_Type", 1);
        n.wMBus_ManID = r.text_or_empty("wMBus_ManID");
        n.wMBus_Add = r.text_or_empty("wMBus_Add");
        n.wMBus_Ver = r.text_or_empty("wMBus_Ver");
        n.wMBus_DevType = r.text_or_empty("wMBus_DevType");
        n.wMBus_En_Key = r.byte_or("wMBus_En_Key", 0);
        for (int k = 0; k < kWirelessKeyBytes; ++k) {
            n.wMBus_Key[k] = r.text_or_empty(("wMBus_Key_" + std::to_string(k + 1)).c_str());
        }
        n.RSSI = r.int_or("wMBus_RSSI", 0);
    }

    int var_position = 0;
    for (pugi::xml_node ve : element.children()) {
        // Only elements count; a stray comment must not turn into a variable.
        if (ve.type() != pugi::node_element) continue;
        ++var_position;
        const std::string where_var = node_named + ", variable " + std::to_string(var_position);
        AttributeReader vr(ve, where_var);
        TVariabile v;
        v.Enable = vr.flag("Enable");
        v.Description = vr.required_text("Desc");
        vr.set_where(where_var + " " + in_quotes(v.Description));
        v.Type_Of_Data = vr.required_int("Type");
        v.Function_Field = vr.required_int("Fun_Field");
        v.Dimension = vr.required_int("Dim");
        v.Unita = vr.int_or("Unit", 0);
        v.Modbus_Register = vr.required_int("ModReg");
        v.Modbus_Scale = vr.int_or("ModScale", 0);
        if (auto s = vr.text("StoNumber")) {
            auto wide = parse_int64(*s);
            if (wide && *wide >= 0 && *wide <= 0xFFFFFFFFLL) v.Storage_Number = static_cast<uint32_t>(*wide);
        }
        v.Tariff = vr.int_or("Tariff", 0);
        v.VIFE = vr.byte_or("VIFE", 0);
        v.BCDtoINT = vr.flag("BCDtoINT");
        v.VIF_ASCII = vr.text_or_empty("VIF_ASCII");
        v.Length = vr.int_or("Length", 0);
        v.Conv_Float = vr.flag("Conv_Float");
        v.Force_Int32 = vr.flag("Force_Int32");
        v.TP_Mod_Regs = vr.flag("TP_Mod_Regs");
        v.TP_Mod_Year = vr.int_or("TP_Mod_Year", 0);
        v.Position = static_cast<uint16_t>(static_cast<uint32_t>(vr.int_or("Position", 1)) & 0xFFFFu);
        v.Post_Operation = vr.byte_or("Post_Operation", 0);
        n.Var_List.push_back(std::move(v));
    }
    return n;
}

void set_int(pugi::xml_node& e, const char* name, int64_t value) {
    e.append_attribute(name).set_value(std::to_string(value).c_str());
}
void set_text(pugi::xml_node& e, const char* name, const std::string& value) {
    e.append_attribute(name).set_value(value.c_str());
}
void set_flag(pugi::xml_node& e, const char* name, bool value) {
    e.append_attribute(name).set_value(value ? "1" : "0");
}

void write_node(pugi::xml_node& root, const TNodo& n, int profile) {
    pugi::xml_node e = root.append_child(kNodeName);
    set_int(e, "Node_Enable", n.Enable);
    set_int(e, "ID_Primary", n.Node_Pri);
    set_int(e, "ID_Secondary", n.Node_Sec);
    set_text(e, "Descrizione", n.Description);
    set_int(e, "Send_SND_NKE", n.Send_SNK);
    set_int(e, "Reset_App", n.Reset_App);
    set_int(e, "Node_State", n.Node_State);
    set_int(e, "Ident_Num", n.Ident_Num);
    set_int(e, "BCDtoINT_IN", n.BCDtoINT_IN);
    set_int(e, "Swap_IN", n.Swap_Ident);
    set_int(e, "Node_ID_Type", n.Node_ID_Type);
    set_int(e, "Var_List_Type", n.Var_List_Type);
    set_int(e, "Cut_After", n.Cut_After);
    set_int(e, "Manufacturer_Specific_Data", n.Manufacturer_Spec);
    set_int(e, "MSD_Length", n.MSD_Length);
    set_int(e, "MSD_Offset", n.MSD_Offset);
    set_int(e, "Access_Number", n.Access_Number);
    if (is_wireless_profile(profile)) {
        set_int(e, "MBus_Type", n.MBus_Type);
        set_text(e, "wMBus_ManID", n.wMBus_ManID);
        set_text(e, "wMBus_Add", n.wMBus_Add);
        set_text(e, "wMBus_Ver", n.wMBus_Ver);
        set_text(e, "wMBus_DevType", n.wMBus_DevType);
        set_int(e, "wMBus_En_Key", n.wMBus_En_Key);
        for (int k = 0; k < kWirelessKeyBytes; ++k) {
            set_text(e, ("wMBus_Key_" + std::to_string(k + 1)).c_str(), n.wMBus_Key[k]);
        }
        set_int(e, "wMBus_RSSI", n.RSSI);
    }
    for (const TVariabile& v : n.Var_List) {
        pugi::xml_node ve = e.append_child(kVariableName);
        set_flag(ve, "Enable", v.Enable);
        set_text(ve, "Desc", v.Description);
        set_int(ve, "Type", v.Type_Of_Data);
        set_int(ve, "Fun_Field", v.Function_Field);
        set_int(ve, "Dim", v.Dimension);
        set_int(ve, "Unit", v.Unita);
        set_int(ve, "ModReg", v.Modbus_Register);
        set_int(ve, "ModScale", v.Modbus_Scale);
        set_int(ve, "StoNumber", v.Storage_Number);
        set_int(ve, "Tariff", v.Tariff);
        set_int(ve, "VIFE", v.VIFE);
        set_flag(ve, "BCDtoINT", v.BCDtoINT);
        set_text(ve, "VIF_ASCII", v.VIF_ASCII);
        set_int(ve, "Length", v.Length);
        set_flag(ve, "Conv_Float", v.Conv_Float);
        set_flag(ve, "Force_Int32", v.Force_Int32);
        set_flag(ve, "TP_Mod_Regs", v.TP_Mod_Regs);
        set_int(ve, "TP_Mod_Year", v.TP_Mod_Year);
        set_int(ve, "Position", v.Position);
        set_int(ve, "Post_Operation", v.Post_Operation);
    }
}

pugi::xml_document network_document(const Network& network, int profile) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(kRootName);
    for (const TNodo& n : network) write_node(root, n, profile);
    append_version_comment(doc, profile_info(profile).software_version);
    return doc;
}

}  // namespace

bool is_wireless_node(const TNodo& node, int profile) {
    return is_wireless_profile(profile) && node.MBus_Type == 0;
}

namespace {

// Appends node by node, so that after a failure `network` holds the nodes
// read before it.
void parse_network_into(std::string_view xml, const std::filesystem::path& file, int profile, Network& network) {
    const std::string where_file = "File \"" + file.string() + "\"";
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default);
    if (!result) {
        throw Error(where_file + " is not valid XML: " + result.description() + " at offset " +
                    std::to_string(result.offset));
    }
    pugi::xml_node root = first_node(doc);
    int position = 0;
    // Element names are not checked: every element under the root is a node.
    for (pugi::xml_node e : root.children()) {
        if (e.type() != pugi::node_element) continue;
        network.push_back(read_node(e, where_file, ++position, profile));
    }
}

}  // namespace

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
