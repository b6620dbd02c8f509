// The register map an integrator configures a PLC or SCADA from: every
// register range the gateway publishes, built from the same compiled records
// as the image, in register order, with overlapping ranges flagged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/compile_bin.h"

namespace gatecraft::compiler {

enum class RegisterKind { Value, Scale, NodeState, IdentificationNumber, ManufacturerData, AccessNumber, Rssi };

// How a value's decimal exponent reaches the PLC. The gateway publishes the
// meter's integer; only a float conversion (the exponent applied) or a scale
// register beside it makes it a value in its data type's unit.
enum class ExponentPublication {
    NotNeeded,      // no unit: a count, an identification, a time point, bytes
    Applied,        // float conversion
    ScaleRegister,  // the exponent in the variable's scale register
    NotPublished,   // a quantity with a unit, published as its mantissa only
};
ExponentPublication exponent_publication(const VariableRecord& v);
// The unit of a variable's data type ("Wh", "°C"); empty when it has none.
std::string_view variable_unit(const VariableRecord& v);
std::string exponent_publication_text(ExponentPublication e);

struct RegisterRange {
    uint32_t first = 0;
    uint32_t last = 0;
    RegisterKind kind = RegisterKind::Value;

    // The meter.
    int node_position = 0;  // 1-based among the file's node elements
    std::string node_description;
    std::string identifier;  // "primary 5", "secondary 12345678", "wireless 0x12345678"

    // The variable (values and their scale registers).
    std::string variable_description;
    std::string data_type;
    int unit = 0;
    std::string function_field;
    uint32_t storage_number = 0;
    uint32_t tariff = 0;
    std::string size;      // the size list entry, with the byte count for variable lengths
    int registers = 0;     // registers of the range
    int scale_register = 0;  // 0: none published
    std::string options;   // "float", "int32", "bcd", "time point" joined by '+'
    ExponentPublication exponent = ExponentPublication::NotNeeded;  // values only

    // Other ranges sharing a register with this one, as "first-last".
    std::vector<std::string> overlaps;
};

// Number of registers of the auxiliary ranges of a meter.
inline constexpr int kIdentificationNumberRegisters = 2;  // 8 BCD digits, 32 bits

std::vector<RegisterRange> build_register_map(const CompiledImages& compiled);

std::string register_kind_text(RegisterKind kind);
std::string register_map_csv(const std::vector<RegisterRange>& map);
std::string register_map_markdown(const std::vector<RegisterRange>& map);

}  // namespace gatecraft::compiler
