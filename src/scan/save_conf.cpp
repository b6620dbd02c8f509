// Saving a scan as the network: the nodes and variables are built on the
// editor's model, so their values are converted as the editor writes them,
// but each element carries the scan's own attributes in the scan's order. An
// append splices the new elements into the file's text before the root's end
// tag, so every node already there stays exactly as it was, attributes the
// editor does not know included.
#include "scan/save_conf.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <sstream>
#include <string_view>

#include <pugixml.hpp>

#include "common/atomic_file.h"
#include "common/error.h"
#include "common/int_text.h"
#include "common/utf8_path.h"
#include "common/xml_util.h"
#include "network/network_schema.h"

namespace gatecraft::scan {

namespace fs = std::filesystem;

namespace {

// Data field code -> the file's `Dim` and the registers the value occupies.
// Variable length (13) counts its registers from its length.
struct DataFieldRow {
    int dim;
    int registers;
};
constexpr std::array<DataFieldRow, 16> kDataFields{{
    {255, 0},  // 0 no data
    {0, 1},    // 1 8-bit integer
    {1, 1},    // 2 16-bit integer
    {4, 2},    // 3 24-bit integer
    {2, 2},    // 4 32-bit integer
    {6, 2},    // 5 32-bit real
    {5, 3},    // 6 48-bit integer
    {3, 4},    // 7 64-bit integer
    {255, 0},  // 8 selection for readout
    {0, 1},    // 9 2-digit BCD
    {1, 1},    // 10 4-digit BCD
    {4, 2},    // 11 6-digit BCD
    {2, 2},    // 12 8-digit BCD
    {7, 0},    // 13 variable length
    {5, 3},    // 14 12-digit BCD
    {255, 0},  // 15 special functions
}};
constexpr int kVariableLength = 13;

// The decoder's function field (1 maximum, 2 minimum) against the file's list
// (1 minimum, 2 maximum).
int file_function_field(int function_field) {
    switch (function_field) {
        case 1: return 2;
        case 2: return 1;
        default: return function_field;
    }
}

constexpr int kPlainTextUnitType = 21;

// Hands out registers as the save walks the nodes and variables.
class RegisterCounter {
public:
    RegisterCounter(const TSaveConfXML& options) : options_(options), next_(options.Mod_Start) {}

    bool per_node() const { return options_.StartModnode == 1; }

    // Node start-register mode: the node's own start, then its node-state and
    // identification registers when asked for.
    void start_node(size_t index, TNodo& node, int state_step, int ident_step) {
        if (!per_node()) return;
        next_ = index < options_.SMN_Array.size() ? options_.SMN_Array[index] : 1;
        node.Node_State = options_.En_NodeState ? take(state_step) : 0;
        node.Ident_Num = options_.En_IdeNum ? take(ident_step) : 0;
    }

    // A disabled variable gets no registers in node start-register mode; it is
    // still written, at the current counter.
    void place(const TVariable_MBus& record, bool enabled, TVariabile& v) {
        v.Modbus_Register = next_;
        v.Dimension = dim_of(record.dimension);
        if (per_node() && !enabled) return;
        if (record.dimension == kVariableLength) v.Length = record.nbyte;
        take(registers_of(record.dimension, record.nbyte));
    }

private:
    int take(int count) {
        const int at = next_;
        next_ += count;
        return at;
    }

