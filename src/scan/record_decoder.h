// The data record decoder: turns the record area of an M-Bus answer (wired
// frame or wireless telegram) into TVariable_MBus entries. Hostile input is
// normal here: the decoder never reads past the last record byte, never
// throws, keeps what it decoded and says what stopped it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "scan/mbus_records.h"

namespace gatecraft::scan {

struct DecodeOptions {
    bool wireless = false;         // idle fillers (DIF 2F) become entries
    char decimal_separator = '.';  // the user's, for value texts
};

// Why the decoding of a record area ended.
enum class DecodeStop : uint8_t {
    end_of_records,         // every byte decoded
    manufacturer_data,      // DIF 0F or 1F: manufacturer-specific data follows
    reserved_special_dif,   // DIF 3F..7F
    selection_for_readout,  // data field 8
    any_vif,                // VIF 7E / FE
    truncated_record,       // a record runs past the last byte
    chain_too_long,         // a DIFE or VIFE chain that does not end in 11 bytes
};

std::string_view decode_stop_text(DecodeStop stop);

struct RecordListResult {
    bool last_frame = true;  // false when a record announced more records (DIF 1F)
    DecodeStop stop = DecodeStop::end_of_records;
    size_t stop_offset = 0;  // offset of the record that stopped the decoding
};

// Appends the records of `records` (first byte: a DIF; last byte: the last
// record byte) to `list`.
RecordListResult decode_record_list(std::span<const uint8_t> records,
                                    std::vector<TVariable_MBus>& list,
                                    const DecodeOptions& options = {});

// The unscaled value of the data bytes by data field (LVAR for field 13):
// signed integers, IEEE single, BCD with an F nibble as minus sign, LVAR BCD;
// 0 for every other field.
long double raw_value(int data_field, std::span<const uint8_t> data, int lvar);

}  // namespace gatecraft::scan
