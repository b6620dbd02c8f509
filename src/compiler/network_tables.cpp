// Network tables of the images: see network_tables.h.
#include "compiler/network_tables.h"

#include <string>

#include "common/error.h"
#include "common/gateway_interface.h"

namespace gatecraft::compiler {
namespace {

// Addresses are computed here before anything is written, so the walk must follow the same order
// as write_network_tables: node records (wired, then wireless), then variable records, then the
// VIF text area. Each stored address is `base` plus a file offset, while data-area offsets start
// at zero.
void place(std::vector<NodeRecord>& wired, std::vector<NodeRecord>& wireless, size_t node_table, NetworkRules style,
           uint32_t base) {
    const size_t nodes = wired.size() + wireless.size();
    // The first variable record comes right after all node records. For example, Basic7410 with
    // node_table 100 and two meters holding 3 and 1 variables: the node records end at 140, so the
    // first `Add` is base+140. The second is base+233 (140 + 3×31), and the cursor ends at 264,
    // where the VIF area starts.
    size_t cursor = node_table + nodes * node_record_size(style);
    auto each_node = [&](auto&& fn) {
        for (auto& n : wired) fn(n);
        for (auto& n : wireless) fn(n);
    };
    each_node([&](NodeRecord& n) {
        n.Add = base + static_cast<uint32_t>(cursor);
        cursor += n.Vars.size() * variable_record_size(style);
    });
    each_node([&](NodeRecord& n) {
        for (auto& v : n.Vars) {
            // Each text address steps by Len_VIF_ASCII, but the VIF area writes one byte per
            // character of VIF_ASCII. The two counts must agree, or every later text address lands
            // in the wrong text.
            v.Address_VIF_ASCII = base + static_cast<uint32_t>(cursor);
            cursor += v.Len_VIF_ASCII;
        }
    });

    // The data area: each meter's manufacturer-specific bytes (when published),
    // then per variable its value bytes and a 2-byte status word. Offsets are
    // 16-bit in every record, so the area must end within 64 KiB.
    size_t counter = 0;
    // This check runs before each node's block and after each variable's value and status words. A
    // counter exactly equal to kDataAreaSize still passes, so the area may fill the data area to
    // its end.
    auto check = [&](const NodeRecord& n) {
        if (counter > gateway::kDataAreaSize) {
            throw Error("The network needs more than the gateway's " +
                        std::to_string(gateway::kDataAreaSize) + "-byte data area (reached at node " +
                        std::to_string(n.file_position) + " \"" + n.description + "\")");
        }
    };
    each_node([&](NodeRecord& n) {
        check(n);
        // The node's block starts where the previous node's block ended. For example, a node with
        // published manufacturer data of length 4 and one 4-byte variable gets block 0,
        // data_offset 4 and status_offset 8, and leaves the counter at 10.
        n.Address_Arr_Calcolato = static_cast<uint16_t>(counter);
        if (n.Mamu_Spec_Data != 0) counter += n.MSD_Length;
        for (auto& v : n.Vars) {
            v.data_offset = static_cast<uint16_t>(counter);
            counter += v.value_bytes;
            v.status_offset = static_cast<uint16_t>(counter);
            counter += 2;
            check(n);
        }
    });
}

// The trailing numbers are byte offsets within the record. The identifier is big-endian; every
// other multi-byte field is little-endian. Basic7410 stops at 20 bytes. SerialModbus ends at 27.
// Extended7410 adds Access_Number at 27. General puts RSSI at 27 and Access_Number at 29. The
// sizes in node_record_size and kNodeAddOffset must stay in step with these offsets.
void write_node(ImageBuffer& img, const NodeRecord& n, uint32_t identifier, NetworkRules style) {
    RecordBytes r;
    r.u8(n.ID_Type);                                 // 0
    r.be32(identifier);                              // 1
    r.u16le(static_cast<uint32_t>(n.Vars.size()));  // 5
    r.u32le(n.Add);                                  // 7
    r.u8(n.SND_NKE);                                 // 11
    r.u8(n.Reset_App);                               // 12
    r.u16le(n.Node_State);                           // 13
    r.u16le(n.Ident_Num);                            // 15
    r.u8(n.BCDtoINT_IN);                             // 17
    r.u8(n.Swap_IN);                                 // 18
    r.u8(n.Var_Type);                                // 19
    if (style != NetworkRules::Basic7410) {
        r.u8(n.Cut_After);                 // 20
        r.u16le(n.Mamu_Spec_Data);         // 21
        r.u8(n.MSD_Length);                // 23
        r.u8(n.MSD_Offset);                // 24
        r.u16le(n.Address_Arr_Calcolato);  // 25
    }
    if (style == NetworkRules::General) r.u16le(n.RSSI);  // 27
    if (style == NetworkRules::Extended7410 || style == NetworkRules::General) {
        r.u16le(n.Access_Number);  // 27 (extended), 29 (general)
    }
    img.put_record(r, node_record_size(style), "a node record");
}

// Basic7410 splits three Options bits into separate 0/1 bytes and has no Post_Ope. The other
// styles store Options as one byte. Only General widens Position to 16 bits, which pushes Post_Ope
// to 30 and the record to 31 bytes. kGeneralVariableTextAddressOffset must match the offset of
// Address_VIF_ASCII written here.
void write_variable(ImageBuffer& img, const VariableRecord& v, NetworkRules style) {
    RecordBytes r;
    r.u8(v.Type_Of_Data);         // 0
    r.u8(v.Function_Field);       // 1
    r.u8(v.dif_code);             // 2
    r.u16le(v.first_register());  // 3
    r.u16le(v.data_offset);       // 5
    r.u16le(v.published_scale()); // 7
    r.u16le(v.status_offset);     // 9
    r.u8(v.Unita);                // 11
    r.u32le(v.Storage_Num);       // 12
    r.u32le(v.Tarif);             // 16
    r.u8(v.VIFE);                 // 20
    if (style == NetworkRules::Basic7410) {
        r.u8((v.Options & kOptBcdToInt) ? 1 : 0);   // 21
        r.u8(v.Length);                              // 22
        r.u8(v.Len_VIF_ASCII);                       // 23
        r.u32le(v.Address_VIF_ASCII);                // 24
        r.u8((v.Options & kOptConvFloat) ? 1 : 0);  // 28
        r.u8((v.Options & kOptTpModRegs) ? 1 : 0);  // 29
        r.u8(v.Position & 0xFF);                     // 30
    } else {
        r.u8(v.Length);                // 21
        r.u8(v.Len_VIF_ASCII);         // 22
        r.u32le(v.Address_VIF_ASCII);  // 23
        r.u8(v.Options);               // 27
        if (style == NetworkRules::General) r.u16le(v.Position);  // 28
        else r.u8(v.Position & 0xFF);                             // 28
        r.u8(v.Post_Ope);              // 29 (30 general)
    }
    img.put_record(r, variable_record_size(style), "a variable record");
}

// The entry repeats the variable's register, data and status offsets and the meter's identifier.
// Styles other than Basic7410 add a one-byte split-time-point flag, giving 14 bytes instead of 13.
void write_map_entry(ImageBuffer& img, const VariableRecord& v, uint32_t identifier, NetworkRules style) {
    RecordBytes r;
    r.u16le(v.first_register());   // 0
    r.u8(v.registers);             // 2
    r.u16le(v.data_offset);        // 3
    r.be32(identifier);            // 5
    r.u16le(v.published_scale());  // 9
    r.u16le(v.status_offset);      // 11
    if (style != NetworkRules::Basic7410) r.u8(v.split_time_point ? 1 : 0);  // 13
    img.put_record(r, map_entry_size(style), "a register map entry");
}

}  // namespace

// Each size must equal the bytes the matching writer appends. The final return is reached only for
// a value outside the four enumerators.
size_t node_record_size(NetworkRules style) {
    switch (style) {
        case NetworkRules::Basic7410: return 20;
        case NetworkRules::Extended7410: return 29;
        case NetworkRules::SerialModbus: return 27;
        case NetworkRules::General: return 31;
    }
    return 0;
}

size_t variable_record_size(NetworkRules style) {
    switch (style) {
        case NetworkRules::Basic7410: return 31;
        case NetworkRules::Extended7410: return 30;
        case NetworkRules::SerialModbus: return 30;
        case NetworkRules::General: return 31;
    }
    return 0;
}

size_t map_entry_size(NetworkRules style) { return style == NetworkRules::Basic7410 ? 13 : 14; }

size_t variable_count(const std::vector<NodeRecord>& nodes) {
    size_t n = 0;
    for (const auto& node : nodes) n += node.Vars.size();
    return n;
}

// The identifiers are collected in wired-then-wireless order, and the shared index `i` walks them
// in that same order in both the node loop and the map loops. For this reason `i` is reset before
// the register map is written.
Sections write_network_tables(ImageBuffer& image, std::vector<NodeRecord>& wired, std::vector<NodeRecord>& wireless,
                              NetworkRules style, uint32_t base) {
    Sections s;
    s.node_table = image.size();
    place(wired, wireless, s.node_table, style, base);

    // The identifier of each meter, once: node records and register map entries both carry it.
    std::vector<uint32_t> identifiers;
    identifiers.reserve(wired.size() + wireless.size());
    size_t text_bytes = 0;
    size_t variables = 0;
    for (const auto* list : {&wired, &wireless}) {
        for (const auto& n : *list) {
            identifiers.push_back(identifier_field(n));
            variables += n.Vars.size();
            for (const auto& v : n.Vars) text_bytes += v.Len_VIF_ASCII;
        }
    }
    // Everything the tables take, and room for the tail that follows them.
    image.reserve(image.size() + identifiers.size() * node_record_size(style) +
                  variables * (variable_record_size(style) + map_entry_size(style)) + text_bytes + 64);

    size_t i = 0;
    for (const auto& n : wired) write_node(image, n, identifiers[i++], style);
    // With no wireless meters, this offset equals variable_table.
    s.wireless_node_table = image.size();
    for (const auto& n : wireless) write_node(image, n, identifiers[i++], style);

    s.variable_table = image.size();
    for (const auto* list : {&wired, &wireless}) {
        for (const auto& n : *list) {
            for (const auto& v : n.Vars) write_variable(image, v, style);
        }
    }

    // Last character first: the order in which a meter transmits a plain-text VIF.
    s.vif_area = image.size();
    for (const auto* list : {&wired, &wireless}) {
        for (const auto& n : *list) {
            for (const auto& v : n.Vars) {
                if (v.VIF_ASCII.empty()) continue;
                const auto chars = vif_characters(v.VIF_ASCII);
                // Only the low 8 bits of each character are written, one byte apiece. For example,
                // "m3" is stored as '3', 'm'.
                for (auto it = chars.rbegin(); it != chars.rend(); ++it) image.put_u8(*it & 0xFF);
            }
        }
    }

    i = 0;
    s.register_map = image.size();
    for (const auto& n : wired) {
        const uint32_t id = identifiers[i++];
        for (const auto& v : n.Vars) write_map_entry(image, v, id, style);
    }
    // This begins right after the last wired entry; wireless entries carry their own meters'
    // identifiers.
    s.wireless_register_map = image.size();
    for (const auto& n : wireless) {
        const uint32_t id = identifiers[i++];
        for (const auto& v : n.Vars) write_map_entry(image, v, id, style);
    }
    s.end = image.size();
    return s;
}

}  // namespace gatecraft::compiler
