// Decoded meters as the commands print them (decode, scan): the scan
// window's tree lines, or JSON with one object per slave and one per record.
#pragma once

#include <string>

#include "scan/mbus_records.h"

namespace gatecraft::cli {

std::string json_string(const std::string& s);
// {"primary_address": ..., "secondary_address": ..., ...}
std::string slave_json(const scan::TSlave_MBus& slave);
// {"value": ..., "number": ..., ...}
std::string record_json(const scan::TVariable_MBus& record);
// The slave's tree line, each variable's line indented by two blanks and its
// twelve detail lines by four.
std::string slave_tree_text(const scan::TSlave_MBus& slave);

}  // namespace gatecraft::cli
