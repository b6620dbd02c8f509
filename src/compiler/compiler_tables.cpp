// Compiler tables: see compiler_tables.h.
#include "compiler/compiler_tables.h"

#include <array>

#include "compiler/compiler_records.h"
#include "network/network_tables.h"

namespace gatecraft::compiler {
namespace {

// Indexed by the size list entry: "8", "16", "32", "64", "24", "48", "32 Real".
// ("Variable Length" is computed from its length.)
constexpr std::array<ValueSize, 7> kSizes{{
    {1, 2, 1},  // 8 bit: one register, padded to a word
    {2, 2, 1},  // 16 bit
    {4, 4, 2},  // 32 bit
    {7, 8, 4},  // 64 bit
    {3, 4, 2},  // 24 bit, padded to 32
    {6, 6, 3},  // 48 bit
    {5, 4, 2},  // 32 bit real
}};
constexpr uint8_t kDifVariableLength = 13;
constexpr ValueSize kOtherSize{2, 2, 1};

constexpr std::array<uint32_t, 8> kMbusBaud{300, 600, 1200, 2400, 4800, 9600, 19200, 38400};
constexpr uint32_t kMbusBaudOther = 2400;
constexpr std::array<uint32_t, 7> kModbusBaud{1200, 2400, 4800, 9600, 19200, 38400, 57600};
constexpr uint32_t kModbusBaudOther = 115200;
// S, T, N1, N2, C as the radio module codes them.
constexpr std::array<uint8_t, 5> kWmbusModes{1, 5, 15, 17, 11};

// In the EN 13757-3 order the image carries.
constexpr std::array<std::string_view, 4> kFunctionTexts{"Instantaneous", "Maximum", "Minimum",
                                                         "Error state"};

template <typename T, size_t N>
T lookup(const std::array<T, N>& table, int64_t index, T other) {
    return index >= 0 && index < static_cast<int64_t>(N) ? table[static_cast<size_t>(index)] : other;
}

}  // namespace

ValueSize value_size(uint8_t dimension, uint8_t length) {
    if (dimension == kDimVariableLength) {
        return {kDifVariableLength, length, static_cast<uint16_t>((length + 1) / 2)};
    }
    return lookup(kSizes, dimension, kOtherSize);
}

uint32_t mbus_baud_rate(int32_t index) { return lookup(kMbusBaud, index, kMbusBaudOther); }
uint32_t modbus_baud_rate(int32_t index) { return lookup(kModbusBaud, index, kModbusBaudOther); }
uint8_t wmbus_mode_code(int32_t index) { return lookup(kWmbusModes, index, uint8_t{1}); }

std::string_view data_type_text(uint8_t type) {
    const auto list = data_type_list();
    return type < list.size() ? list[type] : std::string_view{"?"};
}
std::string_view dimension_text(uint8_t dimension) {
    const auto list = dimension_list();
    return dimension < list.size() ? list[dimension] : std::string_view{"?"};
}
std::string_view vife_text(uint8_t vife) { return vife_list()[static_cast<size_t>(vife_list_index(vife))]; }
std::string_view function_field_text(uint8_t ff) {
    return lookup(kFunctionTexts, ff, std::string_view{"?"});
}

}  // namespace gatecraft::compiler
