// The attribute table of M_Bus.xml and the conversions both readers share:
// see network_schema.h.
#include "network/network_schema.h"

#include <utility>

#include "common/error.h"
#include "common/int_text.h"
#include "common/profile.h"

namespace gatecraft {
namespace {

using K = AttrKind;
// A row marked kFail makes read_value throw through throw_attribute_error when its attribute is
// missing or, for a numeric kind, does not convert; kDefault puts the row's default in its place
// instead, for that reader only.
constexpr Absent kFail = Absent::Fail;
constexpr Absent kDefault = Absent::Default;

// Each row carries two independent rules, one used by the editor's reader and one by the
// compiler's, each with its own kind, absent rule and default; width is the record byte count. The
// trailing defaults give every carrier, key 0 and written true, so only the ID row below opts out
// of writing.
constexpr AttributeRow node_row(std::string_view name, NodeField f, K kind, Absent editor, int32_t editor_default,
                                K compiler_kind, Absent compiler, int32_t compiler_default, uint8_t width,
                                Carriers profiles = Carriers::All, uint8_t key = 0, bool written = true) {
    // The braces fill AttributeRow member by member, so this order must match the struct's
    // declaration order or every value lands in the wrong member.
    return {name,   static_cast<uint8_t>(f), key,           profiles, written, kind,
            editor, editor_default,          compiler_kind, compiler, compiler_default, width};
}
// Wireless rows default to 0 for both readers when absent, except MBus_Type, whose default 1 is
// the node page's "M-Bus on wires". Both absent rules are kDefault, so a wireless attribute never
// makes a read fail.
constexpr AttributeRow wireless_row(std::string_view name, NodeField f, K kind, K compiler_kind, uint8_t width,
                                    uint8_t key = 0) {
    return node_row(name, f, kind, kDefault, f == NodeField::MBus_Type ? 1 : 0, compiler_kind, kDefault,
                    f == NodeField::MBus_Type ? 1 : 0, width, Carriers::Wireless, key);
}
// The key byte is text for the editor and a number for the compiler; key selects the array slot,
// so key_row("wMBus_Key_3", 2) fills wMBus_Key[2].
constexpr AttributeRow key_row(std::string_view name, uint8_t key) {
    return wireless_row(name, NodeField::wMBus_Key, K::Text, K::Integer, 1, key);
}
// Variables have no carrier restriction and no key, and every variable row is written.
constexpr AttributeRow var_row(std::string_view name, VariableField f, K kind, Absent editor, int32_t editor_default,
                               K compiler_kind, Absent compiler, int32_t compiler_default, uint8_t width) {
    return {name,   static_cast<uint8_t>(f), 0,             Carriers::All, true, kind,
            editor, editor_default,          compiler_kind, compiler,      compiler_default, width};
}

using NF = NodeField;
using VF = VariableField;

// clang-format off
// Attribute                      field                 editor: kind, absent, default   compiler: kind, absent, default, record bytes
constexpr std::array<AttributeRow, kNodeAttributeCount> kNodeRows = {
    // Only 1 enables a node; the compiler skips any other value before narrowing it.
    node_row("Node_Enable",                NF::Enable,            K::Byte,    kDefault, 1,  K::Integer, kDefault, 1,   0),
    node_row("ID_Primary",                 NF::Node_Pri,          K::Integer, kDefault, 1,  K::Integer, kDefault, 1,   4),
    node_row("ID_Secondary",               NF::Node_Sec,          K::Integer, kDefault, 1,  K::Integer, kDefault, 1,   4),
    node_row("Descrizione",                NF::Description,       K::Text,    kFail,    0,  K::Text,    kDefault, 0,   0),
    node_row("Send_SND_NKE",               NF::Send_SNK,          K::Byte,    kDefault, 0,  K::Byte,    kDefault, 0,   1),
    node_row("Reset_App",                  NF::Reset_App,         K::Byte,    kDefault, 0,  K::Byte,    kDefault, 0,   1),
    node_row("Node_State",                 NF::Node_State,        K::Integer, kDefault, 0,  K::Integer, kDefault, 0,   2),
    node_row("Ident_Num",                  NF::Ident_Num,         K::Integer, kDefault, 0,  K::Integer, kDefault, 0,   2),
    node_row("BCDtoINT_IN",                NF::BCDtoINT_IN,       K::Byte,    kDefault, 0,  K::Byte,    kDefault, 0,   1),
    node_row("Swap_IN",                    NF::Swap_Ident,        K::Integer, kDefault, 0,  K::Integer, kDefault, 0,   1),
    node_row("Node_ID_Type",               NF::Node_ID_Type,      K::Byte,    kDefault, 0,  K::Byte,    kDefault, 0,   1),
    node_row("Var_List_Type",              NF::Var_List_Type,     K::Byte,    kDefault, 0,  K::Byte,    kDefault, 0,   1),
    // The file keeps the list index (k: k + 1 frames); a file without it is read
    // by the compiler as 250 frames.
    node_row("Cut_After",                  NF::Cut_After,         K::Byte,    kDefault, 0,  K::Byte,    kDefault, 249, 1),
    node_row("Manufacturer_Specific_Data", NF::Manufacturer_Spec, K::Integer, kDefault, 0,  K::Integer, kDefault, 0,   2),
    node_row("MSD_Length",                 NF::MSD_Length,        K::Byte,    kDefault, 0,  K::Byte,    kDefault, 0,   1),
    node_row("MSD_Offset",                 NF::MSD_Offset,        K::Byte,    kDefault, 0,  K::Byte,    kDefault, 0,   1),
    node_row("Access_Number",              NF::Access_Number,     K::Integer, kDefault, 0,  K::Integer, kDefault, 0,   2),
    // Wireless profiles only. The editor keeps the identification texts as
    // typed; the compiler reads them as numbers.
    wireless_row("MBus_Type",     NF::MBus_Type,     K::Byte, K::Integer, 0),
    wireless_row("wMBus_ManID",   NF::wMBus_ManID,   K::Text, K::Integer, 2),
    wireless_row("wMBus_Add",     NF::wMBus_Add,     K::Text, K::Wide,    4),
    wireless_row("wMBus_Ver",     NF::wMBus_Ver,     K::Text, K::Integer, 1),
    wireless_row("wMBus_DevType", NF::wMBus_DevType, K::Text, K::Integer, 1),
    wireless_row("wMBus_En_Key",  NF::wMBus_En_Key,  K::Byte, K::Byte,    1),
    key_row("wMBus_Key_1", 0),   key_row("wMBus_Key_2", 1),   key_row("wMBus_Key_3", 2),   key_row("wMBus_Key_4", 3),
    key_row("wMBus_Key_5", 4),   key_row("wMBus_Key_6", 5),   key_row("wMBus_Key_7", 6),   key_row("wMBus_Key_8", 7),
    key_row("wMBus_Key_9", 8),   key_row("wMBus_Key_10", 9),  key_row("wMBus_Key_11", 10), key_row("wMBus_Key_12", 11),
    key_row("wMBus_Key_13", 12), key_row("wMBus_Key_14", 13), key_row("wMBus_Key_15", 14), key_row("wMBus_Key_16", 15),
    wireless_row("wMBus_RSSI",    NF::RSSI,          K::Integer, K::Integer, 2),
    // Written by neither the editor nor the scan; an imported file may carry it.
    node_row("ID",                         NF::ID,                K::Integer, kDefault, 0,  K::Wide,    kDefault, 0,   4,
             Carriers::All, 0, false),
};

// A row's position is the index under which its raw text is found in the values and the index R of
// the unrolled reader. The editor refuses a file lacking Desc, Type, Fun_Field, Dim or ModReg; the
// compiler refuses one lacking Type, Fun_Field, Dim, ModReg or ModScale but takes an empty
// description.
constexpr std::array<AttributeRow, kVariableAttributeCount> kVariableRows = {
    var_row("Enable",         VF::Enable,          K::Flag,       kDefault, 0, K::Flag,    kDefault, 0, 0),
    var_row("Desc",           VF::Description,     K::Text,       kFail,    0, K::Text,    kDefault, 0, 0),
    var_row("Type",           VF::Type_Of_Data,    K::Integer,    kFail,    0, K::Integer, kFail,    0, 1),
    var_row("Fun_Field",      VF::Function_Field,  K::Integer,    kFail,    0, K::Integer, kFail,    0, 1),
    var_row("Dim",            VF::Dimension,       K::Integer,    kFail,    0, K::Integer, kFail,    0, 1),
    var_row("Unit",           VF::Unita,           K::Integer,    kDefault, 0, K::Integer, kDefault, 0, 1),
    var_row("ModReg",         VF::Modbus_Register, K::Integer,    kFail,    0, K::Integer, kFail,    0, 2),
    // The compiler has no default for the scale register.
    var_row("ModScale",       VF::Modbus_Scale,    K::Integer,    kDefault, 0, K::Integer, kFail,    0, 2),
    var_row("StoNumber",      VF::Storage_Number,  K::Unsigned32, kDefault, 0, K::Wide,    kDefault, 0, 4),
    var_row("Tariff",         VF::Tariff,          K::Integer,    kDefault, 0, K::Wide,    kDefault, 0, 4),
    var_row("VIFE",           VF::VIFE,            K::Byte,       kDefault, 0, K::Byte,    kDefault, 0, 1),
    var_row("BCDtoINT",       VF::BCDtoINT,        K::Flag,       kDefault, 0, K::Flag,    kDefault, 0, 0),
    var_row("VIF_ASCII",      VF::VIF_ASCII,       K::Text,       kDefault, 0, K::Text,    kDefault, 0, 0),
    var_row("Length",         VF::Length,          K::Integer,    kDefault, 0, K::Integer, kDefault, 0, 1),
    var_row("Conv_Float",     VF::Conv_Float,      K::Flag,       kDefault, 0, K::Flag,    kDefault, 0, 0),
    var_row("Force_Int32",    VF::Force_Int32,     K::Flag,       kDefault, 0, K::Flag,    kDefault, 0, 0),
    var_row("TP_Mod_Regs",    VF::TP_Mod_Regs,     K::Flag,       kDefault, 0, K::Flag,    kDefault, 0, 0),
    var_row("TP_Mod_Year",    VF::TP_Mod_Year,     K::Integer,    kDefault, 0, K::Integer, kDefault, 0, 2),
    var_row("Position",       VF::Position,        K::Low16,      kDefault, 1, K::Low16,   kDefault, 1, 2),
    var_row("Post_Operation", VF::Post_Operation,  K::Byte,       kDefault, 0, K::Byte,    kDefault, 0, 1),
};
// clang-format on

template <size_t N>
constexpr std::array<std::string_view, N> names_of(const std::array<AttributeRow, N>& rows) {
    // Name i is the name of row i, so a name looked up in the index gives the row to read.
    std::array<std::string_view, N> names{};
    for (size_t i = 0; i < N; ++i) names[i] = rows[i].name;
    return names;
}
// Built at compile time from the names in row order; NetworkAttributeReader's constructor hands
// them to its node and variable readers.
constexpr auto kNodeNames = names_of(kNodeRows);
constexpr auto kVariableNames = names_of(kVariableRows);
constexpr NameIndex kNodeIndex{kNodeNames};
constexpr NameIndex kVariableIndex{kVariableNames};

// Returns the first row whose field matches, or N when there is none; for the sixteen key rows
// this is the row of key byte 0.
template <size_t N>
constexpr size_t first_row(const std::array<AttributeRow, N>& rows, uint8_t field) {
    for (size_t i = 0; i < N; ++i) {
        if (rows[i].field == field) return i;
    }
    return N;
}

// Every field has its row, and the key bytes follow each other.
constexpr bool every_field_has_a_row() {
    // Walks every NodeField value from 0 up to ID, so the enumerators are expected to run without
    // gaps and end at ID.
    for (uint8_t f = 0; f <= static_cast<uint8_t>(NF::ID); ++f) {
        if (first_row(kNodeRows, f) == kNodeRows.size()) return false;
    }
    for (uint8_t f = 0; f <= static_cast<uint8_t>(VF::Post_Operation); ++f) {
        if (first_row(kVariableRows, f) == kVariableRows.size()) return false;
    }
    // Checks that the sixteen key rows are adjacent with keys 0 to 15, so key row + k is key byte
    // k.
    const size_t key = first_row(kNodeRows, static_cast<uint8_t>(NF::wMBus_Key));
    for (uint8_t k = 0; k < kWirelessKeyBytes; ++k) {
        if (kNodeRows[key + k].field != static_cast<uint8_t>(NF::wMBus_Key) || kNodeRows[key + k].key != k) return false;
    }
    return true;
}
// A field without a row or a broken key block stops the build instead of being silently left
// unread.
static_assert(every_field_has_a_row());
// The separately declared description row positions must agree with where the tables actually put
// those rows.
static_assert(first_row(kNodeRows, static_cast<uint8_t>(NF::Description)) == kNodeDescriptionRow);
static_assert(first_row(kVariableRows, static_cast<uint8_t>(VF::Description)) == kVariableDescriptionRow);

// A converted attribute: a number, or a text (Text rows).
struct Value {
    // Set from the converted number, or from the row's default when the attribute is missing or
    // not a number.
    int64_t number = 0;
    // Points at the raw attribute text, or at an empty literal when the attribute is missing;
    // set_field copies it into the record's own strings.
    const char* text = "";
};

// nullopt means "not a number", which read_value turns into a throw or the default. Byte and Low16
// keep only their low bits, so "-1" as Byte gives 255 and "70000" as Low16 gives 4464.
std::optional<int64_t> convert_slowly(K kind, const char* raw) {
    switch (kind) {
        case K::Integer: {
            auto v = parse_int(raw);
            return v ? std::optional<int64_t>(*v) : std::nullopt;
        }
        case K::Byte: {
            auto v = parse_int(raw);
            return v ? std::optional<int64_t>(static_cast<uint32_t>(*v) & 0xFFu) : std::nullopt;
        }
        case K::Low16: {
            auto v = parse_int(raw);
            return v ? std::optional<int64_t>(static_cast<uint32_t>(*v) & 0xFFFFu) : std::nullopt;
        }
        // Out of range is refused rather than wrapped: "-1" and "4294967296" both give nullopt.
        case K::Unsigned32: {
            auto v = parse_int64(raw);
            if (!v || *v < 0 || *v > 0xFFFFFFFFLL) return std::nullopt;
            return v;
        }
        // Wide wraps to 32 unsigned bits instead: "-1" gives 4294967295.
        case K::Wide: {
            auto v = parse_int64(raw);
            return v ? std::optional<int64_t>(static_cast<uint32_t>(*v)) : std::nullopt;
        }
        // Only the exact text "1" is true; "01", "true" or an empty text give 0, and a flag never
        // fails.
        case K::Flag: return raw[0] == '1' && raw[1] == '\0' ? 1 : 0;
        case K::Text: return 0;
    }
    // Reached only for a kind value outside the enumerators handled above.
    return std::nullopt;
}

// Nearly every value of a file is up to nine plain decimal digits, which every
// numeric kind reads alike (but for the bits Byte and Low16 keep).
[[gnu::always_inline]] inline std::optional<int64_t> convert(K kind, const char* raw) {
    // Flags go straight to their one rule, since the digit path would read "01" as 1.
    if (kind == K::Flag) return raw[0] == '1' && raw[1] == '\0' ? 1 : 0;
    uint32_t d;
    // Text rows never take the digit path, so their text is not read as a number.
    if (kind != K::Text && plain_decimal(raw, d)) {
        if (kind == K::Byte) return d & 0xFFu;
        if (kind == K::Low16) return d & 0xFFFFu;
        // Nine digits stay below 4294967296, so returning d without the Unsigned32 range check
        // gives the same result as convert_slowly.
        return d;
    }
    // Signs, longer numbers and anything that is not plain decimal take the slow, per-kind path.
    return convert_slowly(kind, raw);
}

template <Reader reader>
[[gnu::always_inline]] inline Value read_value(const AttributeRow& row, const char* raw, const FilePlace& place) {
    // The reader is a template argument, so each instantiation reads only its own column of the
    // row.
    constexpr bool editor = reader == Reader::Editor;
    const K kind = editor ? row.kind : row.compiler_kind;
    const Absent absent = editor ? row.editor : row.compiler;
    const int32_t fallback = editor ? row.editor_default : row.compiler_default;
    // A missing attribute: kFail throws "is missing", otherwise the default with empty text. For a
    // variable without ModScale the editor gets 0, the compiler throws.
    if (!raw) {
        if (absent == kFail) throw_attribute_error(place, row.name, nullptr);
        return {fallback, ""};
    }
    // A present Text attribute is returned as is and can never fail.
    if (kind == K::Text) return {0, raw};
    if (auto v = convert(kind, raw)) return {*v, raw};
    // A present but unconvertible number still keeps its raw text beside the default.
    if (absent == kFail) throw_attribute_error(place, row.name, raw);
    return {fallback, raw};
}

// The number is narrowed once per call; byte fields keep its low 8 bits, the others its low 32.
void set_field(TNodo& n, const AttributeRow& row, const Value& v) {
    const auto i32 = static_cast<int32_t>(v.number);
    const auto u8 = static_cast<uint8_t>(v.number);
    switch (static_cast<NF>(row.field)) {
        case NF::Enable: n.Enable = u8; break;
        case NF::Node_Pri: n.Node_Pri = i32; break;
        case NF::Node_Sec: n.Node_Sec = i32; break;
        case NF::Description: n.Description = v.text; break;
        case NF::Send_SNK: n.Send_SNK = u8; break;
        case NF::Reset_App: n.Reset_App = u8; break;
        case NF::Node_State: n.Node_State = i32; break;
        case NF::Ident_Num: n.Ident_Num = i32; break;
        case NF::BCDtoINT_IN: n.BCDtoINT_IN = u8; break;
        case NF::Swap_Ident: n.Swap_Ident = i32; break;
        case NF::Node_ID_Type: n.Node_ID_Type = u8; break;
        case NF::Var_List_Type: n.Var_List_Type = u8; break;
        case NF::Cut_After: n.Cut_After = u8; break;
        case NF::Manufacturer_Spec: n.Manufacturer_Spec = i32; break;
        case NF::MSD_Length: n.MSD_Length = u8; break;
        case NF::MSD_Offset: n.MSD_Offset = u8; break;
        case NF::Access_Number: n.Access_Number = i32; break;
        case NF::MBus_Type: n.MBus_Type = u8; break;
        case NF::wMBus_ManID: n.wMBus_ManID = v.text; break;
        case NF::wMBus_Add: n.wMBus_Add = v.text; break;
        case NF::wMBus_Ver: n.wMBus_Ver = v.text; break;
        case NF::wMBus_DevType: n.wMBus_DevType = v.text; break;
        case NF::wMBus_En_Key: n.wMBus_En_Key = u8; break;
        case NF::wMBus_Key: n.wMBus_Key[row.key] = v.text; break;
        case NF::RSSI: n.RSSI = i32; break;
        // The ID row needs Node_ID_Type, which an earlier row sets, so read_node_fields_as applies
        // it after the loop.
        case NF::ID: break;  // applied after the other rows
    }
}

// Flags become true for any nonzero number; Storage_Number keeps 32 unsigned bits and Position 16.
[[gnu::always_inline]] inline void set_field(TVariabile& var, const AttributeRow& row, const Value& v) {
    const auto i32 = static_cast<int32_t>(v.number);
    const auto u8 = static_cast<uint8_t>(v.number);
    switch (static_cast<VF>(row.field)) {
        case VF::Enable: var.Enable = v.number != 0; break;
        case VF::Description: var.Description = v.text; break;
        case VF::Type_Of_Data: var.Type_Of_Data = i32; break;
        case VF::Function_Field: var.Function_Field = i32; break;
        case VF::Dimension: var.Dimension = i32; break;
        case VF::Unita: var.Unita = i32; break;
        case VF::Modbus_Register: var.Modbus_Register = i32; break;
        case VF::Modbus_Scale: var.Modbus_Scale = i32; break;
        case VF::Storage_Number: var.Storage_Number = static_cast<uint32_t>(v.number); break;
        case VF::Tariff: var.Tariff = i32; break;
        case VF::VIFE: var.VIFE = u8; break;
        case VF::BCDtoINT: var.BCDtoINT = v.number != 0; break;
        case VF::VIF_ASCII: var.VIF_ASCII = v.text; break;
        case VF::Length: var.Length = i32; break;
        case VF::Conv_Float: var.Conv_Float = v.number != 0; break;
        case VF::Force_Int32: var.Force_Int32 = v.number != 0; break;
        case VF::TP_Mod_Regs: var.TP_Mod_Regs = v.number != 0; break;
        case VF::TP_Mod_Year: var.TP_Mod_Year = i32; break;
        case VF::Position: var.Position = static_cast<uint16_t>(v.number); break;
        case VF::Post_Operation: var.Post_Operation = u8; break;
    }
}

// Writes exactly the texts the Flag kind reads back: "1" for true and "0" for false.
std::string flag_text(bool b) { return b ? "1" : "0"; }

}  // namespace

// Views of the static tables, valid for the life of the program.
std::span<const AttributeRow> node_attributes() { return kNodeRows; }
std::span<const AttributeRow> variable_attributes() { return kVariableRows; }

// For wMBus_Key this gives the row of key byte 0; add the key to reach the others.
size_t row_of(NodeField f) { return first_row(kNodeRows, static_cast<uint8_t>(f)); }
size_t row_of(VariableField f) { return first_row(kVariableRows, static_cast<uint8_t>(f)); }

// A node or variable number of 0 or less leaves its part out, so a file-level error shows only the
// path; node 3 with variable 2 gives the path, then node 3 and its quoted description, then
// variable 2 and its quoted description.
std::string FilePlace::text() const {
    std::string s = file ? file->string() : std::string();
    if (node > 0) s += ": node " + std::to_string(node) + " \"" + std::string(node_description) + "\"";
    if (variable > 0) {
        s += ", variable " + std::to_string(variable) + " \"" + std::string(variable_description) + "\"";
    }
    return s;
}

// Always throws: "is missing" when found is null, otherwise the found text quoted and "which is
// not a number".
void throw_attribute_error(const FilePlace& place, std::string_view attribute, const char* found) {
    std::string m = place.text() + ": attribute \"" + std::string(attribute) + "\" ";
    if (!found) throw Error(m + "is missing");
    throw Error(m + "holds \"" + found + "\", which is not a number");
}

// Skips declarations, comments and other non-element children; returns an empty handle when the
// document has no element.
pugi::xml_node network_root(const pugi::xml_document& doc) {
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element) return n;
    }
    return {};
}

