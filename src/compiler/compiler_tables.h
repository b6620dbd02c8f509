// Lookup tables of the compiler: sizes of the value kinds, the baud rate and
// parity codes the gateway expects, and the texts the register map prints.
#pragma once

#include <cstdint>
#include <string_view>

namespace gatecraft::compiler {

struct ValueSize {
    uint8_t dif_code;     // data field code of the DIF (EN 13757-3)
    uint16_t value_bytes;  // bytes in the device's data area
    uint16_t registers;    // Modbus registers serving it
};

// The size of a value of size-list entry `dimension`; "Variable Length" takes
// `length` bytes. Entries outside the list count as 16-bit.
ValueSize value_size(uint8_t dimension, uint8_t length);

// M-Bus baud rate of a `Meter_Baud` index: 300 .. 38400, 2400 for any other.
uint32_t mbus_baud_rate(int32_t index);
// Modbus serial baud rate of a `Mod_Baud` index: 1200 .. 57600, 115200 for any other.
uint32_t modbus_baud_rate(int32_t index);
// Wireless M-Bus mode code of a `wMBus_Mode` index; 1 (S) for any other.
uint8_t wmbus_mode_code(int32_t index);

// Texts for the register map.
std::string_view data_type_text(uint8_t type);
std::string_view dimension_text(uint8_t dimension);
std::string_view vife_text(uint8_t vife);
std::string_view function_field_text(uint8_t en13757_function_field);

}  // namespace gatecraft::compiler