    const TSaveConfXML& options_;
    int next_;
};

TVariabile variable_of(const TVariable_MBus& r, int position, bool Check_BCD) {
    TVariabile v;
    v.Enable = r.Enable;
    v.Position = static_cast<uint16_t>(position);
    v.Description = r.Desc_Type_Data + " (U" + std::to_string(r.device) + "S" + std::to_string(r.storage_number) +
                    "T" + std::to_string(r.tarif) + ")";
    v.Type_Of_Data = r.type_data;
    v.VIF_ASCII = r.type_data == kPlainTextUnitType ? r.VIF_ASCII : std::string();
    v.Function_Field = file_function_field(r.function_fild);
    v.Length = 0;
    v.Unita = r.device;
    v.Storage_Number = static_cast<uint32_t>(r.storage_number);
    v.Tariff = r.tarif;
    v.VIFE = static_cast<uint8_t>(r.Type_Data_Vife);
    v.Modbus_Scale = 0;
    v.BCDtoINT = r.Is_BCD && Check_BCD;
    return v;
}

// ---- The scan's attributes, in the scan's order ------------------------------------
// The texts come from the schema's conversions, so every value reads back
// in the editor as written; the set and the order are the scan's own.

constexpr std::string_view kSecondaryAttribute = "ID_Secondary";
constexpr std::string_view kTypeAttribute = "MBus_Type";
constexpr std::string_view kKeysAttributes = "wMBus_Key_*";  // the 16 key bytes in order
constexpr std::string_view kSwapAttribute = "SWAP";          // kept for the gateway's own tools; always "0"

constexpr std::array<std::string_view, 11> kWiredNodeAttributes{
    "Node_Enable", "ID_Primary", kSecondaryAttribute, "Node_ID_Type", "Descrizione", "Send_SND_NKE",
    "Reset_App",   "Cut_After",  kTypeAttribute,      "Node_State",   "Ident_Num"};
constexpr std::array<std::string_view, 17> kWirelessNodeAttributes{
    "Node_Enable", "ID_Primary",  "ID_Secondary", "Node_ID_Type", "Descrizione",   "Send_SND_NKE",
    "Reset_App",   "Cut_After",   "Node_State",   "Ident_Num",    kTypeAttribute,  "wMBus_ManID",
    "wMBus_Add",   "wMBus_Ver",   "wMBus_DevType", "wMBus_En_Key", kKeysAttributes};
constexpr std::array<std::string_view, 16> kVariableAttributes{
    "Enable", "Position", "Desc",   "Type",      "VIF_ASCII", "Fun_Field", "Length",   "ModReg",
    "Dim",    "Unit",     "StoNumber", "Tariff", "VIFE",      "ModScale",  "BCDtoINT", kSwapAttribute};

// The scan device codes of the radio models, whose wired nodes say so.
bool marks_wired_nodes(int xml_code_dev) { return xml_code_dev == 13 || xml_code_dev == 14; }

template <class Rows>
const AttributeRow& schema_row(Rows rows, std::string_view name) {
    for (const AttributeRow& row : rows) {
        if (row.name == name) return row;
    }
    throw Error("the network file has no attribute \"" + std::string(name) + "\"");
}

void set(pugi::xml_node e, std::string_view name, const std::string& text) {
    e.append_attribute(std::string(name).c_str()).set_value(text.c_str());
}

void append_variables(pugi::xml_node node, const TNodo& n) {
    for (const TVariabile& v : n.Var_List) {
        pugi::xml_node e = node.append_child(std::string(kVariableElementName).c_str());
        for (std::string_view name : kVariableAttributes) {
            set(e, name, name == kSwapAttribute ? "0" : variable_attribute_text(v, schema_row(variable_attributes(), name)));
        }
    }
}

// A node as the scan writes it. `secondary`: the identification's text as
// read (wired nodes), else the model's value.
void append_scan_node(pugi::xml_node root, const TNodo& n, const std::string* secondary, bool wireless,
                      int xml_code_dev) {
    pugi::xml_node e = root.append_child(std::string(kNodeElementName).c_str());
    const auto names = wireless ? std::span<const std::string_view>(kWirelessNodeAttributes)
                                : std::span<const std::string_view>(kWiredNodeAttributes);
    for (std::string_view name : names) {
        if (name == kKeysAttributes) {
            for (int k = 0; k < kWirelessKeyBytes; ++k) set(e, "wMBus_Key_" + std::to_string(k + 1), n.wMBus_Key[k]);
        } else if (name == kSecondaryAttribute && secondary) {
            set(e, name, *secondary);
        } else if (name != kTypeAttribute || wireless || marks_wired_nodes(xml_code_dev)) {
            set(e, name, node_attribute_text(n, schema_row(node_attributes(), name)));
        }
    }
    append_variables(e, n);
}

// ---- Writing the file -------------------------------------------------------------------

std::string elements_text(const pugi::xml_document& holder) {
    std::ostringstream out;
    for (pugi::xml_node n = holder.first_child().first_child(); n; n = n.next_sibling()) {
        n.print(out, "", pugi::format_raw, pugi::encoding_utf8);
    }
    return out.str();
}

// Where the root element of `text` ends: the position just after its last
// '>'. What may follow the root is whitespace, comments and processing
// instructions, which the parser kept as the root's next siblings.
size_t root_end(const std::string& text, pugi::xml_node root) {
    size_t end = text.size();
    if (pugi::xml_node next = root.next_sibling()) {
        const ptrdiff_t at = next.offset_debug();
        const size_t opening = next.type() == pugi::node_comment ? 4 : 2;  // "<!--" or "<?"
        if (at >= static_cast<ptrdiff_t>(opening)) end = static_cast<size_t>(at) - opening;
    }
    while (end > 0 && std::string_view(" \t\r\n").find(text[end - 1]) != std::string_view::npos) --end;
    return end;
}

// The file's text with `elements` added as the last children of its root;
// every byte of the file stays where it was around them.
std::string spliced(const std::string& text, const std::string& elements, const fs::path& file) {
    parse_xml(text, file);  // a file that does not load is refused in the project's words
    // Positions in the parsed document are those of the file only when the
    // parser did not convert it; the system writes its files in UTF-8.
    pugi::xml_document doc;
    const auto parsed = doc.load_buffer(text.data(), text.size(),
                                        pugi::parse_default | pugi::parse_comments | pugi::parse_pi);
    if (!parsed || parsed.encoding != pugi::encoding_utf8) {
        throw Error("\"" + utf8_from_path(file) + "\" is not in UTF-8: the scan cannot add to it");
    }
    const pugi::xml_node root = network_root(doc);
    if (!root) throw Error("\"" + utf8_from_path(file) + "\" has no root element");
    const size_t end = root_end(text, root);
    if (end >= 2 && text.compare(end - 2, 2, "/>") == 0) {
        // An empty root written as one tag: it opens and closes around the new nodes.
        return text.substr(0, end - 2) + ">" + elements + "</" + root.name() + ">" + text.substr(end);
    }
    const size_t closing = text.rfind("</", end);
    if (closing == std::string::npos) throw Error("\"" + utf8_from_path(file) + "\": the root element has no end");
    return text.substr(0, closing) + elements + text.substr(closing);
}

// Writes the nodes as a new file, or appends them to the existing one; a
// file that does not load throws and stays as it was.
bool save(const TSaveConfXML& DataIn, const Network& nodes, const std::vector<std::string>* secondaries,
          bool wireless) {
    check_save_target(DataIn.File_Name);
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(std::string(kNetworkRootName).c_str());
    for (size_t i = 0; i < nodes.size(); ++i) {
        append_scan_node(root, nodes[i], secondaries ? &(*secondaries)[i] : nullptr, wireless, DataIn.XML_Code_Dev);
    }
    std::optional<std::string> existing;
    if (DataIn.Append == 1) existing = read_file_text_if_present(DataIn.File_Name);
    write_file_atomically(DataIn.File_Name,
                          existing ? spliced(*existing, elements_text(doc), DataIn.File_Name) : xml_to_string(doc));
    return true;
}
}  // namespace

namespace {

template <class Meter>
int unscaled_of(const std::vector<Meter>& meters) {
    int count = 0;
    for (const Meter& m : meters) {
        if (!m.Enable) continue;
        for (const TVariable_MBus& v : m.List_Var) {
            count += v.Enable && v.Real_Wireless_Var && !v.value_is_text && v.exponent != 0 ? 1 : 0;
        }
    }
    return count;
}

}  // namespace

void check_save_target(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) return;
    if (fs::is_regular_file(fs::status(file, ec))) return;
    throw Error("\"" + utf8_from_path(file) + "\" is not a regular file (a folder, a FIFO, a device or a broken link): "
                "nothing was written");
}

