// The register map: see register_map.h.
#include "compiler/register_map.h"

#include <algorithm>
#include <cstdio>

#include "compiler/compiler_tables.h"
#include "network/network_tables.h"

namespace gatecraft::compiler {
namespace {

// The wireless flag is checked before ID_Type, so a wireless node always shows its full ID in hex.
// A primary node shows only the low byte of ID: an ID of 0x105 gives "primary 5". A secondary node
// shows identifier_field as eight hex digits. The longest text here fits in the 32-byte buffer.
std::string identifier_text(const NodeRecord& n) {
    char buf[32];
    if (n.wireless) std::snprintf(buf, sizeof buf, "wireless 0x%08X", n.ID);
    else if (n.ID_Type == 0) std::snprintf(buf, sizeof buf, "primary %u", n.ID & 0xFF);
    else std::snprintf(buf, sizeof buf, "secondary %08X", identifier_field(n));
    return buf;
}

// The options are joined with '+' in a fixed order: float, int32, bcd, time point. A variable with
// float and BCD options gives "float+bcd". A variable with no options gives an empty string.
std::string options_text(const VariableRecord& v) {
    std::string s;
    auto add = [&](const char* o) { s += (s.empty() ? "" : "+") + std::string(o); };
    if (v.Options & kOptConvFloat) add("float");
    if (v.Options & kOptForceInt32) add("int32");
    if (v.Options & kOptBcdToInt) add("bcd");
    if (v.split_time_point) add("time point");
    return s;
}

// Derives last from first and count: first 100 with count 2 gives 100-101. A count of 0 gives last
// one below first. add_meter drops such value ranges.
RegisterRange meter_range(const NodeRecord& n, RegisterKind kind, uint32_t first, int count) {
    RegisterRange r;
    r.kind = kind;
    r.first = first;
    r.registers = count;
    r.last = first + static_cast<uint32_t>(count) - 1;
    r.node_position = n.file_position;
    r.node_description = n.description;
    r.identifier = identifier_text(n);
    return r;
}

// Each auxiliary field holds a register number, and 0 means it is not published. The manufacturer
// data range takes one register per two bytes, rounded up and at least one: 5 bytes give 3
// registers, 0 bytes give 1. RSSI is listed only for wireless nodes.
void add_meter(std::vector<RegisterRange>& out, const NodeRecord& n) {
    if (n.Node_State) out.push_back(meter_range(n, RegisterKind::NodeState, n.Node_State, 1));
    if (n.Ident_Num) {
        out.push_back(meter_range(n, RegisterKind::IdentificationNumber, n.Ident_Num, kIdentificationNumberRegisters));
    }
    if (n.Mamu_Spec_Data) {
        out.push_back(meter_range(n, RegisterKind::ManufacturerData, n.Mamu_Spec_Data,
                                  std::max(1, (n.MSD_Length + 1) / 2)));
    }
    if (n.Access_Number) out.push_back(meter_range(n, RegisterKind::AccessNumber, n.Access_Number, 1));
    if (n.wireless && n.RSSI) out.push_back(meter_range(n, RegisterKind::Rssi, n.RSSI, 1));

    // Each variable gives one value range and, when it publishes a scale, one single-register
    // scale range.
    for (const VariableRecord& v : n.Vars) {
        RegisterRange r = meter_range(n, RegisterKind::Value, v.first_register(), v.registers);
        r.variable_description = v.description;
        r.data_type = std::string(data_type_text(v.Type_Of_Data));
        // The meter names the quantity in the extension: show which one.
        if (v.Type_Of_Data == kTypeInVife) r.data_type += ": " + std::string(vife_text(v.VIFE));
        r.unit = v.Unita;
        r.function_field = std::string(function_field_text(v.Function_Field));
        r.storage_number = v.Storage_Num;
        r.tariff = v.Tarif;
        r.size = std::string(dimension_text(v.Dimension));
        if (v.Dimension == kDimVariableLength) r.size += " (" + std::to_string(v.Length) + " bytes)";
        r.scale_register = v.published_scale();
        r.options = options_text(v);
        r.exponent = exponent_publication(v);
        // A value with no registers is left out, but its scale register below is still listed.
        if (r.registers > 0) out.push_back(r);
        if (r.scale_register) {
            // The scale range keeps the variable's description, type, unit and function, so its
            // row shows which value it scales. Size, options and exponent describe the value
            // itself, so they are cleared.
            RegisterRange s = r;
            s.kind = RegisterKind::Scale;
            s.first = s.last = r.scale_register;
            s.registers = 1;
            s.size.clear();
            s.options.clear();
            s.exponent = ExponentPublication::NotNeeded;
            out.push_back(std::move(s));
        }
    }
}

// A single register still shows both ends, for example "7-7".
std::string range_text(const RegisterRange& r) {
    return std::to_string(r.first) + "-" + std::to_string(r.last);
}

// Needs the map sorted by first, as build_register_map leaves it. The inner loop stops at the
// first range that starts after map[i].last, since every later one starts even further on. Each
// pair is recorded on both ranges: 10-11 and 11-11 each list the other.
void flag_overlaps(std::vector<RegisterRange>& map) {
    // Sorted by first register: a range can only overlap ranges starting at or
    // before its last register.
    for (size_t i = 0; i < map.size(); ++i) {
        for (size_t j = i + 1; j < map.size() && map[j].first <= map[i].last; ++j) {
            map[i].overlaps.push_back(range_text(map[j]));
            map[j].overlaps.push_back(range_text(map[i]));
        }
    }
}

// The cell order must match kHeader. Unit, storage and tariff are numbers only for value and scale
// rows; other kinds leave these cells blank rather than showing their default 0. A scale_register
// of 0 also shows blank.
std::vector<std::string> row(const RegisterRange& r) {
    auto join = [](const std::vector<std::string>& v) {
        std::string s;
        for (const auto& x : v) s += (s.empty() ? "" : " ") + x;
        return s;
    };
    const bool value = r.kind == RegisterKind::Value || r.kind == RegisterKind::Scale;
    return {std::to_string(r.first),
            std::to_string(r.last),
            register_kind_text(r.kind),
            std::to_string(r.node_position),
            r.node_description,
            r.identifier,
            r.variable_description,
            r.data_type,
            value ? std::to_string(r.unit) : "",
            r.function_field,
            value ? std::to_string(r.storage_number) : "",
            value ? std::to_string(r.tariff) : "",
            r.size,
            std::to_string(r.registers),
            r.scale_register ? std::to_string(r.scale_register) : "",
            r.options,
            r.overlaps.empty() ? "" : "OVERLAPS " + join(r.overlaps),
            exponent_publication_text(r.exponent)};
}

// Eighteen column names, in the order row() builds its cells.
const std::vector<std::string> kHeader{"first", "last", "kind", "node", "node description", "identifier",
                                       "variable", "data type", "unit", "function", "storage", "tariff",
                                       "size", "registers", "scale register", "options", "overlap",
                                       "exponent"};

// A field is quoted only when it holds a comma, a quote, CR or LF, and each inner quote is
// doubled: a"b becomes "a""b".
std::string csv_field(const std::string& f) {
    if (f.find_first_of(",\"\r\n") == std::string::npos) return f;
    std::string s = "\"";
    for (char c : f) s += c == '"' ? std::string("\"\"") : std::string(1, c);
    return s + "\"";
}

// A pipe is escaped so it does not split the cell. Line breaks become spaces so each range stays
// on one table row.
std::string md_field(const std::string& f) {
    std::string s;
    for (char c : f) {
        if (c == '|') s += "\\|";
        else if (c == '\n' || c == '\r') s += ' ';
        else s += c;
    }
    return s;
}

}  // namespace

std::string_view variable_unit(const VariableRecord& v) { return data_type_unit(v.Type_Of_Data); }

// The order of tests decides the result. Text, time points, variable lengths and unitless types
// return NotNeeded before any option is looked at. A float conversion wins over a scale register:
// a Wh value with both gives Applied.
ExponentPublication exponent_publication(const VariableRecord& v) {
    const bool numeric = !v.split_time_point && v.Dimension != kDimVariableLength && v.Type_Of_Data != kTypeTimePoint;
    if (!numeric || data_type_unit(v.Type_Of_Data).empty()) return ExponentPublication::NotNeeded;
    if (v.Options & kOptConvFloat) return ExponentPublication::Applied;
    if (v.published_scale()) return ExponentPublication::ScaleRegister;
    return ExponentPublication::NotPublished;
}

// The register map's column: empty where no exponent is needed.
std::string exponent_publication_text(ExponentPublication e) {
    switch (e) {
        case ExponentPublication::NotNeeded: return "";
        case ExponentPublication::Applied: return "applied (float)";
        case ExponentPublication::ScaleRegister: return "in scale register";
        case ExponentPublication::NotPublished: return "NOT PUBLISHED";
    }
    // Reached only for a value outside the enum.
    return "";
}

std::string register_kind_text(RegisterKind kind) {
    switch (kind) {
        case RegisterKind::Value: return "value";
        case RegisterKind::Scale: return "scale";
        case RegisterKind::NodeState: return "node state";
        case RegisterKind::IdentificationNumber: return "identification number";
        case RegisterKind::ManufacturerData: return "manufacturer data";
        case RegisterKind::AccessNumber: return "access number";
        case RegisterKind::Rssi: return "RSSI";
    }
    // Reached only for a value outside the enum.
    return "?";
}

// Wired nodes are added before wireless ones. The stable sort orders ranges by first, then by
// last, and keeps that node order for identical ranges. flag_overlaps depends on this sort.
std::vector<RegisterRange> build_register_map(const CompiledImages& compiled) {
    std::vector<RegisterRange> map;
    for (const auto* list : {&compiled.wired, &compiled.wireless}) {
        for (const NodeRecord& n : *list) add_meter(map, n);
    }
    std::stable_sort(map.begin(), map.end(), [](const RegisterRange& a, const RegisterRange& b) {
        return a.first != b.first ? a.first < b.first : a.last < b.last;
    });
    flag_overlaps(map);
    return map;
}

// Each line ends in CRLF, and the header comes first.
std::string register_map_csv(const std::vector<RegisterRange>& map) {
    std::string out;
    auto line = [&](const std::vector<std::string>& fields) {
        for (size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + csv_field(fields[i]);
        out += "\r\n";
    };
    line(kHeader);
    for (const auto& r : map) line(row(r));
    return out;
}

// Builds a pipe table: the header, then a separator with one "---|" per column, then one line per
// range.
std::string register_map_markdown(const std::vector<RegisterRange>& map) {
    std::string out;
    auto line = [&](const std::vector<std::string>& fields) {
        out += "|";
        for (const auto& f : fields) out += " " + md_field(f) + " |";
        out += "\n";
    };
    line(kHeader);
    out += "|";
    for (size_t i = 0; i < kHeader.size(); ++i) out += "---|";
    out += "\n";
    for (const auto& r : map) line(row(r));
    return out;
}

}  // namespace gatecraft::compiler