// Both readers share the compile-time name indexes, so constructing one builds no tables.
NetworkAttributeReader::NetworkAttributeReader() : nodes_(kNodeIndex), variables_(kVariableIndex) {}

namespace {

// With wireless_attributes false the wireless rows are skipped entirely, so those fields keep
// whatever the node held before the call.
template <Reader reader>
void read_node_fields_as(const NodeValues& values, const FilePlace& place, bool wireless_attributes, TNodo& node) {
    for (size_t r = 0; r < kNodeRows.size(); ++r) {
        const AttributeRow& row = kNodeRows[r];
        // The skip uses the caller's flag, not the profile, so the caller decides whether the
        // wireless rows are read.
        if (row.profiles == Carriers::Wireless && !wireless_attributes) continue;
        set_field(node, row, read_value<reader>(row, values.at(r), place));
    }
    // One identifier for the chosen address kind wins over the two separate ones.
    const AttributeRow& id_row = kNodeRows[row_of(NF::ID)];
    // A convertible ID overrides both identifiers: with Node_ID_Type 1 and ID "5", Node_Pri
    // becomes 1 and Node_Sec 5; with type 0 it is the reverse. An unconvertible or missing ID
    // changes nothing.
    if (const char* raw = values.at(row_of(NF::ID))) {
        if (auto id = convert(reader == Reader::Editor ? id_row.kind : id_row.compiler_kind, raw)) {
            const auto n = static_cast<int32_t>(*id);
            node.Node_Pri = node.Node_ID_Type == 0 ? n : 1;
            node.Node_Sec = node.Node_ID_Type == 0 ? 1 : n;
        }
    }
}

// Unrolled over the rows, so that each row's kind, rule and field are known
// where its attribute is converted: a compiled network has thousands of variables.
template <Reader reader, size_t... R>
void read_variable_rows(const VariableValues& values, const FilePlace& place, TVariabile& var,
                        std::index_sequence<R...>) {
    (set_field(var, kVariableRows[R], read_value<reader>(kVariableRows[R], values.at(R), place)), ...);
}

// Expands into one set_field per variable row, in row order, with each row's kind and rule fixed
// at compile time.
template <Reader reader>
void read_variable_fields_as(const VariableValues& values, const FilePlace& place, TVariabile& var) {
    read_variable_rows<reader>(values, place, var, std::make_index_sequence<kVariableRows.size()>{});
}

}  // namespace

