// The network tables every image carries: node records, variable records, the
// plain-text VIF area and the register map, in one of four record styles.
// Addresses are placed first (record offsets plus the image's base address,
// data-area offsets), then the records are written in offset order.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/compiler_records.h"
#include "compiler/image_buffer.h"
#include "compiler/network_reader.h"

namespace gatecraft::compiler {

size_t node_record_size(NetworkRules style);
size_t variable_record_size(NetworkRules style);
size_t map_entry_size(NetworkRules style);

// Where a record holds a stored address (see write_node and write_variable):
// a node's `Add`, in every layout, and a variable's `Address_VIF_ASCII` in the
// general layout. Moving an image to another base moves these.
inline constexpr size_t kNodeAddOffset = 7;
inline constexpr size_t kGeneralVariableTextAddressOffset = 23;

// File offsets of the sections written.
struct Sections {
    size_t node_table = 0;           // wired node records
    size_t wireless_node_table = 0;  // right after the wired ones
    size_t variable_table = 0;
    size_t vif_area = 0;
    size_t register_map = 0;           // wired entries
    size_t wireless_register_map = 0;  // right after the wired ones
    size_t end = 0;
};

// Places and writes the tables from the buffer's current end: wired meters
// first, then wireless ones. Every stored address is `base` + file offset. The
// records' computed fields (`Add`, `Address_VIF_ASCII`, data offsets) are
// filled in. Throws gatecraft::Error when the data area passes 16-bit offsets
// or the image its capacity.
Sections write_network_tables(ImageBuffer& image, std::vector<NodeRecord>& wired, std::vector<NodeRecord>& wireless,
                              NetworkRules style, uint32_t base);

// Number of variables of a list of meters.
size_t variable_count(const std::vector<NodeRecord>& nodes);

}  // namespace gatecraft::compiler
