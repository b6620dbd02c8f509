// The description tables of the record decoder: primary VIF, the FD and FB
// extension tables and the combinable VIFEs. They give a record its text, its
// power of ten, its description group (`type_data`) and its extension code
// (`Type_Data_Vife`). The two codes are positions in the network editor's lists
// and are saved in M_Bus.xml, so they never change.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace gatecraft::scan {

// Which low bits of the code give the exponent: b bit 0, m bits 0-1,
// n bits 0-2, k bits 0-3.
enum class ExponentBits : uint8_t { none, b, m, n, k };

// How a row turns the value into text.
enum class DateRule : uint8_t {
    none,
    time_point,  // types G, F, J, I chosen by the data field
    date,        // types G, F chosen by the data field; the number otherwise
    characters,  // plain-text VIF: the data as characters
};

// One code or one range of codes (bits 0-6 of the VIF or VIFE).
struct DescriptionRow {
    uint8_t first;
    uint8_t last;
    std::string_view text;
    int16_t code;  // type_data or Type_Data_Vife; -1 when the row gives none
    ExponentBits bits = ExponentBits::none;
    int8_t offset = 0;  // exponent = (code & bits) + offset; 0/none: no scaling
    DateRule date = DateRule::none;
};

int row_exponent(const DescriptionRow& row, uint8_t code);

// One helper per table; each returns the row that covers the code (bits 0-6).
const DescriptionRow& primary_vif_row(uint8_t vif);
const DescriptionRow& fd_vife_row(uint8_t vife);
const DescriptionRow& fb_vife_row(uint8_t vife);
const DescriptionRow& combinable_vife_row(uint8_t vife);
// The text the VIFE after a 7C selects; empty when it selects nothing.
std::string_view vife_7c_extension_text(uint8_t vife);
// The primary time point text (VIF 6C-6D) for a data field; empty for others.
std::string_view time_point_text(int data_field);

// The tables themselves, for the consistency checks.
std::span<const DescriptionRow> primary_vif_table();
std::span<const DescriptionRow> fd_vife_table();
std::span<const DescriptionRow> fb_vife_table();
std::span<const DescriptionRow> combinable_vife_table();

// How the value of a record is to be written.
enum class ValueText : uint8_t { number, time_point, date, characters };

struct Description {
    std::string text;
    int type_data = -1;
    int type_data_vife = 0;
    int exponent = 0;  // the raw value is multiplied by 10^exponent
    ValueText value_text = ValueText::number;
};

// Looks a record's VIF and VIFEs up in the order the meter codes them:
// primary VIF, then the FD/FB entry replacing the description, then the
// combinable VIFEs (at most the first ten VIFEs are looked at).
void describe(uint8_t vif, std::span<const uint8_t> vifes, int data_field, Description& out);

}  // namespace gatecraft::scan
