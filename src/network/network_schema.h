// The schema of M_Bus.xml, once for every program that reads or writes it: the
// editor's reader and writer, the compiler's reader, the command line's check
// and the scan's configuration writer. One row per attribute says its name,
// the model field it fills, how its text is converted, what the editor and the
// compiler do when it is missing or not a number, how many bytes the compiled
// record keeps and which profiles carry it. The readers differ only where the
// rows give them different rules; they number nodes and variables alike (the
// element children, from 1) and word their errors alike.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "network/network_model.h"
#include "network/xml_fields.h"

namespace gatecraft {

inline constexpr std::string_view kNetworkRootName = "M-Bus_Network";
inline constexpr std::string_view kNodeElementName = "Nodo";
inline constexpr std::string_view kVariableElementName = "Variabile";

// The fields of `TNodo` and `TVariabile` an attribute fills.
enum class NodeField : uint8_t {
    Enable, Node_Pri, Node_Sec, Description, Send_SNK, Reset_App, Node_State, Ident_Num, BCDtoINT_IN,
    Swap_Ident, Node_ID_Type, Var_List_Type, Cut_After, Manufacturer_Spec, MSD_Length, MSD_Offset,
    Access_Number, MBus_Type, wMBus_ManID, wMBus_Add, wMBus_Ver, wMBus_DevType, wMBus_En_Key, wMBus_Key,
    RSSI,
    ID,  // an imported file's one identifier; it overrides Node_Pri or Node_Sec
};
enum class VariableField : uint8_t {
    Enable, Description, Type_Of_Data, Function_Field, Dimension, Unita, Modbus_Register, Modbus_Scale,
    Storage_Number, Tariff, VIFE, BCDtoINT, VIF_ASCII, Length, Conv_Float, Force_Int32, TP_Mod_Regs,
    TP_Mod_Year, Position, Post_Operation,
};

// How an attribute's text becomes a value.
enum class AttrKind : uint8_t {
    Integer,     // signed 32-bit integer text
    Byte,        // integer text, modulo 256
    Low16,       // integer text, low 16 bits
    Unsigned32,  // 64-bit integer text within 0..4294967295
    Wide,        // 64-bit integer text, low 32 bits kept
    Flag,        // true exactly for the text "1"
    Text,
};

// What a reader does when the attribute is missing or its text is not a number.
enum class Absent : uint8_t {
    Fail,     // the reading stops with an error naming the place
    Default,  // the row's default
};

// Which profiles carry the attribute in the file.
enum class Carriers : uint8_t { All, Wireless };

struct AttributeRow {
    std::string_view name;
    uint8_t field;  // NodeField or VariableField
    uint8_t key;    // the key byte of wMBus_Key_1..16, else 0
    Carriers profiles;
    bool written;   // written by the editor and the scan's writer (ID is only read)
    // The editor's loading.
    AttrKind kind;
    Absent editor;
    int32_t editor_default;  // texts default to empty
    // The compiler's reading.
    AttrKind compiler_kind;
    Absent compiler;
    int32_t compiler_default;
    uint8_t width;  // bytes the compiled record keeps, 0 when it keeps none
};

std::span<const AttributeRow> node_attributes();      // in the editor's writing order
std::span<const AttributeRow> variable_attributes();  // in the editor's writing order

inline constexpr size_t kNodeAttributeCount = 41;
inline constexpr size_t kVariableAttributeCount = 20;

// The row number of a field (the first key byte for wMBus_Key).
size_t row_of(NodeField f);
size_t row_of(VariableField f);

// Where a place's descriptions come from: read before the conversions, so
// that an error in any attribute names the element by its description.
inline constexpr size_t kNodeDescriptionRow = 3;
inline constexpr size_t kVariableDescriptionRow = 1;

// A place in the file, for messages: file, node and variable by their number
// among the element children (from 1) and their descriptions.
struct FilePlace {
    const std::filesystem::path* file = nullptr;
    int node = 0;  // 0: the file itself
    std::string_view node_description;
    int variable = 0;  // 0: the node itself
    std::string_view variable_description;

    std::string text() const;
};

// `<place>: attribute "Name" is missing` or `... holds "text", which is not a number`.
[[noreturn]] void throw_attribute_error(const FilePlace& place, std::string_view attribute, const char* found);

// The root element of a network document (what precedes it is skipped).
pugi::xml_node network_root(const pugi::xml_document& doc);

// Calls f(element, number) for each element child of `parent`, numbered from 1;
// comments and text between elements are not nodes or variables.
template <class F>
void for_each_element(pugi::xml_node parent, F&& f) {
    int number = 0;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) f(c, ++number);
    }
}

// The attribute texts of one element by row number, null where missing, with
// the conversions of the rows. Reading is done once per element.
template <size_t N>
struct ElementValues {
    std::array<const char*, N> raw{};

    const char* at(size_t row) const { return raw[row]; }
    std::string_view text_or_empty(size_t row) const { return raw[row] ? raw[row] : ""; }
    bool is_one(size_t row) const {
        const char* v = raw[row];
        return v && v[0] == '1' && v[1] == '\0';
    }
    std::optional<int32_t> integer(size_t row) const {
        const char* v = raw[row];
        return v ? parse_int_fast(v) : std::nullopt;
    }
    int32_t int_or(size_t row, int32_t fallback) const { return integer(row).value_or(fallback); }
};
using NodeValues = ElementValues<kNodeAttributeCount>;
using VariableValues = ElementValues<kVariableAttributeCount>;

// Reads the attribute texts of the elements of one network, remembering the
// order the attributes came in so that files written by the editor are read
// with one comparison per attribute.
class NetworkAttributeReader {
public:
    NetworkAttributeReader();
    void read_node(pugi::xml_node e, NodeValues& out) { nodes_.read(e, out.raw); }
    void read_variable(pugi::xml_node e, VariableValues& out) { variables_.read(e, out.raw); }

private:
    FieldReader<kNodeAttributeCount> nodes_;
    FieldReader<kVariableAttributeCount> variables_;
};

// Whose rules convert the texts.
enum class Reader : uint8_t { Editor, Compiler };

// Fills `node` (its variables aside) from an element's texts under the
// reader's rules; the wireless attributes only when `wireless_attributes`.
// Throws gatecraft::Error through throw_attribute_error.
void read_node_fields(const NodeValues& values, const FilePlace& place, Reader reader, bool wireless_attributes,
                      TNodo& node);
void read_variable_fields(const VariableValues& values, const FilePlace& place, Reader reader, TVariabile& var);

// A text the model keeps as typed (the wireless identification and key
// bytes) as the compiler reads that attribute: its kind, else its default.
int64_t compiler_number(NodeField f, const std::string& text);

// The text the editor and the scan's writer put in an attribute for a field.
std::string node_attribute_text(const TNodo& node, const AttributeRow& row);
std::string variable_attribute_text(const TVariabile& var, const AttributeRow& row);

// Appends a `Nodo` element for `node`, with its `Variabile` elements, as the
// editor writes it: every written row in order, the wireless rows in the
// wireless profiles only.
void append_node_element(pugi::xml_node& root, const TNodo& node, int profile);

}  // namespace gatecraft
