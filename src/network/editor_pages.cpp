// The network editor's page logic: pages to model and back, captions, layout
// rules, copy buffers, the paste dialog's proposal and result, import.
#include "network/editor_pages.h"

#include "common/atomic_file.h"
#include "common/error.h"
#include "common/int_text.h"
#include "common/profile.h"
#include "network/network_file.h"
#include "network/network_tables.h"

namespace gatecraft {
namespace {

// A field that must hold a number: anything else abandons the operation with
// the conversion error, naming the field and the text found.
int32_t required_number(const std::string& text, const char* field) {
    // A failed parse throws, so no partly built node or variable is ever returned. For example,
    // "abc" in Position gives: Field "Position": "abc" is not a valid integer value.
    if (auto v = parse_int(text)) return *v;
    throw Error(std::string("Field \"") + field + "\": \"" + text + "\" is not a valid integer value");
}

uint32_t required_unsigned(const std::string& text, const char* field) {
    auto v = parse_int64(text);
    // The text is parsed as 64-bit so the full unsigned 32-bit range can be checked: "-1" and
    // "4294967296" are rejected, while "4294967295" is accepted.
    if (!v || *v < 0 || *v > 0xFFFFFFFFLL) {
        throw Error(std::string("Field \"") + field + "\": \"" + text + "\" is not a valid unsigned 32-bit value");
    }
    return static_cast<uint32_t>(*v);
}

// Only the low 8 bits are kept, e.g. 300 becomes 44 and -1 becomes 255.
uint8_t low_byte(int32_t v) { return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFFu); }
uint8_t flag(bool set) { return set ? 1 : 0; }

}  // namespace

// A new node's ID, state, identification, manufacturer-data and access-number edits all start at
// "1". The rest of the page keeps its defaults.
NodeForm start_node_form() {
    NodeForm f;
    NodePage& p = f.page;
    p.E_New_Node_ID_Pri = p.E_New_Node_ID_Sec = "1";
    p.E_Node_State = p.E_Iden = "1";
    p.E_Manu_Spec_Data = p.E_MSD_Length = p.E_MSD_Offset = "1";
    p.E_Access_Number = "1";
    p.E_wMBus_K[2] = "255";
    return f;
}

NodeForm node_form_of(const TNodo& n) {
    NodeForm f;
    f.page = node_page_of(n);
    f.CB_Node_En = n.Enable == 1;
    f.E_New_Node_Desc = n.Description;
    f.CB_BCDtoINT_IN = n.BCDtoINT_IN == 1;
    f.CB_Swap_IN = n.Swap_Ident;
    f.CB_SND_NKE = n.Send_SNK == 1;
    f.CB_Reset_App = n.Reset_App == 1;
    f.CB_Var_Type = n.Var_List_Type;
    f.CB_Cut_After = n.Cut_After;
    // The model holds one BCD flag, one swap choice and one list type per node. Both the wired
    // controls and the wireless panel show the same stored value, and node_from_form() decides
    // which set is read back.
    f.CB_wMBus_Conv_BCD = f.CB_BCDtoINT_IN;
    f.CB_wMBus_Swap_Ident = f.CB_Swap_IN;
    f.CB_wMBus_VarList = f.CB_Var_Type;
    return f;
}

