// Saving a scan as the network: the nodes and variables are built on the
// editor's model and written by the network file writer, so a saved scan is
// exactly what the editor and the compiler read.
#include "scan/save_conf.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/int_text.h"
#include "network/network_file.h"

namespace gatecraft::scan {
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

// The identification is read as its digits: BCD digits are the decimal number
// the editor shows. A meter that sends hexadecimal digits keeps their value.
int32_t secondary_of(const std::string& digits) {
    if (auto decimal = parse_int64(digits); decimal && *decimal >= 0 && *decimal <= INT32_MAX) {
        return static_cast<int32_t>(*decimal);
    }
    return int_or("0x" + digits, 0);
}

bool save(const TSaveConfXML& DataIn, Network nodes, int profile) {
    Network network;
    // Loads before anything is written: a file that does not load throws and
    // stays as it was.
    if (DataIn.Append == 1) network = load_network(DataIn.File_Name, profile);
    for (TNodo& n : nodes) network.push_back(std::move(n));
    save_network(network, profile, DataIn.File_Name);
    return true;
}

}  // namespace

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
        n.Node_Sec = secondary_of(s.Secondary_Addresss);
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
                         int profile) {
    if (MBus_Slave_List.empty()) return false;
    return save(DataIn, scan_nodes_wired(DataIn, Check_BCD, MBus_Slave_List), profile);
}

bool Save_XML_Conf_Wireless(const TSaveConfXML& DataIn, bool Check_BCD,
                            const std::vector<TSlave_wMBus>& wMBus_Slave_List, int profile) {
    if (wMBus_Slave_List.empty()) return false;
    return save(DataIn, scan_nodes_wireless(DataIn, Check_BCD, wMBus_Slave_List), profile);
}

}  // namespace gatecraft::scan
