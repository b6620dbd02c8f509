// The network editor's model of a project's M-Bus network: an ordered list of
// meters (nodes), each owning the ordered list of values (variables) that the
// gateway publishes as Modbus registers. Nodes and variables have no keys:
// position is identity, and the file, the editor's tree and the compiled image
// keep the same order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gatecraft {

struct TVariabile {
    bool Enable = false;
    std::string Description;
    int32_t Type_Of_Data = 0;    // index in data_type_list()
    int32_t Function_Field = 0;  // index in function_field_list()
    int32_t Dimension = 0;       // index in dimension_list()
    int32_t Unita = 0;           // unit number 0..10
    int32_t Modbus_Register = 0;
    int32_t Modbus_Scale = 0;    // 0: no scale register
    uint32_t Storage_Number = 0;
    int32_t Tariff = 0;
    uint8_t VIFE = 0;            // index in vife_list(); 255 is shown like 0
    bool BCDtoINT = false;
    int32_t Length = 0;          // bytes of a "Variable Length" value
    std::string VIF_ASCII;
    bool Conv_Float = false;
    bool Force_Int32 = false;
    bool TP_Mod_Regs = false;    // time point published in separate registers
    int32_t TP_Mod_Year = 0;     // first of those registers (the year)
    uint16_t Position = 0;       // position in the reply for "By Position" nodes
    uint8_t Post_Operation = 0;  // index in post_operation_list()

    bool operator==(const TVariabile&) const = default;
};

inline constexpr int kWirelessKeyBytes = 16;

struct TNodo {
    uint8_t Enable = 0;          // only 1 enables the node
    std::string Description;
    int32_t Node_Pri = 0;
    int32_t Node_Sec = 0;
    uint8_t Send_SNK = 0;
    uint8_t Reset_App = 0;
    std::vector<TVariabile> Var_List;  // owned, in order
    int32_t Node_State = 0;      // register of the node state; 0: none
    int32_t Ident_Num = 0;       // register of the identification number; 0: none
    uint8_t BCDtoINT_IN = 0;
    int32_t Swap_Ident = 0;      // index in swap_list()
    uint8_t Node_ID_Type = 0;    // 0 primary address, 1 secondary address
    uint8_t Var_List_Type = 0;   // index in var_list_type_list()
    uint8_t Cut_After = 0;       // k means k + 1 frames
    int32_t Manufacturer_Spec = 0;  // register of the manufacturer specific data; 0: none
    uint8_t MSD_Length = 0;
    uint8_t MSD_Offset = 0;
    // Wireless profiles only (6, 7, 1007).
    uint8_t MBus_Type = 0;       // 0 "wM-Bus", 1 "M-Bus on wires"
    std::string wMBus_ManID;
    std::string wMBus_Add;
    std::string wMBus_Ver;
    std::string wMBus_DevType;
    uint8_t wMBus_En_Key = 0;
    std::array<std::string, kWirelessKeyBytes> wMBus_Key;
    int32_t RSSI = 0;            // register of the received signal strength; 0: none
    int32_t Access_Number = 0;   // register of the access number; 0: none

    bool operator==(const TNodo&) const = default;
};

// The editor's `Nodi_List`.
using Network = std::vector<TNodo>;

// A node the gateway reads over the radio: only wireless profiles have them,
// so a node loaded in another profile never counts as one whatever its
// MBus_Type field holds.
bool is_wireless_node(const TNodo& node, int profile);

// Only 1 enables a node; other values are kept as they are but disable it.
inline bool is_enabled(const TNodo& node) { return node.Enable == 1; }

}  // namespace gatecraft