// The reader chosen at run time selects one of the two compiled instantiations.
void read_node_fields(const NodeValues& values, const FilePlace& place, Reader reader, bool wireless_attributes,
                      TNodo& node) {
    if (reader == Reader::Editor) read_node_fields_as<Reader::Editor>(values, place, wireless_attributes, node);
    else read_node_fields_as<Reader::Compiler>(values, place, wireless_attributes, node);
}

// Same dispatch as for nodes; variables have no carrier-specific rows to skip.
void read_variable_fields(const VariableValues& values, const FilePlace& place, Reader reader, TVariabile& var) {
    if (reader == Reader::Editor) read_variable_fields_as<Reader::Editor>(values, place, var);
    else read_variable_fields_as<Reader::Compiler>(values, place, var);
}

// Converts a text the way the compiler reader would, but never throws: an unconvertible text gives
// the compiler default, so "abc" for wMBus_ManID gives 0 and "-1" for wMBus_Add gives 4294967295.
int64_t compiler_number(NodeField f, const std::string& text) {
    const AttributeRow& row = kNodeRows[row_of(f)];
    return convert(row.compiler_kind, text.c_str()).value_or(row.compiler_default);
}

// Numbers are written in decimal and texts as stored, so the editor reader reads them back into
// the same fields.
std::string node_attribute_text(const TNodo& n, const AttributeRow& row) {
    switch (static_cast<NF>(row.field)) {
        case NF::Enable: return std::to_string(n.Enable);
        case NF::Node_Pri: return std::to_string(n.Node_Pri);
        case NF::Node_Sec: return std::to_string(n.Node_Sec);
        case NF::Description: return n.Description;
        case NF::Send_SNK: return std::to_string(n.Send_SNK);
        case NF::Reset_App: return std::to_string(n.Reset_App);
        case NF::Node_State: return std::to_string(n.Node_State);
        case NF::Ident_Num: return std::to_string(n.Ident_Num);
        case NF::BCDtoINT_IN: return std::to_string(n.BCDtoINT_IN);
        case NF::Swap_Ident: return std::to_string(n.Swap_Ident);
        case NF::Node_ID_Type: return std::to_string(n.Node_ID_Type);
        case NF::Var_List_Type: return std::to_string(n.Var_List_Type);
        case NF::Cut_After: return std::to_string(n.Cut_After);
        case NF::Manufacturer_Spec: return std::to_string(n.Manufacturer_Spec);
        case NF::MSD_Length: return std::to_string(n.MSD_Length);
        case NF::MSD_Offset: return std::to_string(n.MSD_Offset);
        case NF::Access_Number: return std::to_string(n.Access_Number);
        case NF::MBus_Type: return std::to_string(n.MBus_Type);
        case NF::wMBus_ManID: return n.wMBus_ManID;
        case NF::wMBus_Add: return n.wMBus_Add;
        case NF::wMBus_Ver: return n.wMBus_Ver;
        case NF::wMBus_DevType: return n.wMBus_DevType;
        case NF::wMBus_En_Key: return std::to_string(n.wMBus_En_Key);
        case NF::wMBus_Key: return n.wMBus_Key[row.key];
        case NF::RSSI: return std::to_string(n.RSSI);
        // ID has no field of its own; its row is not written anyway.
        case NF::ID: return {};
    }
    return {};
}

