// The fixed lists of the network editor (data types, function fields,
// dimensions, units, post operations, VIFE texts, swap and list types). The
// file stores list indexes, so the order of every list is part of the format.
// These lists are not translated.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace gatecraft {

// Indexes the rules and the file give a meaning to.
inline constexpr int kDataTypeTimePoint = 20;     // "Time Point"
inline constexpr int kDataTypeVifAscii = 21;      // "VIF is in ASCII"
inline constexpr int kDimensionVariableLength = 7;  // "Variable Length"
inline constexpr uint8_t kVifeNotSelected = 0;

std::span<const std::string_view> data_type_list();       // `Type`, 26 entries
std::span<const std::string_view> function_field_list();  // `Fun_Field`
std::span<const std::string_view> dimension_list();       // `Dim`, not in size order
std::span<const std::string_view> unit_list();            // `Unit`, "0".."10"
std::span<const std::string_view> post_operation_list();  // `Post_Operation`
std::span<const std::string_view> vife_list();            // `VIFE`, 152 entries
std::span<const std::string_view> swap_list();            // `Swap_IN`
std::span<const std::string_view> var_list_type_list();   // `Var_List_Type`

// The unit a data type's text names in parentheses ("Energy (Wh)" gives
// "Wh"); empty for a data type without a unit (counts, times, texts).
std::string_view data_type_unit(int type);

// The VIFE list entry the editor shows for a stored value: values beyond the
// list (255 in older files) show as "Not Selected".
int vife_list_index(uint8_t vife);

}  // namespace gatecraft