// Required fields throw on bad text. Fields read with int_or fall back to 0, and combo values are
// cut to one byte.
TNodo node_from_form(const NodeForm& f, int profile) {
    const NodePage& p = f.page;
    TNodo n;
    n.Enable = flag(f.CB_Node_En);
    n.Description = f.E_New_Node_Desc;
    n.Node_Pri = required_number(p.E_New_Node_ID_Pri, "Primary ID Node");
    n.Node_Sec = required_number(p.E_New_Node_ID_Sec, "Secondary ID Node");
    n.Node_ID_Type = p.RB_ID_Secondary ? 1 : 0;
    n.Send_SNK = flag(f.CB_SND_NKE);
    n.Reset_App = flag(f.CB_Reset_App);
    n.Cut_After = low_byte(f.CB_Cut_After);
    n.Manufacturer_Spec = int_or(p.E_Manu_Spec_Data, 0);
    n.MSD_Length = low_byte(int_or(p.E_MSD_Length, 0));
    n.MSD_Offset = low_byte(int_or(p.E_MSD_Offset, 0));

    // Only a wireless-profile node whose M-Bus type is 0 is read from the wireless panel. A type-1
    // node in a wireless profile uses the wired controls and leaves RSSI at TNodo's default.
    const bool wireless = is_wireless_profile(profile) && p.CB_MBus_Type == 0;
    if (wireless) {
        // A wireless node's registers and options live on its own panel.
        n.Node_State = required_number(p.E_wMBus_NodeState, "Node State");
        n.Ident_Num = required_number(p.E_wMBus_Ident, "Identification Number");
        n.RSSI = required_number(p.E_wMBus_RSSI, "RSSI");
        n.BCDtoINT_IN = flag(f.CB_wMBus_Conv_BCD);
        n.Swap_Ident = f.CB_wMBus_Swap_Ident;
        n.Var_List_Type = low_byte(f.CB_wMBus_VarList);
        n.Access_Number = int_or(p.E_wMBus_Access_Number, 0);
    } else {
        n.Node_State = required_number(p.E_Node_State, "Node State");
        n.Ident_Num = required_number(p.E_Iden, "Identification Number");
        n.BCDtoINT_IN = flag(f.CB_BCDtoINT_IN);
        n.Swap_Ident = f.CB_Swap_IN;
        n.Var_List_Type = low_byte(f.CB_Var_Type);
        n.Access_Number = int_or(p.E_Access_Number, 0);
    }
    // In a wireless profile, the wireless identity fields are stored whatever the node's type.
    if (is_wireless_profile(profile)) {
        n.MBus_Type = low_byte(p.CB_MBus_Type);
        n.wMBus_ManID = p.E_wMBus_ManID;
        n.wMBus_Add = p.E_wMBus_Add;
        n.wMBus_Ver = p.E_wMBus_Ver;
        n.wMBus_DevType = p.E_wMBus_DevType;
        n.wMBus_En_Key = flag(p.CB_wMBus_EnKey);
        n.wMBus_Key = p.E_wMBus_K;
    } else {
        n.MBus_Type = 1;  // every node of a wired gateway is a wired node
    }
    return n;
}

// A reset variable is enabled, with storage number, tariff and length "0", and time-point year and
// position "1".
VariableForm reset_variable_form() {
    VariableForm f;
    f.CB_Var_En = true;
    VariablePage& p = f.page;
    p.E_Sto_Num = p.E_Tariff = p.E_Length = "0";
    p.E_TP_Year = "1";
    p.E_Position = "1";
    return f;
}

VariableForm variable_form_of(const TVariabile& v) {
    VariableForm f;
    f.page = variable_page_of(v);
    f.CB_Var_En = v.Enable;
    f.E_New_Var_Desc = v.Description;
    f.E_VIF_ASCII = v.VIF_ASCII;
    f.CB_Var_FF = v.Function_Field;
    f.CB_Var_Unit = v.Unita;
    f.CB_VIFE = vife_list_index(v.VIFE);
    f.CB_BCDtoINT = v.BCDtoINT;
    f.CB_Float = v.Conv_Float;
    f.CB_Force_Int32 = v.Force_Int32;
    f.CB_PostOpe = v.Post_Operation;
    return f;
}