int unscaled_variables(const std::vector<TSlave_MBus>& slaves) { return unscaled_of(slaves); }
int unscaled_variables(const std::vector<TSlave_wMBus>& meters) { return unscaled_of(meters); }

uint8_t cut_after_index(int frames) { return static_cast<uint8_t>(std::clamp(frames - 1, 0, 249)); }

int registers_of(int data_field, int nbyte) {
    if (data_field < 0 || data_field > 15) return 0;
    if (data_field != kVariableLength) return kDataFields[data_field].registers;
    // (nbyte + 1) / 2, a half going to the even neighbour.
    const int whole = (nbyte + 1) / 2;
    const bool half = (nbyte + 1) % 2 != 0;
    return half && whole % 2 != 0 ? whole + 1 : whole;
}

int dim_of(int data_field) { return data_field < 0 || data_field > 15 ? 255 : kDataFields[data_field].dim; }

Network scan_nodes_wired(const TSaveConfXML& DataIn, bool Check_BCD, const std::vector<TSlave_MBus>& slaves) {
    Network nodes;
    RegisterCounter counter(DataIn);
    for (size_t i = 0; i < slaves.size(); ++i) {
        const TSlave_MBus& s = slaves[i];
        TNodo n;
        n.Enable = s.Enable ? 1 : 0;
        n.Node_Pri = s.Primary_Addresss;
        n.Node_Sec = int_or(s.Secondary_Addresss, 1);  // as the editor reads the text back
        n.Node_ID_Type = static_cast<uint8_t>(DataIn.Node_ID_Type);
        n.Description = s.descManufacture;
        n.Send_SNK = DataIn.SND_NKE == 1 ? 1 : 0;
        n.Reset_App = DataIn.Reset_App == 1 ? 1 : 0;
        n.Cut_After = cut_after_index(DataIn.Cut_After);
        // A wired node even in the wireless models, whose default is a radio node.
        n.MBus_Type = 1;
        counter.start_node(i, n, 1, 2);
        for (size_t k = 0; k < s.List_Var.size(); ++k) {
            const TVariable_MBus& r = s.List_Var[k];
            TVariabile v = variable_of(r, static_cast<int>(k + 1), Check_BCD);
            counter.place(r, r.Enable, v);
            n.Var_List.push_back(std::move(v));
        }
        nodes.push_back(std::move(n));
    }
    return nodes;
}

