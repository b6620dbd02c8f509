// The record loop. One record:
//
//   DIF [DIFE x 0..11] VIF [len text] [VIFE x 0..11] [LVAR] data
//
// DIF bits 0-3 data field, 4-5 function field, 6 storage bit, 7 extension;
// DIFE bits 0-3 storage, 4-5 tariff, 6 subunit, 7 extension. The plain-text
// unit of VIF 7C/FC follows the VIF as a length byte and the characters, last
// character first.
#include "scan/record_decoder.h"

#include <array>
#include <bit>
#include <cmath>
#include <string>

#include "scan/value_text.h"
#include "scan/vif_tables.h"

namespace gatecraft::scan {
namespace {

// A chain longer than this cannot be stored; the frame's decoding ends there.
constexpr size_t kMaxExtensions = 11;

constexpr char kHex[] = "0123456789ABCDEF";

// Writes two upper-case hex digits, high nibble first.
void append_hex(std::string& out, uint8_t b) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
}

// "$3B $10 "
std::string dollar_list(std::span<const uint8_t> bytes) {
    std::string out;
    // Each byte takes four characters: '$', two digits and a space. An empty span gives an empty
    // string.
    out.reserve(bytes.size() * 4);
    for (uint8_t b : bytes) {
        out.push_back('$');
        append_hex(out, b);
        out.push_back(' ');
    }
    return out;
}

// Meter text is single-byte characters; the system's strings are UTF-8.
void append_latin1(std::string& out, uint8_t c) {
    // Each byte is taken as a Latin-1 code point and written as UTF-8. Bytes from 0x80 up become
    // two bytes, so 0xE9 becomes C3 A9.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// One entry per data field code. The length counts data bytes, and -1 means an LVAR byte follows
// and gives the length.
struct DataField {
    int length;  // -1: from LVAR
    std::string_view text;
    bool bcd;
};

// Indexed by DIF bits 0-3. Codes 0, 8 and 15 carry no fixed data, and 8 and 15 stop or skip the
// record in decode_record_list.
constexpr DataField kDataFields[16] = {
    {0, "", false},
    {1, "8 Bit Integer", false},
    {2, "16 Bit Integer", false},
    {3, "24 Bit Integer", false},
    {4, "32 Bit Integer", false},
    {4, "32 Bit Real", false},
    {6, "48 Bit Integer", false},
    {8, "64 Bit Integer", false},
    {0, "", false},  // selection for readout
    {1, "2 Digit BCD", true},
    {2, "4 Digit BCD", true},
    {3, "6 Digit BCD", true},
    {4, "8 Digit BCD", true},
    {-1, "", false},  // variable length: LVAR
    {6, "12 Digit BCD", true},
    {0, "Special Function", false},
};

// Indexed by the two-bit function field, so every value 0-3 has an entry.
constexpr std::string_view kFunctionTexts[4] = {
    "Istantaneous value", "Maximum value", "Minimum value", "Value during error state"};

// LVAR ranges: up to BF it is a character count, C0-CF positive BCD bytes, D0-DF negative BCD
// bytes, E0-EF binary bytes and F0-FA float bytes. FB-FF take no data. For example, C4 means 4
// bytes, shown as 8 digits by lvar_text.
int lvar_length(int lvar) {
    if (lvar <= 0xBF) return lvar;
    if (lvar <= 0xCF) return lvar - 0xC0;
    if (lvar <= 0xDF) return lvar - 0xD0;
    if (lvar <= 0xEF) return lvar - 0xE0;
    if (lvar <= 0xFA) return lvar - 0xF0;
    return 0;
}

std::string lvar_text(int lvar) {
    if (lvar <= 0xBF)
        return "Variable Length - ASCII String with " + std::to_string(lvar) + "characters";
    if (lvar <= 0xCF)
        return "Variable Length - Positive BCD Number with " + std::to_string(2 * (lvar - 0xC0)) +
               " digits";
    if (lvar <= 0xDF)
        return "Variable Length - Negative BCD Number with " + std::to_string(2 * (lvar - 0xD0)) +
               " digits";
    if (lvar <= 0xEF)
        return "Variable Length - Binary Number with " + std::to_string(lvar - 0xE0) + " Bytes";
    if (lvar <= 0xFA)
        return "Variable Length - Floating Point Number with " + std::to_string(lvar - 0xF0) +
               " Bytes";
    return "Variable Length - Reserved";
}

// At most `bytes` bytes are read little-endian, fewer if data is shorter, and `bytes` must be 1 to
// 8. Below 8 bytes the top bit is extended as the sign: FF FF at 2 bytes gives 0xFFFF, whose bit
// 0x8000 fills every higher bit, giving -1.
long double signed_le(std::span<const uint8_t> data, size_t bytes) {
    uint64_t u = 0;
    for (size_t i = 0; i < bytes && i < data.size(); ++i) u |= uint64_t{data[i]} << (8 * i);
    if (bytes < 8) {
        const uint64_t sign = uint64_t{1} << (8 * bytes - 1);
        if (u & sign) u |= ~((sign << 1) - 1);  // extend the sign
    }
    return static_cast<long double>(static_cast<int64_t>(u));
}

// Digits of BCD bytes, least significant byte first.
uint64_t bcd_digits(std::span<const uint8_t> data) {
    uint64_t v = 0;
    // The loop walks from the last byte to the first, two digits per byte, so 78 56 34 12 gives
    // 12345678. Nibbles above 9 are not checked.
    for (size_t i = data.size(); i-- > 0;) v = v * 100 + (data[i] >> 4) * 10 + (data[i] & 0x0F);
    return v;
}

// An empty span is 0. A last byte from F0 up carries the minus sign, and its low nibble is the top
// digit: 45 F1 gives rest 45, top 1 and scale 100, which is -145.
long double signed_bcd(std::span<const uint8_t> data) {
    if (data.empty()) return 0;
    const uint8_t last = data.back();
    if (last < 0xF0) return static_cast<long double>(bcd_digits(data));
    // The high nibble of the last byte is the minus sign.
    const uint64_t rest = bcd_digits(data.first(data.size() - 1));
    const uint64_t top = last & 0x0F;
    uint64_t scale = 1;
    for (size_t i = 0; i + 1 < data.size(); ++i) scale *= 100;
    return -static_cast<long double>(top * scale + rest);
}

long double power_of_ten(int e) {
    // The table holds 10^0 to 10^27 and is built at compile time. Exponents outside it fall back
    // to std::pow.
    static constexpr auto kPowers = [] {
        std::array<long double, 28> p{};
        long double v = 1;
        for (auto& x : p) {
            x = v;
            v *= 10;
        }
        return p;
    }();
    if (e >= 0 && e < static_cast<int>(kPowers.size())) return kPowers[e];
    return std::pow(10.0L, static_cast<long double>(e));
}

// Powers below one divide by an exact power, so that 12345678 at 10^-3
// becomes exactly the 12345.678 the meter meant.
long double scaled(long double raw, int exponent) {
    if (exponent == 0) return raw;
    if (exponent > 0) return raw * power_of_ten(exponent);
    return raw / power_of_ten(-exponent);
}

// Only an LVAR record whose LVAR is a character count (00-BF) holds text.
bool is_text_lvar(int data_field, int lvar) { return data_field == 13 && lvar >= 0 && lvar <= 0xBF; }

}  // namespace

std::string_view decode_stop_text(DecodeStop stop) {
    switch (stop) {
        case DecodeStop::end_of_records: return "end of records";
        case DecodeStop::manufacturer_data: return "manufacturer-specific data";
        case DecodeStop::reserved_special_dif: return "reserved special DIF";
        case DecodeStop::selection_for_readout: return "selection for readout";
        case DecodeStop::any_vif: return "any VIF";
        case DecodeStop::truncated_record: return "record cut short by the end of the data";
        case DecodeStop::chain_too_long: return "DIFE or VIFE chain longer than 11 bytes";
    }
    // Reached only for a value outside the enumeration.
    return "";
}

// Fields 1-4, 6 and 7 are signed little-endian integers, and 5 is an IEEE float built from four
// little-endian bytes (0 if fewer bytes are given). The BCD fields use signed_bcd. For LVAR, only
// C0-C9 and D0-D9 give a BCD value. Every other LVAR and fields 0, 8 and 15 give 0.
long double raw_value(int data_field, std::span<const uint8_t> data, int lvar) {
    switch (data_field) {
        case 1: return signed_le(data, 1);
        case 2: return signed_le(data, 2);
        case 3: return signed_le(data, 3);
        case 4: return signed_le(data, 4);
        case 6: return signed_le(data, 6);
        case 7: return signed_le(data, 8);
        case 5: {
            if (data.size() < 4) return 0;
            const uint32_t u = uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 |
                               uint32_t{data[3]} << 24;
            return std::bit_cast<float>(u);
        }
        case 9:
        case 10:
        case 11:
        case 12:
        case 14: return signed_bcd(data);
        case 13:
            if (lvar >= 0xC0 && lvar <= 0xC9) return static_cast<long double>(bcd_digits(data));
            if (lvar >= 0xD0 && lvar <= 0xD9) return -static_cast<long double>(bcd_digits(data));
            return 0;
        default: return 0;
    }
}

// Records are appended to list, which is not cleared first. An early stop returns the reason and
// the offset of the failing record's first byte, and the records decoded before it stay in the
// list. A completed loop reports stop_offset equal to the data size.
RecordListResult decode_record_list(std::span<const uint8_t> records,
                                    std::vector<TVariable_MBus>& list,
                                    const DecodeOptions& options) {
    RecordListResult result;
    const size_t end = records.size();
    size_t p = 0;
    // One Description serves every record. Its text is moved out after each describe call.
    Description description;
    // Records take five bytes or more on average: one growth of the list at
    // most for a typical frame instead of moving every record several times.
    list.reserve(list.size() + records.size() / 5);

    // Returns a copy of result with the stop reason and offset set, so each return stop(...) ends
    // decoding.
    auto stop = [&](DecodeStop why, size_t at) {
        result.stop = why;
        result.stop_offset = at;
        return result;
    };

    while (p < end) {
        const size_t start = p;
        const uint8_t dif = records[p++];
        std::array<uint8_t, kMaxExtensions> difes;
        std::array<uint8_t, kMaxExtensions> vifes;
        size_t dife_count = 0;
        size_t vife_count = 0;
        uint8_t vif = 0;
        size_t text_pos = 0;
        size_t text_len = 0;

        // The special DIFs 0F, 1F and 2F have no DIFE and no VIF. They go straight to the data
        // field handling below.
        if (dif != 0x0F && dif != 0x1F && dif != 0x2F) {
            if (dif & 0x80) {
                do {
                    if (p >= end) return stop(DecodeStop::truncated_record, start);
                    // The count is checked before storing, so an extension past the eleventh never
                    // writes beyond the array.
                    if (dife_count == kMaxExtensions) return stop(DecodeStop::chain_too_long, start);
                    difes[dife_count++] = records[p++];
                } while (difes[dife_count - 1] & 0x80);
            }
            if (p >= end) return stop(DecodeStop::truncated_record, start);
            vif = records[p++];
            // For VIF 7C or FC, a length byte and that many characters sit between the VIF and its
            // VIFEs. They are skipped here and read backwards later from text_pos.
            if ((vif & 0x7F) == 0x7C) {
                if (p >= end) return stop(DecodeStop::truncated_record, start);
                text_len = records[p++];
                // Comparing with end - p cannot overflow, as p + text_len might.
                if (text_len > end - p) return stop(DecodeStop::truncated_record, start);
                text_pos = p;
                p += text_len;
            }
            if (vif & 0x80) {
                do {
                    if (p >= end) return stop(DecodeStop::truncated_record, start);
                    if (vife_count == kMaxExtensions) return stop(DecodeStop::chain_too_long, start);
                    vifes[vife_count++] = records[p++];
                } while (vifes[vife_count - 1] & 0x80);
            }
        }

        // Storage number, tariff and subunit: the first DIFE holds the lowest
        // bits, the DIF's storage bit is the lowest storage bit of all. The
        // storage number is 32 bits wide, as the gateway keeps it.
        uint32_t storage = 0, tariff = 0, subunit = 0;
        // Walking from the last DIFE to the first leaves the first DIFE in the lowest bits. DIF 4C
        // with DIFE 12 gives storage 2, then 2*2+1 = 5, tariff 1 and subunit 0. A long chain's
        // storage wraps at 32 bits.
        for (size_t i = dife_count; i-- > 0;) {
            storage = storage * 16 + (difes[i] & 0x0F);
            tariff = tariff * 4 + ((difes[i] >> 4) & 0x03);
            subunit = subunit * 2 + ((difes[i] >> 6) & 0x01);
        }
        storage = storage * 2 + ((dif >> 6) & 0x01);

        const int data_field = dif & 0x0F;
        const DataField& field = kDataFields[data_field];
        int lvar = -1;
        size_t length = static_cast<size_t>(field.length);
        if (field.length < 0) {
            if (p >= end) return stop(DecodeStop::truncated_record, start);
            lvar = records[p++];
            length = static_cast<size_t>(lvar_length(lvar));
        }
        // Checked after the LVAR byte is read, so a variable record cut short is also reported at
        // its start.
        if (length > end - p) return stop(DecodeStop::truncated_record, start);
        const std::span<const uint8_t> data = records.subspan(p, length);
        p += length;

        // DIF 1F says more records follow in another frame, so this frame is not the last.
        if (dif == 0x1F) result.last_frame = false;

        // With data field 15, 0F and 1F end the list at the manufacturer data, which is not
        // decoded. 2F is an idle filler, kept as a non-real record only for wireless telegrams. 8F
        // to FF are skipped, and 3F to 7F stop as reserved.
        if (data_field == 15) {
            if (dif == 0x0F || dif == 0x1F) return stop(DecodeStop::manufacturer_data, start);
            if (dif == 0x2F) {
                if (options.wireless) {
                    TVariable_MBus& filler = list.emplace_back();
                    filler.Real_Wireless_Var = false;
                    filler.DataFieldStr = field.text;
                    filler.DIF = "$2F";
                    filler.dimension = 15;
                }
                continue;
            }
            if (dif & 0x80) continue;  // 8F..FF: skipped
            return stop(DecodeStop::reserved_special_dif, start);
        }
        if (data_field == 8) return stop(DecodeStop::selection_for_readout, start);
        // VIF 7E or FE stops the frame here, after the data has been read past.
        if (vif == 0x7E || vif == 0xFE) return stop(DecodeStop::any_vif, start);

        TVariable_MBus& v = list.emplace_back();
        v.dimension = static_cast<uint8_t>(data_field);
        v.Is_BCD = field.bcd;
        v.DataFieldStr = lvar >= 0 ? lvar_text(lvar) : std::string(field.text);
        v.DIF.reserve(3);
        v.DIF.push_back('$');
        append_hex(v.DIF, dif);
        v.nbyte = static_cast<int>(length);
        v.function_fild = (dif >> 4) & 0x03;
        // The cast means a storage number of 2^31 or more is stored as negative.
        v.storage_number = static_cast<int32_t>(storage);
        v.tarif = static_cast<uint16_t>(tariff);
        v.device = static_cast<uint16_t>(subunit);
        v.DIFE = dollar_list({difes.data(), dife_count});
        v.VIF = vif;
        // The unit text is read last byte first, which gives VIF_ASCII in reading order.
        for (size_t i = text_len; i-- > 0;) append_latin1(v.VIF_ASCII, records[text_pos + i]);
        v.VIFE = dollar_list({vifes.data(), vife_count});
        v.totdati.reserve(length * 2);
        for (uint8_t b : data) append_hex(v.totdati, b);

        describe(vif, {vifes.data(), vife_count}, data_field, description);
        v.Desc_Type_Data = std::move(description.text);
        // A negative description group is stored as 65535, the "none" value.
        v.type_data = description.type_data < 0 ? uint16_t{65535}
                                                : static_cast<uint16_t>(description.type_data);
        v.Type_Data_Vife = description.type_data_vife;
        v.scaled_value = scaled(raw_value(data_field, data, lvar), description.exponent);
        v.exponent = description.exponent;

        // value_is_text starts true, and each case clears it when no text form fits, so the number
        // is formatted after the switch.
        v.value_is_text = true;
        switch (description.value_text) {
            case ValueText::time_point:
                // The data length picks the format: 2 bytes type G date, 4 type F, 3 type J time,
                // 6 type I. Any other length is shown as a number.
                if (data_field == 2) v.ValueStr = date_type_g(data);
                else if (data_field == 4) v.ValueStr = date_type_f(data);
                else if (data_field == 3) v.ValueStr = time_type_j(data);
                else if (data_field == 6) v.ValueStr = date_type_i(data);
                else v.value_is_text = false;
                break;
            case ValueText::date:
                if (data_field == 2) v.ValueStr = date_type_g(data);
                else if (data_field == 4) v.ValueStr = date_type_f(data);
                else v.value_is_text = false;
                break;
            case ValueText::characters:
            case ValueText::number:
                // Character data (a plain-text VIF's value, a name, a model) is
                // shown as text in reading order: the meter sends the last
                // character first. Any other data field is a number, also under
                // a plain-text unit.
                if (is_text_lvar(data_field, lvar)) {
                    for (size_t i = data.size(); i-- > 0;) append_latin1(v.ValueStr, data[i]);
                } else {
                    v.value_is_text = false;
                }
                break;
        }
        // Numbers use the scaled value, so 12345678 at exponent -3 is shown as 12345.678 with the
        // caller's separator.
        if (!v.value_is_text) v.ValueStr = format_general(v.scaled_value, options.decimal_separator);
        v.FunctionFieldStr = kFunctionTexts[v.function_fild];
    }
    // Every byte was consumed. stop_offset equal to the data size marks a full decode.
    result.stop_offset = end;
    return result;
}

}  // namespace gatecraft::scan
