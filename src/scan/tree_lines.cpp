// Tree lines of decoded meters.
#include "scan/tree_lines.h"

namespace gatecraft::scan {
namespace {

// Two uppercase hex digits, high nibble first: 0x3B gives "3B".
std::string hex2(uint8_t b) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    return {kHex[b >> 4], kHex[b & 0x0F]};
}

}  // namespace

// Numbers are printed in decimal; the manufacturer shows its text and then its numeric code in
// brackets.
std::string slave_line(const TSlave_MBus& s) {
    return "Primary Address = " + std::to_string(s.Primary_Addresss) + " - " +
           "Secondary Address = " + s.Secondary_Addresss + " - " + "Manufacturer = " +
           s.descManufacture + "(" + std::to_string(s.Manufacture) + ") - " +
           "Version = " + std::to_string(s.Version) + " - " + "Type = " + std::to_string(s.Medium);
}

// The bracket packs unit, storage number and tariff, so device 0, storage 1, tariff 2 reads
// "(U0S1T2)".
std::string variable_line(const TVariable_MBus& v) {
    return "Value = " + v.ValueStr + " - " + "Type = " + v.Desc_Type_Data + " (U" +
           std::to_string(v.device) + "S" + std::to_string(v.storage_number) + "T" +
           std::to_string(v.tarif) + ")";
}

// Only VIF is formatted from a byte, as "$" and two hex digits; DIF, DIFE, VIFE and DATA are
// printed as their stored strings, with DATA given a "$" prefix.
std::array<std::string, 12> variable_detail_lines(const TVariable_MBus& v) {
    return {
        "Storage Number = " + std::to_string(v.storage_number),
        "Tariff = " + std::to_string(v.tarif),
        "Unit = " + std::to_string(v.device),
        "Data Field = " + v.DataFieldStr,
        "Function Field = " + v.FunctionFieldStr,
        "Type = " + v.Desc_Type_Data,
        "Value = " + v.ValueStr,
        "DIF = " + v.DIF,
        "VIF = $" + hex2(v.VIF),
        "DIFE = " + v.DIFE,
        "VIFE = " + v.VIFE,
        "DATA = $" + v.totdati,
    };
}

}  // namespace gatecraft::scan
