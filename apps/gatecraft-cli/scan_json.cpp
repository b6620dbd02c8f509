// Decoded meters as text and JSON, shared by decode and scan.
#include "scan_json.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "scan/tree_lines.h"

namespace gatecraft::cli {
namespace {

// Non-finite values (NaN, infinities) become null because JSON has no such numbers. "%.15Lg" keeps
// up to 15 significant digits, so 2.5 prints "2.5" and 1/3 prints "0.333333333333333". Forty bytes
// hold that with sign, point and exponent.
std::string json_number(long double v) {
    if (!std::isfinite(v)) return "null";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15Lg", v);
    return buf;
}

}  // namespace

std::string json_string(const std::string& s) {
    std::string out = "\"";
    // Reading bytes as unsigned keeps UTF-8 bytes of 0x80 and above out of the control check
    // below, so they are copied unchanged.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04X", c);
                    out += buf;
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out += '"';
    return out;
}

std::string slave_json(const scan::TSlave_MBus& s) {
    std::ostringstream o;
    // Numeric fields go out bare and text fields through json_string, so the object is valid JSON
    // whatever the meter sent.
    o << "{\"primary_address\": " << s.Primary_Addresss << ", \"secondary_address\": " << json_string(s.Secondary_Addresss)
      << ", \"manufacturer\": " << json_string(s.descManufacture) << ", \"manufacturer_code\": " << s.Manufacture
      << ", \"version\": " << s.Version << ", \"medium\": " << s.Medium << ", \"status\": " << s.Status << "}";
    return o.str();
}

std::string record_json(const scan::TVariable_MBus& v) {
    std::ostringstream o;
    // The value appears twice: as its text, and as a number that is null when scaled_value is not
    // finite. int{...} makes the stream print dimension and VIF as numbers even if they are
    // character types.
    o << "{\"value\": " << json_string(v.ValueStr) << ", \"number\": " << json_number(v.scaled_value)
      << ", \"value_is_text\": " << (v.value_is_text ? "true" : "false")
      << ", \"description\": " << json_string(v.Desc_Type_Data) << ", \"storage_number\": " << v.storage_number
      << ", \"tariff\": " << v.tarif << ", \"subunit\": " << v.device << ", \"data_field\": " << int{v.dimension}
      << ", \"data_field_text\": " << json_string(v.DataFieldStr) << ", \"function_field\": " << v.function_fild
      << ", \"function_field_text\": " << json_string(v.FunctionFieldStr) << ", \"type_data\": " << v.type_data
      << ", \"type_data_vife\": " << v.Type_Data_Vife << ", \"nbyte\": " << v.nbyte
      << ", \"bcd\": " << (v.Is_BCD ? "true" : "false") << ", \"dif\": " << json_string(v.DIF)
      << ", \"vif\": " << int{v.VIF} << ", \"dife\": " << json_string(v.DIFE) << ", \"vife\": " << json_string(v.VIFE)
      << ", \"vif_ascii\": " << json_string(v.VIF_ASCII) << ", \"data\": " << json_string(v.totdati) << "}";
    return o.str();
}

std::string slave_tree_text(const scan::TSlave_MBus& s) {
    // Indents of two and four blanks nest the variables and their detail lines under the slave
    // line.
    std::string out = scan::slave_line(s) + "\n";
    for (const auto& v : s.List_Var) {
        out += "  " + scan::variable_line(v) + "\n";
        for (const auto& line : scan::variable_detail_lines(v)) out += "    " + line + "\n";
    }
    return out;
}

}  // namespace gatecraft::cli
