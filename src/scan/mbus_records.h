// What the record decoder produces: one TVariable_MBus per data record and one
// TSlave_MBus per wired meter. Plain records with public fields; the scan
// window, the scan engine and the configuration writer read them directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gatecraft::scan {

struct TVariable_MBus {
    uint8_t dimension = 0;          // data field code, DIF bits 0-3
    uint16_t function_fild = 0;     // DIF bits 4-5: 0 instantaneous, 1 max, 2 min, 3 error state
    int64_t storage_number = 0;
    uint16_t tarif = 0;
    uint16_t device = 0;            // subunit
    uint16_t type_data = 0;         // description group; "none" is stored as 65535
    int nbyte = 0;                  // data length (LVAR length for variable length data)
    uint8_t VIF = 0;                // as received, extension bit included
    std::string VIFE;               // "$3B $10 "
    std::string DIF;                // "$0C"
    std::string DIFE;               // "$C2 $41 "
    std::string totdati;            // data bytes in hex, as received
    std::string VIF_ASCII;          // unit text of a plain-text VIF, in reading order
    int Type_Data_Vife = 0;         // extension or first coded VIFE; 0 when none
    std::string Desc_Type_Data;
    std::string ValueStr;
    std::string FunctionFieldStr;
    std::string DataFieldStr;
    bool Enable = true;
    bool Real_Wireless_Var = true;  // false for an idle filler of a wireless telegram
    bool Is_BCD = false;

    // The value as a number: the raw value times every power of ten of the
    // VIF and VIFEs. Kept beside the text so that callers need not parse it.
    long double scaled_value = 0;
    // That power of ten: the gateway publishes the raw integer, so a value
    // with an exponent needs a scale register or float conversion to be true.
    int exponent = 0;
    // True when ValueStr is a date, a time or characters rather than the number.
    bool value_is_text = false;
};

struct TSlave_MBus {
    uint16_t Primary_Addresss = 0;
    std::string Secondary_Addresss;  // identification as hex digits, no leading zeros
    int Manufacture = 0;             // 16-bit manufacturer code
    int Version = 0;
    int Medium = 0;
    int Status = 0;
    std::string descManufacture;     // three letters, "?" for a letter out of range
    std::vector<TVariable_MBus> List_Var;  // every frame's records, in the order received
    bool Enable = true;              // the user keeps the meter (its check box in the scan window)
};

}  // namespace gatecraft::scan
