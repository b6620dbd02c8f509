// Reading compiled images back: see image_reader.h. The record layouts are
// drawn where they are written (bank_7410.cpp, bank_serial.cpp,
// bank_general.cpp, network_tables.cpp); this file reads the same offsets.
#include "common/utf8_path.h"
#include "compiler/image_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "common/atomic_file.h"
#include "common/error.h"
#include "common/gateway_interface.h"
#include "common/profile.h"
#include "common/project_files.h"
#include "common/utf8_path.h"
#include "common/xml_util.h"
#include "compiler/compiler_tables.h"
#include "compiler/network_tables.h"
#include "network/network_file.h"
#include "network/network_model.h"
#include "parameters/pargen.h"

namespace gatecraft::compiler {
namespace fs = std::filesystem;

namespace {

// Bounds-checked little-endian reads; every failure names the image and offset.
class Bytes {
public:
    // Keeps a reference to the file's bytes, so the ImageFile must outlive this reader; the name
    // is copied for the error messages.
    Bytes(const ImageFile& f) : name_(f.name), b_(f.bytes) {}
    size_t size() const { return b_.size(); }
    const std::string& name() const { return name_; }

    [[noreturn]] void fail(size_t at, const std::string& what) const {
        throw Error("Image \"" + name_ + "\", offset " + std::to_string(at) + ": " + what);
    }
    void need(size_t at, size_t count, const char* what) const {
        // Comparing `at` with the size first keeps `size - at` from wrapping: in a 10-byte image,
        // `at` 12 fails on the first test instead of yielding a huge remaining count.
        if (at > b_.size() || count > b_.size() - at) {
            fail(at, std::string(what) + " (" + std::to_string(count) + " bytes) passes the end of the image (" +
                         std::to_string(b_.size()) + " bytes)");
        }
    }
    uint8_t u8(size_t at) const {
        need(at, 1, "a field");
        return b_[at];
    }
    // Every byte goes through u8, so a read that crosses the end fails at the offset of the first
    // byte that is missing.
    uint16_t u16(size_t at) const { return static_cast<uint16_t>(u8(at) | u8(at + 1) << 8); }
    uint32_t u32(size_t at) const { return u16(at) | uint32_t{u16(at + 2)} << 16; }
    // Most significant byte first: bytes 12 34 56 78 give 0x12345678.
    uint32_t be32(size_t at) const { return uint32_t{u8(at)} << 24 | u8(at + 1) << 16 | u8(at + 2) << 8 | u8(at + 3); }
    // A 0/1 byte.
    bool flag(size_t at) const {
        const uint8_t v = u8(at);
        if (v > 1) fail(at, "holds " + std::to_string(v) + " where only 0 or 1 is written");
        return v == 1;
    }
    // A stored address turned into a file offset.
    size_t offset_of(size_t at, uint32_t base, const char* what) const {
        const uint32_t a = u32(at);
        // The image stores absolute addresses; subtracting `base` gives the file offset. An
        // address equal to base plus the image size passes, so an address that points to the very
        // end (an empty table, an absent tail) stays valid: with base 0 and 100 bytes, 100 passes
        // and 101 fails.
        if (a < base || a - base > b_.size()) {
            fail(at, std::string(what) + " " + std::to_string(a) + " lies outside the image");
        }
        return a - base;
    }

private:
    std::string name_;
    const std::vector<uint8_t>& b_;
};

// The data field code the compiler writes for each entry of the size list.
constexpr std::array<uint8_t, 8> kDifOfDimension{1, 2, 4, 7, 3, 6, 5, 13};

// Inverse of the size list's code column: a code's position in kDifOfDimension is its dimension,
// so code 4 gives 2 and code 13 gives 7; any other code ends the read, since fail never returns.
uint8_t dimension_of_dif(const Bytes& b, size_t at) {
    const uint8_t dif = b.u8(at);
    for (size_t i = 0; i < kDifOfDimension.size(); ++i) {
        if (kDifOfDimension[i] == dif) return static_cast<uint8_t>(i);
    }
    b.fail(at, "data field code " + std::to_string(dif) + " is not one the compiler writes");
}

// Reads the four bytes most significant first and takes one decimal digit per nibble: 12 34 56 78
// gives 12345678. A nibble above 9 is rejected.
uint32_t decimal_of_bcd(const Bytes& b, size_t at) {
    uint32_t bcd = b.be32(at), value = 0;
    for (int digit = 7; digit >= 0; --digit) {
        const uint32_t d = (bcd >> (4 * digit)) & 0xF;
        if (d > 9) b.fail(at, "the secondary address holds a nibble that is not a decimal digit");
        value = value * 10 + d;
    }
    return value;
}

// Where the network tables of an image lie and how their records look.
struct Tables {
    NetworkRules style;
    uint32_t base = 0;
    size_t wired_nodes = 0;     // file offset of the wired node table
    size_t wired_count = 0;
    size_t wireless_nodes = 0;  // general images only
    size_t wireless_count = 0;
};

// The node count of a table ending where the first variable record begins
// (or, for an empty network, where the register map begins).
size_t node_count(const Bytes& b, size_t table, size_t table_end, size_t record) {
    // table_end is compared with table before anything is subtracted, so an end that lies before
    // the start is reported instead of wrapping; the min() keeps the size in the message at 0 in
    // that case. With 30-byte records, a 90-byte table holds 3 nodes and a 95-byte one fails.
    if (table_end < table || (table_end - table) % record != 0) {
        b.fail(table, "the node table (" + std::to_string(table_end - std::min(table, table_end)) +
                          " bytes) is not a whole number of " + std::to_string(record) + "-byte node records");
    }
    b.need(table, table_end - table, "the node table");
    return (table_end - table) / record;
}

// Offsets are relative to `at`. Bytes 0 to 20 are read the same way in every layout; from byte 21
// on, Basic7410 keeps three separate 0/1 option bytes, while the other layouts keep one options
// byte at 27.
void read_variable(const Bytes& b, size_t at, const NodeRecord& node, NetworkRules style, uint32_t base, VariableRecord& v) {
    v.Type_Of_Data = b.u8(at + 0);
    v.Function_Field = b.u8(at + 1);
    v.Dimension = dimension_of_dif(b, at + 2);
    // The register is held back until the time-point test below, which decides whether it is also
    // the year register.
    const uint16_t reg = b.u16(at + 3);
    v.Modbus_Scale = b.u16(at + 7);
    v.Unita = b.u8(at + 11);
    v.Storage_Num = b.u32(at + 12);
    v.Tarif = b.u32(at + 16);
    v.VIFE = b.u8(at + 20);
    size_t text_at = 0;
    if (style == NetworkRules::Basic7410) {
        if (b.flag(at + 21)) v.Options |= kOptBcdToInt;
        v.Length = b.u8(at + 22);
        v.Len_VIF_ASCII = b.u8(at + 23);
        text_at = b.offset_of(at + 24, base, "the plain-text VIF address");
        if (b.flag(at + 28)) v.Options |= kOptConvFloat;
        if (b.flag(at + 29)) v.Options |= kOptTpModRegs;
        v.Position = b.u8(at + 30);
    } else {
        v.Length = b.u8(at + 21);
        v.Len_VIF_ASCII = b.u8(at + 22);
        text_at = b.offset_of(at + 23, base, "the plain-text VIF address");
        v.Options = b.u8(at + 27);
        // A bit outside the four known option flags means these bytes are not a record the
        // compiler wrote.
        if (v.Options & ~(kOptConvFloat | kOptForceInt32 | kOptBcdToInt | kOptTpModRegs)) {
            b.fail(at + 27, "options byte " + std::to_string(v.Options) + " sets bits the compiler never sets");
        }
        // General keeps Position in two bytes at 28 and Post_Ope at 30; Extended7410 and
        // SerialModbus keep one byte each, at 28 and 29.
        if (style == NetworkRules::General) {
            v.Position = b.u16(at + 28);
            v.Post_Ope = b.u8(at + 30);
        } else {
            v.Position = b.u8(at + 28);
            v.Post_Ope = b.u8(at + 29);
        }
    }
    // The text is stored last character first.
    b.need(text_at, v.Len_VIF_ASCII, "the plain-text VIF");
    // Walks from the last stored byte to the first, undoing the stored order: stored "C", "B", "A"
    // gives "ABC". The `i-- > 0` test lets the unsigned index stop after 0.
    for (size_t i = v.Len_VIF_ASCII; i-- > 0;) {
        const uint8_t c = b.u8(text_at + i);
        // Characters above 127 come back as the code point of their low 8 bits.
        if (c < 0x80) {
            v.VIF_ASCII += static_cast<char>(c);
        } else {
            // A byte above 127 becomes the two-byte UTF-8 form of the same code point, e.g. 0xE9
            // becomes 0xC3 0xA9.
            v.VIF_ASCII += static_cast<char>(0xC0 | c >> 6);
            v.VIF_ASCII += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    // A time point is split when its option bit is set and either its type is kTypeTimePoint or,
    // in the serial Modbus layout only, its node's variable list type is 1.
    const bool tp = (v.Options & kOptTpModRegs) != 0;
    v.split_time_point = tp && (v.Type_Of_Data == kTypeTimePoint ||
                                (style == NetworkRules::SerialModbus && node.Var_Type == 1));
    // A split time point publishes from its year register; its value register is not in the image.
    if (v.split_time_point) v.TP_Mod_Year = reg;
    v.Modbus_Register = reg;
    v.description = std::string(data_type_text(v.Type_Of_Data));
    if (v.Type_Of_Data == kTypeInVife) v.description += ": " + std::string(vife_text(v.VIFE));
}

void read_node(const Bytes& b, size_t at, NetworkRules style, uint32_t base, bool wireless, NodeRecord& n) {
    n.ID_Type = b.u8(at + 0);
    n.wireless = wireless;
    // The four identifier bytes at 1: wireless meters and primary addressing keep them as a raw
    // big-endian number, while secondary addressing decodes them as BCD.
    if (wireless) n.ID = b.be32(at + 1);
    else if (n.ID_Type == 0) n.ID = b.be32(at + 1);  // 0, 0, 0, address: checked by the round trip
    else n.ID = decimal_of_bcd(b, at + 1);
    const uint16_t count = b.u16(at + 5);
    const size_t vars = b.offset_of(at + 7, base, "the node's variable address");
    n.SND_NKE = b.u8(at + 11);
    n.Reset_App = b.u8(at + 12);
    n.Node_State = b.u16(at + 13);
    n.Ident_Num = b.u16(at + 15);
    n.BCDtoINT_IN = b.u8(at + 17);
    n.Swap_IN = b.u8(at + 18);
    n.Var_Type = b.u8(at + 19);
    if (style == NetworkRules::Basic7410) {
        n.Cut_After = 250;  // not in this layout; the default keeps the editor's list in range
    } else {
        n.Cut_After = b.u8(at + 20);
        n.Mamu_Spec_Data = b.u16(at + 21);
        n.MSD_Length = b.u8(at + 23);
        n.MSD_Offset = b.u8(at + 24);
        // Extended7410 and General both carry Access_Number, at 27 and at 29; General places RSSI
        // at 27.
        if (style == NetworkRules::Extended7410) n.Access_Number = b.u16(at + 27);
        if (style == NetworkRules::General) {
            n.RSSI = b.u16(at + 27);
            n.Access_Number = b.u16(at + 29);
        }
    }
    const size_t size = variable_record_size(style);
    // The node's whole variable block is checked before any record is read, sized by the 16-bit
    // count at byte 5 times the layout's record size.
    b.need(vars, size_t{count} * size, "the node's variable records");
    n.Vars.resize(count);
    for (size_t i = 0; i < count; ++i) {
        // Variable positions count from 1 in file order.
        n.Vars[i].file_position = static_cast<int>(i + 1);
        read_variable(b, vars + i * size, n, style, base, n.Vars[i]);
    }
}

std::string identifier_description(const NodeRecord& n) {
    if (n.wireless) return "Wireless meter " + std::to_string(n.ID);
    // Primary addressing shows only the low byte of the stored identifier: stored 0x00000005 gives
    // "Meter 5".
    if (n.ID_Type == 0) return "Meter " + std::to_string(n.ID & 0xFF);
    return "Meter " + std::to_string(n.ID);
}

std::vector<NodeRecord> read_node_table(const Bytes& b, size_t table, size_t count, NetworkRules style, uint32_t base,
                                   bool wireless, int first_position) {
    std::vector<NodeRecord> nodes(count);
    for (size_t i = 0; i < count; ++i) {
        read_node(b, table + i * node_record_size(style), style, base, wireless, nodes[i]);
        // Positions continue from first_position, so in bank2 the wireless meters number on after
        // the wired ones.
        nodes[i].file_position = first_position + static_cast<int>(i);
        nodes[i].description = identifier_description(nodes[i]);
    }
    return nodes;
}

// The first variable record's offset, or `fallback` when the table is empty.
size_t first_variable(const Bytes& b, size_t table, size_t fallback, uint32_t base) {
    // An empty table (its start at or past `fallback`) has no first node to ask; otherwise the
    // first node's variable address, at offset 7 of its record, marks where the node tables end.
    if (table >= fallback) return fallback;
    return b.offset_of(table + 7, base, "the first node's variable address");
}

// Recovered general parameters, in order.
class General {
public:
    void set(const std::string& element, int64_t value) { set_text(element, std::to_string(value)); }
    // A repeated element replaces its text in place and keeps its first position, so `values`
    // stays in the order in which elements were first set.
    void set_text(const std::string& element, std::string text) {
        for (auto& [k, v] : values) {
            if (k == element) {
                v = std::move(text);
                return;
            }
        }
        values.emplace_back(element, std::move(text));
    }
    void octets(const std::string& prefix, const Bytes& b, size_t at) {
        // Sets prefix1 to prefix4 from four consecutive bytes, e.g. "IP_" gives IP_1 to IP_4.
        for (int i = 0; i < 4; ++i) set(prefix + std::to_string(i + 1), b.u8(at + i));
    }
    std::vector<std::pair<std::string, std::string>> values;
};

// Bytes 0 to 19 of a network image's tail.
void read_tail_settings(const Bytes& b, size_t at, bool tcp_port, bool polling, General& g) {
    // Reads the same offsets put_tail_settings in general_view.cpp writes; a field the model does
    // not configure is skipped and later takes its default text in pargen_document.
    g.octets("IP_", b, at + 0);
    g.octets("SM_", b, at + 4);
    g.octets("GA_", b, at + 8);
    g.set("Gat_Enable", b.u8(at + 12));
    if (tcp_port) g.set("TCP_Port", b.u16(at + 13));
    g.set("Meter_Baud", b.u8(at + 15));
    g.set("Meter_Par", b.u8(at + 16));
    if (polling) g.set("Meter_Req_Type", b.u8(at + 17));
    g.set("Meter_Req_Delay", b.u16(at + 18));
}

// The minutes whose time-out the compiler writes as `ms` (minutes × 60000,
// kept in 32 bits). 60000 = 32 × 1875: solvable when `ms` is a multiple of 32.
std::optional<int64_t> minutes_of_timeout(uint32_t ms) {
    // The usual case: 120000 gives 2 directly.
    if (ms % 60000 == 0) return ms / 60000;
    // Since 60000 = 32 × 1875, a time-out cut to 32 bits still equals minutes × 60000 modulo 2^32,
    // which is always a multiple of 32 because 2^32 is one; any other value was not written that
    // way.
    if (ms % 32 != 0) return std::nullopt;
    // Starting from 1, which is right modulo 2 because 1875 is odd, each step doubles the number
    // of correct low bits, so five steps give the inverse modulo 2^32 and thus modulo 2^27.
    uint32_t inverse = 1;  // of 1875 modulo 2^27, by Newton's iteration
    for (int i = 0; i < 5; ++i) inverse *= 2 - 1875u * inverse;
    // ms / 32 equals minutes × 1875 modulo 2^27, so multiplying by the inverse recovers minutes
    // modulo 2^27: 1705032704 / 32 = 53282272, which gives 100000.
    return int64_t{((ms / 32) * inverse) & ((1u << 27) - 1)};
}

void read_timeout(const Bytes& b, size_t at, General& g) {
    const auto minutes = minutes_of_timeout(b.u32(at));
    // fail never returns, so *minutes is reached only when a value was found.
    if (!minutes) b.fail(at, "connection time-out " + std::to_string(b.u32(at)) + " ms is no whole number of minutes");
    g.set("TCP_Conn_TimeOut", *minutes);
}

void read_c_field(const Bytes& b, size_t at, General& g) {
    const uint32_t c = b.u32(at);
    // Masks out the enable flag; what remains must be exactly one of the two REQ_UD2 values the
    // compiler chooses from, which gives back Use_Fix_C_Field_Value as 0 or 1.
    const uint32_t field = c & ~uint32_t{gateway::kUseFixedCField};
    if (field != gateway::kReqUd2FcbClear && field != gateway::kReqUd2FcbSet) {
        b.fail(at, "C-field options " + std::to_string(c) + " are not ones the compiler writes");
    }
    g.set("Enable_Use_Fix_C_Field", (c & gateway::kUseFixedCField) ? 1 : 0);
    g.set("Use_Fix_C_Field_Value", field == gateway::kReqUd2FcbClear ? 0 : 1);
}

template <size_t N>
int index_in(const std::array<uint32_t, N>& table, uint32_t value, int other) {
    for (size_t i = 0; i < N; ++i) {
        if (table[i] == value) return static_cast<int>(i);
    }
    return other;
}

// These profile tests choose which fields are read back; a field left out here is absent from the
// recovered values and takes its default in pargen_document.
bool configurable_tcp(int profile) { return profile == 1 || profile == 1001 || profile == 7 || profile == 1007; }
bool serial_slave(int profile) { return profile == 2 || profile == 3 || profile == 6; }
bool configurable_polling(int profile) { return profile == 1 || profile == 2 || profile == 3; }

// ---- the families ------------------------------------------------------------

struct Read {
    // One image's findings; has_network and has_general tell read_images which parts of it to
    // merge.
    explicit Read(ImageFamily f) : family(f) {}
    ImageFamily family;
    bool has_general = false;
    General general;
    NetworkRules rules = NetworkRules::Basic7410;
    std::vector<NodeRecord> wired, wireless;
    bool has_network = false;
};

// Checks that the image ends where its last section ends.
void expect_end(const Bytes& b, size_t end) {
    if (b.size() != end) {
        // The offset is clamped to the image size so the message points into or just past the
        // image.
        b.fail(std::min(end, b.size()), "the image is " + std::to_string(b.size()) + " bytes long where its tables end at " +
                                            std::to_string(end));
    }
}

// bank.bin of model 7410 and of the serial models: a header of three offsets at `t`.
Read read_bank(const Bytes& b, int profile, ImageFamily family) {
    Read r(family);
    r.has_network = true;
    // The Ethernet variant starts with the parameter block and puts the tables header one byte
    // after it; the other bank.bin layouts have the header at 0.
    const size_t t = family == ImageFamily::Bank7410Extended ? gateway::kParameterBlockSize + 1 : 0;
    r.rules = family == ImageFamily::Bank7410Basic      ? NetworkRules::Basic7410
              : family == ImageFamily::Bank7410Extended ? NetworkRules::Extended7410
                                                         : NetworkRules::SerialModbus;
    // The header holds three 32-bit file offsets (node table, register map, tail) with base 0, and
    // the node table must start right after those 12 bytes.
    const size_t nodes = b.offset_of(t, 0, "the node table address");
    if (nodes != t + 12) b.fail(t, "the node table must follow the header at " + std::to_string(t + 12));
    const size_t map = b.offset_of(t + 4, 0, "the register map address");
    const size_t tail = b.offset_of(t + 8, 0, "the tail address");
    // The node table ends where the first variable record starts, or at the register map when
    // there are no nodes.
    const size_t count = node_count(b, nodes, first_variable(b, nodes, map, 0), node_record_size(r.rules));
    r.wired = read_node_table(b, nodes, count, r.rules, 0, false, 1);

    // The tail is 13 bytes long for the serial models and 24 for model 7410, and the image must
    // end exactly there.
    const size_t tail_size = r.rules == NetworkRules::SerialModbus ? 13 : 24;
    // A tail address equal to the file size means no tail was written, so no general values come
    // from this image.
    if (tail == b.size()) return r;  // compiled without ParGen.xml
    expect_end(b, tail + tail_size);
    r.has_general = true;
    General& g = r.general;
    if (r.rules == NetworkRules::SerialModbus) {
        const uint8_t port = b.u8(tail);
        if (profile == 4) {
            // Port choice 0: Modbus on RS232; 1: M-Bus on RS232; 2: both on RS485.
            if (port > 2) b.fail(tail, "serial port choice " + std::to_string(port) + " is not 0, 1 or 2");
            // Port 0 gives Mod_Ser 1 and MBUS_Ser 0, port 1 gives 0 and 1, port 2 gives 0 for
            // both; profile 5 takes no port element from this byte.
            g.set("Mod_Ser", port == 0 ? 1 : 0);
            g.set("MBUS_Ser", port == 1 ? 1 : 0);
        } else if (profile != 5) {
            g.set("Mod_Ser", port);
        }
        g.set("Mod_Baud", b.u8(tail + 1));
        g.set("Mod_Par", b.u8(tail + 2));
        g.set("Mod_Id", b.u8(tail + 3));
        g.set("Mod_Protocol", b.flag(tail + 4) ? 1 : 0);
        g.set("Meter_Baud", b.u8(tail + 5));
        g.set("Meter_Par", b.u8(tail + 6));
        g.set("Meter_Req_Type", b.u8(tail + 7));
        g.set("Meter_Req_Delay", b.u16(tail + 8));
    } else {
        // Sel_Dev is not stored in the tail; it follows from the layout that was recognised.
        g.set("Sel_Dev", family == ImageFamily::Bank7410Extended ? 1 : 0);
        read_tail_settings(b, tail, true, true, g);
        g.set("Node_State", b.u8(tail + 23));
        if (family == ImageFamily::Bank7410Extended) {
            // These three fields sit at fixed file offsets inside the parameter block ahead of the
            // tables, which only the Ethernet variant carries.
            read_timeout(b, 172, g);
            read_c_field(b, 176, g);
            g.set("Reply_Exception_Until_First_Read", b.u8(180));
        }
    }
    return r;
}

// bank2 from offset `s`, its addresses `base` + file offset.
Read read_bank2(const Bytes& b, int profile, size_t s, uint32_t base, ImageFamily family) {
    Read r(family);
    r.has_network = true;
    r.rules = NetworkRules::General;
    // A 21-byte header: the mark byte, then four 32-bit addresses for the wired table, register
    // map, tail and wireless table, each taken relative to `base`.
    if (b.u8(s) != gateway::kTableHeaderMark) b.fail(s, "the network tables do not start with 0x40");
    const size_t wired = b.offset_of(s + 1, base, "the wired node table address");
    const size_t map = b.offset_of(s + 5, base, "the register map address");
    const size_t tail = b.offset_of(s + 9, base, "the tail address");
    const size_t wireless = b.offset_of(s + 13, base, "the wireless node table address");
    if (wired != s + 21) b.fail(s + 1, "the wired node table must follow the header at " + std::to_string(s + 21));
    const size_t size = node_record_size(r.rules);
    // The wired table ends where the wireless table starts, and the wireless table ends at the
    // first variable record of either table, or at the register map when both are empty.
    const size_t wired_count = node_count(b, wired, wireless, size);
    const size_t vars = first_variable(b, wired, map, base);
    const size_t wireless_count = node_count(b, wireless, vars, size);
    r.wired = read_node_table(b, wired, wired_count, r.rules, base, false, 1);
    r.wireless = read_node_table(b, wireless, wireless_count, r.rules, base, true,
                                 static_cast<int>(wired_count) + 1);
    if (tail == b.size()) return r;
    // The bank2 tail is 31 bytes long, and the image must end exactly there.
    expect_end(b, tail + 31);
    r.has_general = true;
    General& g = r.general;
    read_tail_settings(b, tail, configurable_tcp(profile), configurable_polling(profile), g);
    g.set("Node_State", b.u8(tail + 23));
    // Set after read_tail_settings, so the full 32-bit value replaces the 16-bit one in place.
    g.set("Meter_Req_Delay", b.u32(tail + 27));  // the whole value; 18 holds its low half
    return r;
}

// The wireless meter table's entries for the wireless meters read from bank2.
void read_meter_table(const Bytes& b, size_t at, std::vector<NodeRecord>& wireless) {
    // The whole table is checked before the loop; only the first kWirelessMeterSlots wireless
    // meters get entries, and any later ones are left untouched.
    b.need(at, gateway::kWirelessMeterTableSize, "the wireless meter table");
    for (size_t i = 0; i < wireless.size() && i < gateway::kWirelessMeterSlots; ++i) {
        NodeRecord& n = wireless[i];
        const size_t e = at + i * gateway::kWirelessMeterEntrySize;
        n.wmbus_man_id = b.u16(e + 0);
        n.wmbus_version = b.u8(e + 6);
        n.wmbus_device_type = b.u8(e + 7);
        for (int k = 0; k < 16; ++k) n.wmbus_key[k] = b.u8(e + 8 + k);
        n.wmbus_en_key = b.u8(e + 24);
    }
}

constexpr std::array<uint32_t, 8> kMBusBauds{300, 600, 1200, 2400, 4800, 9600, 19200, 38400};
constexpr std::array<uint32_t, 7> kModbusBauds{1200, 2400, 4800, 9600, 19200, 38400, 57600};
constexpr std::array<uint32_t, 5> kWirelessModes{1, 5, 15, 17, 11};

// A field of the general block that only the general parameters set.
constexpr size_t kParametersSetOffset = 504;
constexpr uint32_t kParametersSetValue = 19200;
// Where the general block counts the wireless meters.
constexpr size_t kWirelessCountOffset = 564;

// Inverse of the parity coding: code 2 gives index 1, code 1 gives index 2, anything else gives 0.
int parity_index(uint8_t code) { return code == 2 ? 1 : code == 1 ? 2 : 0; }

// The general block: the parameters bank2's tail does not carry.
Read read_general_block(const Bytes& b, int profile, ImageFamily family) {
    Read r(family);
    b.need(0, gateway::kParameterBlockSize, "the general block");
    // Only a build with ParGen.xml sets the second M-Bus speed field; without
    // the file the block keeps its defaults, which the round trip checks.
    if (b.u32(kParametersSetOffset) != kParametersSetValue) return r;
    r.has_general = true;
    General& g = r.general;
    if (serial_slave(profile)) {
        g.set("Mod_Id", b.u8(20));
        // A rate missing from the list reads back as index 7, just past the list, which
        // modbus_baud_rate in compiler_tables.h maps to 115200.
        g.set("Mod_Baud", index_in(kModbusBauds, b.u32(496), 7));
        g.set("Mod_Par", parity_index(b.u8(520)));
        // The stored byte is one above the element's value: a stored 1 gives 0.
        g.set("Mod_StopBit", b.u8(526) - 1);
    }
    // An unknown rate reads back as index 3, which is 2400, the rate mbus_baud_rate gives for any
    // index outside the list.
    g.set("Meter_Baud", index_in(kMBusBauds, b.u32(508), 3));
    g.set("Meter_Par", parity_index(b.u8(523)));
    // An unknown mode code reads back as index 0, whose code 1 is what wmbus_mode_code gives for
    // any other index.
    g.set("wMBus_Mode", index_in(kWirelessModes, b.u8(568), 0));
    g.set("wMBus_Radio_Channel", b.u8(582));
    g.set("Reset_24H", b.u8(594));
    if (configurable_tcp(profile)) read_timeout(b, 600, g);
    read_c_field(b, 728, g);
    if (profile == 1) g.set("Reply_Exception_Until_First_Read", b.u8(736));
    g.set("MBus_Convert_Float_Option_Words_Order", b.u8(739));
    g.set("Meter_Extention_TimeOut", b.u32(872));
    if (profile == 1 || profile == 1001) g.set("Eth_Conn_DHCP_Cable", b.u16(878));
    // The block carries the addresses too; a bank2 tail, merged later because it ranks higher,
    // replaces them.
    g.octets("IP_", b, 40);
    g.octets("SM_", b, 44);
    return r;
}

ImageFamily family_of(const ImageFile& f, int profile) {
    const std::string& n = f.name;
    // Compares from the end, ignoring ASCII case, so a name in any case or with a leading path
    // part still matches.
    auto ends = [&](std::string_view s) {
        return n.size() >= s.size() && std::equal(s.rbegin(), s.rend(), n.rbegin(), [](char a, char c) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(c));
               });
    };
    const auto& b = f.bytes;
    const bool model_7410 = profile == 1 || profile == 1001;
    auto bank_family = [&] {
        if (!model_7410) return ImageFamily::BankSerial;
        // On model 7410 the Ethernet variant is recognised by the header mark right after the
        // parameter block.
        const bool extended = b.size() > gateway::kParameterBlockSize &&
                              b[gateway::kParameterBlockSize] == gateway::kTableHeaderMark;
        return extended ? ImageFamily::Bank7410Extended : ImageFamily::Bank7410Basic;
    };
    // The first suffix that matches decides, in this order; only a name that matches none is
    // judged by its content.
    if (ends(gateway::kImageBank1Esp32)) return ImageFamily::Bank1Esp32;
    if (ends(gateway::kImageBank2Esp32)) return ImageFamily::Bank2Esp32;
    if (ends(gateway::kImageBank1)) return ImageFamily::Bank1;
    if (ends(gateway::kImageBank2)) return ImageFamily::Bank2;
    if (ends(gateway::kImageBank)) return bank_family();
    // A file of another name (a read-back copy): by its content.
    if (b.size() == gateway::kParameterBlockSize + gateway::kWirelessMeterTableSize) return ImageFamily::Bank1;
    if (b.size() == gateway::kParameterBlockSize) return ImageFamily::Bank1Esp32;
    if (!b.empty() && b[0] == gateway::kTableHeaderMark) return ImageFamily::Bank2;
    if (b.size() > gateway::kEsp32NetworkTablesOffset && b[gateway::kEsp32NetworkTablesOffset] == gateway::kTableHeaderMark) {
        return ImageFamily::Bank2Esp32;
    }
    return bank_family();
}

}  // namespace

std::string_view compiled_name(ImageFamily family) {
    switch (family) {
        case ImageFamily::Bank7410Basic:
        case ImageFamily::Bank7410Extended:
        // check_round_trip looks the compiled image up by this name; the three bank.bin layouts
        // share it.
        case ImageFamily::BankSerial: return gateway::kImageBank;
        case ImageFamily::Bank1: return gateway::kImageBank1;
        case ImageFamily::Bank2: return gateway::kImageBank2;
        case ImageFamily::Bank1Esp32: return gateway::kImageBank1Esp32;
        case ImageFamily::Bank2Esp32: return gateway::kImageBank2Esp32;
    }
    return {};
}

namespace {

// The amount of network content an image carries; read_images merges images in rising rank, so a
// later, richer image replaces the network and the values of a poorer one.
int network_rank(ImageFamily f) {
    switch (f) {
        case ImageFamily::Bank2:
        case ImageFamily::Bank2Esp32: return 3;
        case ImageFamily::Bank7410Extended:
        case ImageFamily::BankSerial: return 2;
        case ImageFamily::Bank7410Basic: return 1;
        case ImageFamily::Bank1:
        case ImageFamily::Bank1Esp32: return 0;
    }
    return 0;
}

Read read_one(const ImageFile& f, int profile, ImageFamily family) {
    const Bytes b(f);
    // An empty image is rejected before any layout-specific read.
    if (b.size() == 0) b.fail(0, "the image is empty");
    switch (family) {
        case ImageFamily::Bank7410Basic:
        case ImageFamily::Bank7410Extended:
        case ImageFamily::BankSerial: return read_bank(b, profile, family);
        case ImageFamily::Bank2: return read_bank2(b, profile, 0, 0, family);
        case ImageFamily::Bank2Esp32: {
            Read r = read_bank2(b, profile, gateway::kEsp32NetworkTablesOffset, gateway::kEsp32Bank2Base, family);
            // In this layout the wireless meter table lies at offset 0, ahead of the network
            // tables, and fills in the wireless meters just read.
            read_meter_table(b, 0, r.wireless);
            return r;
        }
        case ImageFamily::Bank1: {
            // The image must be exactly the parameter block plus the wireless meter table; the
            // ESP32 block image below must be the block alone.
            expect_end(b, gateway::kParameterBlockSize + gateway::kWirelessMeterTableSize);
            return read_general_block(b, profile, family);
        }
        case ImageFamily::Bank1Esp32: {
            expect_end(b, gateway::kParameterBlockSize);
            return read_general_block(b, profile, family);
        }
    }
    return Read(family);
}

}  // namespace

Network editor_network(const ImageContent& c) {
    const bool wireless_model = is_wireless_profile(c.profile);
    Network net;
    // Wired and wireless meters go into one editor network, wired first, and every meter and
    // variable comes back enabled.
    for (const auto* list : {&c.wired, &c.wireless}) {
        for (const compiler::NodeRecord& n : *list) {
            gatecraft::TNodo e;
            e.Enable = 1;
            e.Description = n.description;
            e.Node_ID_Type = n.ID_Type;
            // Primary addressing keeps the identifier's low byte in Node_Pri and 1 in Node_Sec;
            // secondary addressing does the reverse.
            e.Node_Pri = n.ID_Type == 0 ? static_cast<int32_t>(n.ID & 0xFF) : 1;
            e.Node_Sec = n.ID_Type != 0 ? static_cast<int32_t>(n.ID) : 1;
            e.Send_SNK = n.SND_NKE;
            e.Reset_App = n.Reset_App;
            e.Node_State = n.Node_State;
            e.Ident_Num = n.Ident_Num;
            e.BCDtoINT_IN = n.BCDtoINT_IN;
            e.Swap_Ident = n.Swap_IN;
            e.Var_List_Type = n.Var_Type;
            // Basic7410 images carry no Cut_After, so its default 250 becomes list index 249 here.
            e.Cut_After = static_cast<uint8_t>(n.Cut_After - 1);  // the file keeps the list index
            e.Manufacturer_Spec = n.Mamu_Spec_Data;
            e.MSD_Length = n.MSD_Length;
            e.MSD_Offset = n.MSD_Offset;
            e.Access_Number = n.Access_Number;
            if (wireless_model) {
                e.MBus_Type = n.wireless ? 0 : 1;
                // On wireless profiles a wireless meter gets its identifier as decimal text in
                // wMBus_Add and 1 in both address fields.
                if (n.wireless) {
                    e.Node_ID_Type = 0;
                    e.Node_Pri = 1;
                    e.Node_Sec = 1;
                    e.wMBus_ManID = std::to_string(n.wmbus_man_id);
                    e.wMBus_Add = std::to_string(n.ID);
                    e.wMBus_Ver = std::to_string(n.wmbus_version);
                    e.wMBus_DevType = std::to_string(n.wmbus_device_type);
                    e.wMBus_En_Key = n.wmbus_en_key;
                    for (int k = 0; k < kWirelessKeyBytes; ++k) e.wMBus_Key[k] = std::to_string(n.wmbus_key[k]);
                    e.RSSI = n.RSSI;
                }
            }
            for (const compiler::VariableRecord& v : n.Vars) {
                gatecraft::TVariabile ev;
                ev.Enable = true;
                ev.Description = v.description;
                ev.Type_Of_Data = v.Type_Of_Data;
                // The file keeps minimum before maximum.
                ev.Function_Field = v.Function_Field == 1 ? 2 : v.Function_Field == 2 ? 1 : v.Function_Field;
                ev.Dimension = v.Dimension;
                ev.Unita = v.Unita;
                ev.Modbus_Register = v.Modbus_Register;
                ev.Modbus_Scale = v.Modbus_Scale;
                ev.Storage_Number = v.Storage_Num;
                ev.Tariff = static_cast<int32_t>(v.Tarif);
                ev.VIFE = v.VIFE;
                ev.BCDtoINT = (v.Options & kOptBcdToInt) != 0;
                ev.Length = v.Length;
                ev.VIF_ASCII = v.VIF_ASCII;
                ev.Conv_Float = (v.Options & kOptConvFloat) != 0;
                ev.Force_Int32 = (v.Options & kOptForceInt32) != 0;
                ev.TP_Mod_Regs = (v.Options & kOptTpModRegs) != 0;
                ev.TP_Mod_Year = v.TP_Mod_Year;
                ev.Position = v.Position;
                ev.Post_Operation = v.Post_Ope;
                e.Var_List.push_back(std::move(ev));
            }
            net.push_back(std::move(e));
        }
    }
    return net;
}

namespace {

// ParGen.xml of the recovered values, the others at their defaults. The
// values go in as the image holds them (a polling code the settings window
// would write differently stays as it is), so the project compiles back.
std::string pargen_document(const ImageContent& c) {
    const GeneralParameters defaults = default_general_parameters(c.profile);
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("GeneralParameter");
    append_version_comment(doc, profile_info(c.profile).software_version);
    // Only the profile's own elements are written, in its order; each takes the last merged value
    // of its name, otherwise its default encoded text.
    for (std::string_view element : profile_elements(c.profile)) {
        std::string text = defaults.encoded(element);
        for (const auto& [k, v] : c.general) {
            if (k == element) text = v;
        }
        append_text_element(root, element, text);
    }
    return xml_to_string(doc);
}

// The first byte at which the compiled image differs from the one read.
void check_round_trip(const ImageFile& f, ImageFamily family, const CompiledImages& compiled) {
    const Image* image = compiled.find(compiled_name(family));
    const Bytes b(f);
    // fail never returns, so `image` is non-null below.
    if (!image) b.fail(0, "model profile " + std::to_string(compiled.profile) + " does not use this image");
    const auto& want = image->bytes;
    const size_t n = std::min(want.size(), f.bytes.size());
    // The first differing byte is reported with its offset and both values; a length difference is
    // reported only when the shorter length matches throughout.
    for (size_t i = 0; i < n; ++i) {
        if (want[i] != f.bytes[i]) {
            b.fail(i, "holds " + std::to_string(f.bytes[i]) + " where the configuration read from the images "
                                                             "compiles to " + std::to_string(want[i]));
        }
    }
    if (want.size() != f.bytes.size()) {
        b.fail(n, "the image is " + std::to_string(f.bytes.size()) + " bytes long where the configuration read "
                                                                    "from it compiles to " +
                      std::to_string(want.size()));
    }
}

// The sizes and data-area offsets the compilation gave the records read (the
// same meters in the same order: the round trip has just checked them).
void take_placement(std::vector<NodeRecord>& read, const std::vector<NodeRecord>& compiled) {
    // When the counts differ the records keep what was read; the same holds per meter for variable
    // lists of different length.
    if (read.size() != compiled.size()) return;
    for (size_t i = 0; i < read.size(); ++i) {
        NodeRecord& n = read[i];
        n.Add = compiled[i].Add;
        n.Address_Arr_Calcolato = compiled[i].Address_Arr_Calcolato;
        if (n.Vars.size() != compiled[i].Vars.size()) continue;
        for (size_t k = 0; k < n.Vars.size(); ++k) {
            const VariableRecord& c = compiled[i].Vars[k];
            VariableRecord& v = n.Vars[k];
            v.split_time_point = c.split_time_point;
            v.dif_code = c.dif_code;
            v.value_bytes = c.value_bytes;
            v.registers = c.registers;
            v.data_offset = c.data_offset;
            v.status_offset = c.status_offset;
        }
    }
}

}  // namespace

std::string image_family_text(ImageFamily family) {
    switch (family) {
        case ImageFamily::Bank7410Basic: return "bank.bin, model 7410 serial variant";
        case ImageFamily::Bank7410Extended: return "bank.bin, model 7410 Ethernet variant";
        case ImageFamily::BankSerial: return "bank.bin, serial Modbus model";
        case ImageFamily::Bank1: return "bank1.bin, general block and wireless meter table";
        case ImageFamily::Bank2: return "bank2.bin, network tables";
        case ImageFamily::Bank1Esp32: return "bank1_ESP32.bin, general block";
        case ImageFamily::Bank2Esp32: return "bank2_ESP32.bin, wireless meter table and network tables";
    }
    return "?";
}

ImageContent read_images(const std::vector<ImageFile>& files, int profile) {
    profile_info(profile);
    if (files.empty()) throw Error("No image to read");
    ImageContent out;
    out.profile = profile;
    std::vector<ImageFamily> families;
    std::vector<Read> reads;
    for (const ImageFile& f : files) {
        families.push_back(family_of(f, profile));
        out.images.emplace_back(f.name, families.back());
        reads.push_back(read_one(f, profile, families.back()));
    }
    // The richer image's values win: merged from the poorest to the richest.
    std::vector<size_t> order(files.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return network_rank(families[a]) < network_rank(families[b]); });
    const bool have_tables = std::any_of(reads.begin(), reads.end(), [](const Read& r) {
        return r.family == ImageFamily::Bank2 || r.family == ImageFamily::Bank2Esp32;
    });
    for (size_t i = 0; i < files.size(); ++i) {
        const bool block = families[i] == ImageFamily::Bank1 || families[i] == ImageFamily::Bank1Esp32;
        // The wireless meter table is filled from bank2's wireless meters, so a block that counts
        // wireless meters cannot be read back alone.
        if (block && !have_tables && files[i].bytes[kWirelessCountOffset] != 0) {
            Bytes(files[i]).fail(kWirelessCountOffset, "the block counts wireless meters whose tables are in "
                                                       "bank2.bin; read it together with bank2.bin");
        }
    }
    General general;
    for (size_t i : order) {
        Read& r = reads[i];
        // The network is replaced whole by the richer image, never merged meter by meter.
        if (r.has_network) {
            out.rules = r.rules;
            out.wired = std::move(r.wired);
            out.wireless = std::move(r.wireless);
        }
        if (r.has_general) {
            out.has_general = true;
            // Values merge by element: a richer image replaces the text of an element already set
            // and appends new ones.
            for (auto& [k, v] : r.general.values) general.set_text(k, v);
        }
        if (families[i] == ImageFamily::Bank7410Extended) out.device_variant = 1;
        if (families[i] == ImageFamily::Bank2 && (profile == 2 || profile == 3)) out.device_variant = 1;
    }
    // Runs after the merge, because read_meter_table fills the wireless meters that the bank2
    // image supplied.
    for (size_t i = 0; i < files.size(); ++i) {
        if (families[i] == ImageFamily::Bank1) {
            read_meter_table(Bytes(files[i]), gateway::kParameterBlockSize, out.wireless);
        }
    }
    if (out.has_general) {
        // These profiles store the device variant in Sel_Dev; the others record whether any wired
        // meter was read.
        if (profile == 1 || profile == 1001 || profile == 2 || profile == 3) {
            general.set("Sel_Dev", out.device_variant);
        } else {
            general.set("Sel_Dev_MBus_Present", out.wired.empty() ? 0 : 1);
        }
    }
    out.general = std::move(general.values);