Network scan_nodes_wireless(const TSaveConfXML& DataIn, bool Check_BCD, const std::vector<TSlave_wMBus>& meters) {
    Network nodes;
    RegisterCounter counter(DataIn);
    for (size_t i = 0; i < meters.size(); ++i) {
        const TSlave_wMBus& m = meters[i];
        TNodo n;
        n.Enable = m.Enable ? 1 : 0;
        n.Node_Pri = 1;
        n.Node_Sec = 1;
        n.Node_ID_Type = 0;
        n.Description = m.ALA_Manu_str;
        n.Send_SNK = 0;
        n.Reset_App = 0;
        n.Cut_After = cut_after_index(3);
        n.MBus_Type = 0;
        counter.start_node(i, n, 2, 1);
        n.wMBus_ManID = std::to_string(m.ALA_Manufacturer);
        // The identification's BCD digits as one unsigned 32-bit number.
        n.wMBus_Add = std::to_string(static_cast<uint32_t>(m.ALA_Address));
        n.wMBus_Ver = std::to_string(m.ALA_Version);
        n.wMBus_DevType = std::to_string(m.ALA_DeviceType);
        n.wMBus_En_Key = m.Enable_Key ? 1 : 0;
        for (int k = 0; k < kWirelessKeyBytes; ++k) n.wMBus_Key[k] = std::to_string(m.Enable_Key ? m.Key[k] : 0);
        // Idle fillers are not written but keep their place in the telegram.
        for (size_t k = 0; k < m.List_Var.size(); ++k) {
            const TVariable_MBus& r = m.List_Var[k];
            if (!r.Real_Wireless_Var) continue;
            TVariabile v = variable_of(r, static_cast<int>(k + 1), Check_BCD);
            counter.place(r, r.Enable, v);
            n.Var_List.push_back(std::move(v));
        }
        nodes.push_back(std::move(n));
    }
    return nodes;
}

bool Save_XML_Conf_Wired(const TSaveConfXML& DataIn, bool Check_BCD, const std::vector<TSlave_MBus>& MBus_Slave_List,
                         int /*profile*/) {
    if (MBus_Slave_List.empty()) return false;
    std::vector<std::string> secondaries;
    for (const TSlave_MBus& s : MBus_Slave_List) secondaries.push_back(s.Secondary_Addresss);
    return save(DataIn, scan_nodes_wired(DataIn, Check_BCD, MBus_Slave_List), &secondaries, false);
}

bool Save_XML_Conf_Wireless(const TSaveConfXML& DataIn, bool Check_BCD,
                            const std::vector<TSlave_wMBus>& wMBus_Slave_List, int /*profile*/) {
    if (wMBus_Slave_List.empty()) return false;
    return save(DataIn, scan_nodes_wireless(DataIn, Check_BCD, wMBus_Slave_List), nullptr, true);
}

}  // namespace gatecraft::scan