TVariabile variable_from_form(const VariableForm& f) {
    const VariablePage& p = f.page;
    TVariabile v;
    v.Enable = f.CB_Var_En;
    v.Description = f.E_New_Var_Desc;
    v.Type_Of_Data = p.CB_Var_ToD;
    v.Function_Field = f.CB_Var_FF;
    v.Dimension = p.CB_Var_Dim;
    v.Unita = f.CB_Var_Unit;
    v.Modbus_Register = required_number(p.E_Var_MR, "Modbus Register");
    v.Modbus_Scale = required_number(p.E_Scale_MB, "Modbus Re Scale");
    v.Storage_Number = required_unsigned(p.E_Sto_Num, "Storage Number");
    v.Tariff = required_number(p.E_Tariff, "Tariff");
    v.VIFE = low_byte(f.CB_VIFE);
    v.BCDtoINT = f.CB_BCDtoINT;
    // Length and time-point year fall back to 0 when their text is not a number.
    v.Length = int_or(p.E_Length, 0);
    v.VIF_ASCII = f.E_VIF_ASCII;
    v.Conv_Float = f.CB_Float;
    v.Force_Int32 = f.CB_Force_Int32;
    v.TP_Mod_Regs = p.CB_TP_MR;
    v.TP_Mod_Year = int_or(p.E_TP_Year, 0);
    // Position is parsed as a signed 32-bit number and only its low 16 bits are kept, e.g. 65537
    // becomes 1 and -1 becomes 65535.
    v.Position = static_cast<uint16_t>(static_cast<uint32_t>(required_number(p.E_Position, "Position")) & 0xFFFFu);
    v.Post_Operation = low_byte(f.CB_PostOpe);
    return v;
}

std::string node_caption(const TNodo& n, int profile) {
    if (is_wireless_node(n, profile)) return "wM-Bus Node - Address " + n.wMBus_Add + " - " + n.Description;
    // The ID shown is the one the node addresses by. For example, Node_ID_Type 1, Node_Sec 12345
    // and description "Meter" give "ID 12345 - Meter".
    return "ID " + std::to_string(n.Node_ID_Type == 1 ? n.Node_Sec : n.Node_Pri) + " - " + n.Description;
}

std::string variable_caption(const TVariabile& v) { return "VAR - " + v.Description; }

// The five boxes are the registers that follow the year register. A year of "10" gives 11, 12, 13,
// 14 and 15, while a year of zero or below, or unreadable text, gives five "0".
std::array<std::string, 5> time_point_boxes(const std::string& year_text) {
    const int64_t y = int_or(year_text, -1);
    std::array<std::string, 5> boxes;
    for (int i = 0; i < 5; ++i) boxes[i] = y <= 0 ? "0" : std::to_string(y + 1 + i);
    return boxes;
}

namespace {

// Only the gateways with the extended image apply a post operation; the
// serial-only models' image has the field but the editor never offered it.
bool post_operation_offered(int profile, int device_variant) {
    // An unknown profile offers no post operation. The 7410 family offers it only in its Ethernet
    // variant, and the return after the switch covers any value outside the listed families.
    const ModelCapabilities* caps = find_capabilities(profile);
    if (!caps) return false;
    switch (caps->images) {
        case ImageFamily::Model7410: return device_variant_of(device_variant) == DeviceVariant::Ethernet;
        case ImageFamily::SerialBank: return false;
        case ImageFamily::SerialOrGeneral:
        case ImageFamily::General: return true;
    }
    return false;
}

}  // namespace

// A list type of 1 (by position) shows the position field and enables the time-point group in
// place of the by-type fields. The post-operation field depends only on the model and variant.
VariableLayout variable_page_layout(int var_list_type, int profile, int device_variant) {
    VariableLayout l;
    const bool by_position = var_list_type == 1;
    l.by_type_fields = !by_position;
    l.position = by_position;
    l.time_point_group_enabled = by_position;
    l.post_operation = post_operation_offered(profile, device_variant);
    return l;
}

bool time_point_group_enabled(int var_list_type, int data_type) {
    return var_list_type == 1 || data_type == kDataTypeTimePoint;
}