    // The recovered configuration is compiled again and each input file is compared with its
    // compiled twin; any difference throws, so what is returned compiles back to the same bytes.
    const CompiledImages compiled = compile_content(out);
    for (size_t i = 0; i < files.size(); ++i) check_round_trip(files[i], families[i], compiled);
    // Placement is taken from that compilation, which the round trip has just checked against the
    // images.
    take_placement(out.wired, compiled.wired);
    take_placement(out.wireless, compiled.wireless);
    return out;
}

std::vector<ImageFile> read_image_file_bytes(const std::vector<fs::path>& files) {
    std::vector<ImageFile> images;
    for (const fs::path& p : files) {
        // Only the file name is kept, because family_of judges an image by its name first.
        images.push_back({utf8_from_path(p.filename()), read_file_bytes(p, FileKind::Image)});
    }
    return images;
}

ImageContent read_image_files(const std::vector<fs::path>& files, int profile) {
    return read_images(read_image_file_bytes(files), profile);
}

ProjectDocuments project_documents(const ImageContent& c) {
    ProjectDocuments d;
    if (c.has_general) {
        d.pargen = pargen_document(c);
    }
    d.mbus = network_xml(editor_network(c), c.profile);
    return d;
}

// Goes through the same XML texts a project on disk would give, so the round trip also covers
// writing and parsing them.
CompiledImages compile_content(const ImageContent& c) {
    const ProjectDocuments d = project_documents(c);
    ProjectText text;
    text.folder = "(read from the images)";
    // ParGen text goes in only when the images carried general values, so images built without
    // ParGen.xml are compiled back without it.
    if (c.has_general) text.pargen = d.pargen;
    text.mbus = d.mbus;
    return compile_project_text(text, c.profile, c.device_variant);
}

