// The lines the scan window's tree shows for a wired slave and its variables;
// the command line prints the same lines.
#pragma once

#include <array>
#include <string>

#include "scan/mbus_records.h"

namespace gatecraft::scan {

// "Primary Address = 1 - Secondary Address = 12345678 - Manufacturer = KAM(11309) - ..."
std::string slave_line(const TSlave_MBus& slave);

// "Value = 12345.678 - Type = Volume m3 (U0S0T0)"
std::string variable_line(const TVariable_MBus& variable);

// The twelve detail lines under a variable, from "Storage Number = " to "DATA = $".
std::array<std::string, 12> variable_detail_lines(const TVariable_MBus& variable);

}  // namespace gatecraft::scan