// The network passed in is the network after the deletion. After deleting a variable, the same
// index is kept if a variable moved into it, otherwise the new last variable is chosen, and with
// none left the node itself. For example, deleting variable 2 of 3 selects variable 1. Nodes
// follow the same pattern, and deleting the last node clears the selection.
Selection selection_after_delete(const Network& network, Selection deleted) {
    if (deleted.node < 0) return {};
    if (deleted.variable >= 0) {
        if (deleted.node >= static_cast<int>(network.size())) return {};
        const int count = static_cast<int>(network[deleted.node].Var_List.size());
        if (deleted.variable < count) return deleted;
        if (count > 0) return {deleted.node, count - 1};
        return {deleted.node, -1};
    }
    const int count = static_cast<int>(network.size());
    if (deleted.node < count) return {deleted.node, -1};
    if (count > 0) return {count - 1, -1};
    return {};
}

// For a non-wireless profile, the copy is made a wired node and its wireless identity, key and
// RSSI are reset to a default TNodo's values. As a result, a node copied in a wired project
// carries no wireless data.
TNodo node_copy(const TNodo& node, int profile) {
    TNodo copy = node;
    if (!is_wireless_profile(profile)) {
        const TNodo wired;
        copy.MBus_Type = 1;
        copy.wMBus_ManID = wired.wMBus_ManID;
        copy.wMBus_Add = wired.wMBus_Add;
        copy.wMBus_Ver = wired.wMBus_Ver;
        copy.wMBus_DevType = wired.wMBus_DevType;
        copy.wMBus_En_Key = wired.wMBus_En_Key;
        copy.wMBus_Key = wired.wMBus_Key;
        copy.RSSI = wired.RSSI;
    }
    return copy;
}

namespace {

// Each variable adds three cells and three rows in step: register, scale and time-point year,
// labelled by texts 252 to 254 and by the variable's description. Keeping them the same length
// lets fill_grid() index both together.
void add_block(PasteForm& f, const TVariabile& v) {
    for (auto [text, value] : {std::pair{252, v.Modbus_Register}, std::pair{253, v.Modbus_Scale},
                               std::pair{254, v.TP_Mod_Year}}) {
        f.page.ASG_MR_Var.push_back(std::to_string(value));
        f.rows.push_back({text, v.Description});
    }
}

struct Registers {
    int32_t value, scale, year;
};

// Block k occupies cells 3k to 3k+2. For example, block 1 reads cells 3, 4 and 5 and throws unless
// there are at least 6 cells.
Registers block(const PasteForm& f, size_t k) {
    const auto& cells = f.page.ASG_MR_Var;
    if (3 * k + 2 >= cells.size()) throw Error("Paste: the register grid has no block " + std::to_string(k + 1));
    return {required_number(cells[3 * k], "Modbus Register"), required_number(cells[3 * k + 1], "Modbus Re Scale"),
            required_number(cells[3 * k + 2], "Time Point Register")};
}

// The variable is taken by value, so only the three registers change and every other field of the
// copy is kept.
TVariabile with_registers(TVariabile v, const Registers& r) {
    v.Modbus_Register = r.value;
    v.Modbus_Scale = r.scale;
    v.TP_Mod_Year = r.year;
    return v;
}

}  // namespace

PasteForm paste_form_for_variable(const TVariabile& copy) {
    PasteForm f;
    f.page.Form_Type = kPasteVariable;
    add_block(f, copy);
    return f;
}