namespace {

// Whether something stands at a project file's place (a file, a folder, a
// link). A link that leads nowhere (dangling, a loop) or a place that cannot
// be looked at is an error naming the file: it is never silently replaced.
bool occupied(const fs::path& file) {
    std::error_code ec;
    // symlink_status does not follow links, so a link is seen as itself; not_found is tested
    // before ec, so an absent file counts as free whether or not the error code is set.
    const fs::file_status own = fs::symlink_status(file, ec);
    if (own.type() == fs::file_type::not_found) return false;
    const std::string cannot = "Cannot reach file \"" + utf8_from_path(file) + "\": ";
    if (ec) throw Error(cannot + ec.message() + "; nothing was written");
    if (own.type() == fs::file_type::symlink) {
        // Following the link: a missing target means a dangling link, which is refused rather than
        // written through.
        const fs::file_status target = fs::status(file, ec);
        if (target.type() == fs::file_type::not_found) {
            throw Error(cannot + "it is a symbolic link to nothing; nothing was written");
        }
        if (ec) throw Error(cannot + ec.message() + "; nothing was written");
    }
    return true;
}

FileContent file_content(const fs::path& path, const std::string& text) {
    return {path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}};
}

}  // namespace

WrittenProject write_project(const ImageContent& c, const fs::path& folder, bool overwrite) {
    const fs::path pargen = folder / kParGenFileName, mbus = folder / kMBusFileName;
    const bool pargen_there = occupied(pargen);
    const bool mbus_there = occupied(mbus);
    // Without overwrite, either file being present stops everything before any change.
    if (!overwrite && (pargen_there || mbus_there)) {
        throw Error("The folder \"" + utf8_from_path(folder) + "\" already holds a project; it is left as it is");
    }
    // Images compiled without ParGen.xml compile back only from a project
    // without one: an old ParGen.xml would give the gateway other settings.
    const bool remove_pargen = !c.has_general && pargen_there;
    std::error_code ec;
    // Checked before anything is written, so this error leaves the folder as it was.
    if (remove_pargen && fs::symlink_status(pargen, ec).type() == fs::file_type::directory) {
        throw Error("Cannot remove file \"" + utf8_from_path(pargen) + "\": a folder is in its place; nothing was written");
    }
    fs::create_directories(folder, ec);
    if (ec) throw Error("Cannot create the folder \"" + utf8_from_path(folder) + "\": " + ec.message());

    // Both files or neither: a new M_Bus.xml beside an old ParGen.xml is a
    // project no device holds.
    const ProjectDocuments d = project_documents(c);
    WrittenProject out;
    std::vector<FileContent> files;
    if (c.has_general) files.push_back(file_content(pargen, d.pargen));
    files.push_back(file_content(mbus, d.mbus));
    // Both documents are handed over in one call; the file list then records what was written.
    write_files_atomically(files);
    for (const FileContent& f : files) out.written.push_back(f.path);
    fs::create_directories(bin_folder_of(folder), ec);
    if (ec) throw Error("Cannot create the folder \"" + utf8_from_path(bin_folder_of(folder)) + "\": " + ec.message());
    // The old ParGen.xml is removed only after the new M_Bus.xml is in place, which the error
    // message states.
    if (remove_pargen) {
        // fs::remove returns false with no error when the file is already gone; only a set error
        // code counts as a failure.
        if (!fs::remove(pargen, ec) && ec) {
            throw Error("M_Bus.xml was written, but the old \"" + utf8_from_path(pargen) +
                        "\", which the images do not carry, could not be removed: " + ec.message());
        }
        out.removed = pargen;
    }
    return out;
}

}  // namespace gatecraft::compiler