// Flags are written as "1"/"0" through flag_text; Storage_Number prints as unsigned, matching the
// Unsigned32 kind that reads it back.
std::string variable_attribute_text(const TVariabile& v, const AttributeRow& row) {
    switch (static_cast<VF>(row.field)) {
        case VF::Enable: return flag_text(v.Enable);
        case VF::Description: return v.Description;
        case VF::Type_Of_Data: return std::to_string(v.Type_Of_Data);
        case VF::Function_Field: return std::to_string(v.Function_Field);
        case VF::Dimension: return std::to_string(v.Dimension);
        case VF::Unita: return std::to_string(v.Unita);
        case VF::Modbus_Register: return std::to_string(v.Modbus_Register);
        case VF::Modbus_Scale: return std::to_string(v.Modbus_Scale);
        case VF::Storage_Number: return std::to_string(v.Storage_Number);
        case VF::Tariff: return std::to_string(v.Tariff);
        case VF::VIFE: return std::to_string(v.VIFE);
        case VF::BCDtoINT: return flag_text(v.BCDtoINT);
        case VF::VIF_ASCII: return v.VIF_ASCII;
        case VF::Length: return std::to_string(v.Length);
        case VF::Conv_Float: return flag_text(v.Conv_Float);
        case VF::Force_Int32: return flag_text(v.Force_Int32);
        case VF::TP_Mod_Regs: return flag_text(v.TP_Mod_Regs);
        case VF::TP_Mod_Year: return std::to_string(v.TP_Mod_Year);
        case VF::Position: return std::to_string(v.Position);
        case VF::Post_Operation: return std::to_string(v.Post_Operation);
    }
    return {};
}

// Appends one node element with attributes in row order, leaving out unwritten rows and, for wired
// profiles, the wireless rows, then one child element per variable in Var_List order.
void append_node_element(pugi::xml_node& root, const TNodo& node, int profile) {
    const bool wireless = is_wireless_profile(profile);
    // The name is copied into a std::string because a string_view need not end in a null
    // character.
    pugi::xml_node e = root.append_child(std::string(kNodeElementName).c_str());
    for (const AttributeRow& row : kNodeRows) {
        if (!row.written || (row.profiles == Carriers::Wireless && !wireless)) continue;
        // The temporary strings live until the end of the statement, and pugixml copies names and
        // values into the document.
        e.append_attribute(std::string(row.name).c_str()).set_value(node_attribute_text(node, row).c_str());
    }
    for (const TVariabile& v : node.Var_List) {
        pugi::xml_node ve = e.append_child(std::string(kVariableElementName).c_str());
        for (const AttributeRow& row : kVariableRows) {
            // Every variable row is written, whatever the profile.
            ve.append_attribute(std::string(row.name).c_str()).set_value(variable_attribute_text(v, row).c_str());
        }
    }
}

}  // namespace gatecraft
