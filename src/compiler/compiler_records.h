// The compiler's own picture of a network: one `NodeRecord` per compiled meter and
// one `VariableRecord` per compiled variable, read straight from M_Bus.xml with the
// compiler's conversion rules (not the editor's), then placed in the device's
// data area. Every image and the register map are written from these records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "network/network_tables.h"

namespace gatecraft::compiler {

// Option bits of `VariableRecord::Options`.
inline constexpr uint8_t kOptConvFloat = 1;
inline constexpr uint8_t kOptForceInt32 = 2;
inline constexpr uint8_t kOptBcdToInt = 4;
inline constexpr uint8_t kOptTpModRegs = 8;

// Data types with a meaning for the compiler: entries of the editor's data-type list.
inline constexpr uint8_t kTypeInVife = 19;  // "Type of  Data in VIFE"
inline constexpr uint8_t kTypeTimePoint = kDataTypeTimePoint;
inline constexpr uint8_t kTypeVifAscii = kDataTypeVifAscii;

// The size list entry of a "Variable Length" value.
inline constexpr uint8_t kDimVariableLength = kDimensionVariableLength;

struct VariableRecord {
    uint8_t Type_Of_Data = 0;
    uint8_t Function_Field = 0;  // EN 13757-3 order: 0 inst., 1 max., 2 min., 3 error
    uint8_t Dimension = 0;
    uint8_t Unita = 0;
    uint16_t Modbus_Register = 0;
    uint16_t Modbus_Scale = 0;
    uint32_t Storage_Num = 0;
    uint32_t Tarif = 0;
    uint8_t VIFE = 0;
    uint8_t Length = 0;
    uint8_t Len_VIF_ASCII = 0;
    uint32_t Address_VIF_ASCII = 0;
    std::string VIF_ASCII;  // UTF-8 as read; kept only for type 21
    uint8_t Options = 0;
    uint16_t TP_Mod_Year = 0;
    uint16_t Position = 0;
    uint8_t Post_Ope = 0;

    // Placement in the device (computed).
    bool split_time_point = false;
    uint8_t dif_code = 0;
    uint16_t value_bytes = 0;
    uint16_t registers = 0;
    uint16_t data_offset = 0;
    uint16_t status_offset = 0;

    // For messages and the register map only.
    std::string description;
    int file_position = 0;  // 1-based among the node's variable elements

    // The first register the image publishes the value at.
    uint16_t first_register() const { return split_time_point ? TP_Mod_Year : Modbus_Register; }
    // The scale register the image publishes, 0 when none.
    uint16_t published_scale() const { return (Options & kOptConvFloat) ? 0 : Modbus_Scale; }
};

struct NodeRecord {
    uint32_t ID = 0;
    uint8_t SND_NKE = 0;
    uint8_t Reset_App = 0;
    uint32_t Add = 0;
    uint16_t Node_State = 0;
    uint16_t Ident_Num = 0;
    uint16_t RSSI = 0;
    uint8_t BCDtoINT_IN = 0;
    uint8_t Swap_IN = 0;
    uint8_t ID_Type = 0;
    uint8_t Var_Type = 0;
    uint8_t Cut_After = 0;
    uint16_t Mamu_Spec_Data = 0;
    uint8_t MSD_Length = 0;
    uint8_t MSD_Offset = 0;
    uint16_t Address_Arr_Calcolato = 0;
    uint16_t Access_Number = 0;
    std::vector<VariableRecord> Vars;

    bool wireless = false;
    // Wireless meter table entry (wireless meters only).
    uint16_t wmbus_man_id = 0;
    uint8_t wmbus_version = 0;
    uint8_t wmbus_device_type = 0;
    uint8_t wmbus_en_key = 0;
    uint8_t wmbus_key[16] = {};

    std::string description;
    int file_position = 0;  // 1-based among the root's node elements
};

// The 4 identifier bytes of a node as node records and register map entries
// carry them: a primary address as 0, 0, 0, address; a secondary address as 8
// packed BCD digits, most significant pair first; a wireless address as the
// 32-bit number, most significant byte first.
uint32_t identifier_field(const NodeRecord& node);

}  // namespace gatecraft::compiler