PasteForm paste_form_for_node(const TNodo& copy, int profile) {
    PasteForm f;
    f.page.Form_Type = is_wireless_node(copy, profile) ? kPasteWirelessNode : kPasteWiredNode;
    f.page.RB_ID_Secondary = copy.Node_ID_Type == 1;
    f.page.E_New_Node_ID_Pri = std::to_string(copy.Node_Pri);
    f.page.E_New_Node_ID_Sec = std::to_string(copy.Node_Sec);
    f.page.E_wMBus_Add = copy.wMBus_Add;
    f.E_MR_NodeState = std::to_string(copy.Node_State);
    f.E_MR_IdentNum = std::to_string(copy.Ident_Num);
    f.E_wMBus_RSSI = std::to_string(copy.RSSI);
    for (const TVariabile& v : copy.Var_List) add_block(f, v);
    // A node without variables gets one unlabelled, empty row so the grid is not empty.
    // pasted_node() reads no block for such a node, so that row is never parsed.
    if (copy.Var_List.empty()) {
        f.page.ASG_MR_Var.emplace_back();
        f.rows.push_back({});
    }
    return f;
}

// Block 0 must hold three numbers, otherwise the paste throws.
TVariabile pasted_variable(const TVariabile& copy, const PasteForm& f) { return with_registers(copy, block(f, 0)); }

TNodo pasted_node(const TNodo& copy, const PasteForm& f, int profile) {
    TNodo n = copy;
    // Only a wired paste takes new numeric IDs. A wireless paste keeps the copied IDs and takes
    // the new address instead, while the ID type always follows the radio button.
    if (f.page.Form_Type == kPasteWiredNode) {
        n.Node_Pri = required_number(f.page.E_New_Node_ID_Pri, "Primary ID Node");
        n.Node_Sec = required_number(f.page.E_New_Node_ID_Sec, "Secondary ID Node");
    }
    n.Node_ID_Type = f.page.RB_ID_Secondary ? 1 : 0;
    n.Node_State = required_number(f.E_MR_NodeState, "Node State");
    n.Ident_Num = required_number(f.E_MR_IdentNum, "Identification Number");
    if (is_wireless_profile(profile)) {
        n.RSSI = required_number(f.E_wMBus_RSSI, "RSSI");
        if (f.page.Form_Type == kPasteWirelessNode) n.wMBus_Add = f.page.E_wMBus_Add;
    }
    // Blocks are read in Var_List order, the same order add_block() wrote them. A grid with fewer
    // blocks than variables throws.
    for (size_t k = 0; k < n.Var_List.size(); ++k) n.Var_List[k] = with_registers(n.Var_List[k], block(f, k));
    return n;
}

// The caption is built from the typed text, not from the parsed number, so a typed ID of "007" is
// shown as "ID 007 - ...", where node_caption() would show 7.
std::string pasted_node_caption(const PasteForm& f, const std::string& description) {
    if (f.page.Form_Type == kPasteWirelessNode) {
        return "wM-Bus Node - Address " + f.page.E_wMBus_Add + " - " + description;
    }
    return "ID " + (f.page.RB_ID_Secondary ? f.page.E_New_Node_ID_Sec : f.page.E_New_Node_ID_Pri) + " - " +
           description;
}

void import_network_file(const std::filesystem::path& picked, const std::filesystem::path& project_file,
                         int profile) {
    const std::string content = read_file_text(picked);
    // The parse only checks the picked file and its result is discarded. When it throws, the
    // project file is left untouched.
    parse_network(content, picked, profile);  // throws for a file the editor could not load
    write_file_atomically(project_file, content);
}

std::filesystem::path unreadable_network_backup(const std::filesystem::path& file) {
    std::filesystem::path backup = file;
    // ".bak" is appended to the whole file name, so M_Bus.xml becomes M_Bus.xml.bak.
    backup += ".bak";
    return backup;
}

void save_edited_network(const Network& network, int profile, const std::filesystem::path& file,
                         bool file_was_unreadable) {
    // When the file could not be loaded, its bytes are copied to the backup before saving replaces
    // it, so the unreadable content is not lost.
    if (file_was_unreadable && std::filesystem::exists(file)) {
        write_file_atomically(unreadable_network_backup(file), read_file_bytes(file));
    }
    save_network(network, profile, file);
}

}  // namespace gatecraft
