// The editor's fixed lists as data, one row per list entry; the row's position
// is the index stored in M_Bus.xml.
#include "network/network_tables.h"

#include <array>

namespace gatecraft {
namespace {

// clang-format off
constexpr std::array<std::string_view, 26> kDataTypes = {
    "Energy (Wh)", "Energy (J)", "Volume (m³)", "Mass (Kg)", "On Time", "Operating Time",
    "Power (W)", "Power (J/h)", "Volume Flow (m³/h)", "Volume Flow Ext. (m³/min)",
    "Volume Flow Ext. (m³/s)", "Mass Flow (Kg/h)", "Flow Temperature (°C)",
    "Return Temperature (°C)", "Temperature Difference (K)", "External Temperature (°C)",
    "Pressure (bar)", "Averaging Duration ", "Actuality Duration", "Type of  Data in VIFE",
    "Time Point", "VIF is in ASCII", "Unit for H.C.A.", "Fabrication No",
    "(Enhanced) Identification", "Bus Address",
};

// Minimum and maximum are swapped against the EN 13757-3 function field codes.
constexpr std::array<std::string_view, 4> kFunctionFields = {
    "Instantaneous Value", "Minimun Value", "Maximum Value", "Value During Error State",
};

// 24 and 48 bits were added after 64, so the order is not by size.
constexpr std::array<std::string_view, 8> kDimensions = {
    "8", "16", "32", "64", "24", "48", "32 Real", "Variable Length",
};

// The eleven unit texts are just their own indexes written out, so the index stored in the file
// and the text shown for it agree: index 7 shows as "7". Only indexes 0 to 10 have an entry.
constexpr std::array<std::string_view, 11> kUnits = {
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
};

// Divisions by 10^7..10^9 were added after the multiplications.
constexpr std::array<std::string_view, 19> kPostOperations = {
    "None", " : 10", " : 100", " : 1000", " : 10000", " : 100000", " : 1000000",
    " * 10", " * 100", " * 1000", " * 10000", " * 100000", " * 1000000", " * 10000000",
    " * 100000000", " * 1000000000", " : 10000000", " : 100000000", " : 1000000000",
};

// The index in each entry's leading comment is the number stored for that entry, so an entry can
// only be appended at the end. Entry 0 is the kVifeNotSelected value that vife_list_index falls
// back to for stored values of 152 and above. Entry 108 is a separate list entry and not that
// fallback.
constexpr std::array<std::string_view, 152> kVife = {
    /*   0 */ "Not Selected",
    /*   1 */ "Credit of the nominal local legal currency units",
    /*   2 */ "Debit of the nominal local legal currency units",
    /*   3 */ "Access Number (transmission count)",
    /*   4 */ "Medium (as in fixed header)",
    /*   5 */ "Manufacturer (as in fixed header)",
    /*   6 */ "Parameter set identification",
    /*   7 */ "Model/Version",
    /*   8 */ "Hardware Version #",
    /*   9 */ "Firmware Version #",
    /*  10 */ "Software Version #",
    /*  11 */ "Customer Location",
    /*  12 */ "Customer",
    /*  13 */ "Access Code User",
    /*  14 */ "Access Code Operator",
    /*  15 */ "Access Code System Operator",
    /*  16 */ "Access Code Developer",
    /*  17 */ "Password",
    /*  18 */ "Error flags (binary)",
    /*  19 */ "Error mask",
    /*  20 */ "Digital Output (binary)",
    /*  21 */ "Digital Input (binary)",
    /*  22 */ "Baudrate [Baud]",
    /*  23 */ "response delay time [bittimes]",
    /*  24 */ "Retry",
    /*  25 */ "First storage # for cyclic storage",
    /*  26 */ "Last storage # for cyclic storage",
    /*  27 */ "Size of storage block",
    /*  28 */ "Storage interval [sec(s)..day(s)]",
    /*  29 */ "Storage interval month(s)",
    /*  30 */ "Storage interval year(s)",
    /*  31 */ "Duration since last readout[sec(s)..day(s)]",
    /*  32 */ "Start (date/time) of tariff",
    /*  33 */ "Duration of tariff (nn=01..11:min to day)",
    /*  34 */ "Period of tariff [sec(s) to day(s)]",
    /*  35 */ "Period of tariff months(s)",
    /*  36 */ "Period of tariff year(s)",
    /*  37 */ "dimensionless/ no VIF",
    /*  38 */ "Volts ",
    /*  39 */ "Ampere",
    /*  40 */ "Reset counter",
    /*  41 */ "Comulation counter",
    /*  42 */ "Control signal",
    /*  43 */ "Day of week",
    /*  44 */ "Week number",
    /*  45 */ "Time point of day change",
    /*  46 */ "State of parameter activation",
    /*  47 */ "Special supplier information",
    /*  48 */ "Duration since last comulation [hour(s)..year(s)]",
    /*  49 */ "Operation time battery [hour(s)..year(s)]",
    /*  50 */ "Date and time of battery change",
    /*  51 */ "Energy MWh",
    /*  52 */ "Energy GJ",
    /*  53 */ "Volume ",
    /*  54 */ "Mass",
    /*  55 */ "Volume 0,1 feet^3",
    /*  56 */ "Volume 0,1 american gallon",
    /*  57 */ "Volume 1 american gallon",
    /*  58 */ "Volume flow 0,001 american gallon/min",
    /*  59 */ "Volume flow 1 american gallon/min",
    /*  60 */ "Volume flow 1 american gallon/h",
    /*  61 */ "Power MW",
    /*  62 */ "Power GJ/h",
    /*  63 */ "Flow Temperature",
    /*  64 */ "Return Temperature",
    /*  65 */ "Temperature Difference",
    /*  66 */ "External Temperature",
    /*  67 */ "Cold/Warm Temperature Limit °F",
    /*  68 */ "Cold/Worm Temperature Limit °C",
    /*  69 */ "Cumul. count max power",
    /*  70 */ "per second",
    /*  71 */ "per minute",
    /*  72 */ "per hour",
    /*  73 */ "per day",
    /*  74 */ "per week",
    /*  75 */ "per month",
    /*  76 */ "per year",
    /*  77 */ "per revolution/measurement",
    /*  78 */ "increment per input pulse on input channel",
    /*  79 */ "increment per output pulse on output channel",
    /*  80 */ "per liter",
    /*  81 */ "per m^3",
    /*  82 */ "per kg",
    /*  83 */ "per K (Kelvin)",
    /*  84 */ "per kWh",
    /*  85 */ "per GJ",
    /*  86 */ "per kW",
    /*  87 */ "per (K*l)(Kelvin*liter) ",
    /*  88 */ "per V (Volt)",
    /*  89 */ "per A (Ampere)",
    /*  90 */ "multiplied by sek",
    /*  91 */ "multiplied by sek/V",
    /*  92 */ "multiplied by sek/A",
    /*  93 */ "start date(/time) of",
    /*  94 */ "VIF contains uncorrected unit instead of corrected unit",
    /*  95 */ "Accumulation only if positive contributions",
    /*  96 */ "Accumulation of abs value only if negative contributions",
    /*  97 */ "upper/lower limit value",
    /*  98 */ "# of exceeds of lower/upper limit",
    /*  99 */ "Date(/time) of begin/end of first/last lower/upper limit exceed",
    /* 100 */ "Duration of limit exceed",
    /* 101 */ "Duration of first/last",
    /* 102 */ "Date(/time) of first/last begin/end",
    /* 103 */ "Multiplicative currection factor",
    /* 104 */ "Additive correction constant * unit of VIF (offset)",
    /* 105 */ "Moltiplicative correction factor: 10^3",
    /* 106 */ "future value",
    /* 107 */ "next VIFE's and data of this block are manufacturer specific",
    /* 108 */ "None",
    /* 109 */ "Too many DIFE's",
    /* 110 */ "Storage number not implemented",
    /* 111 */ "Unit number not implemented",
    /* 112 */ "Tariff number not implemented",
    /* 113 */ "Function not implemented",
    /* 114 */ "Data class not implemented",
    /* 115 */ "Data size not implemented",
    /* 116 */ "Too many VIFE's",
    /* 117 */ "Illegal VIF-Group",
    /* 118 */ "Illegal VIF-Exponent",
    /* 119 */ "VIF/DIF mismatch",
    /* 120 */ "Unimplemented action",
    /* 121 */ "No data available (undefined value)",
    /* 122 */ "Data overflow",
    /* 123 */ "Data underflow",
    /* 124 */ "Data error",
    /* 125 */ "Premature end of record ",
    /* 126 */ "Security Key",
    /* 127 */ "Remote control (devicespecific e.g. gas valve)",
    /* 128 */ "Operator specific data",
    /* 129 */ "Time point second (0 to 59)",
    /* 130 */ "Data container for wireless M-Bus protocol",
    /* 131 */ "Period of nominal data transmissions [sec(s) to day(s)]",
    /* 132 */ "RF level units: dBm",
    /* 133 */ "Daylight savings (beginning, ending, deviation) data type K",
    /* 134 */ "Listening window management data type L",
    /* 135 */ "Remaining battery life time (days)",
    /* 136 */ "Number times the meter was stopped",
    /* 137 */ "Reactive energy",
    /* 138 */ "Apparent energy",
    /* 139 */ "Energy",
    /* 140 */ "Reactive power",
    /* 141 */ "Relative humidity",
    /* 142 */ "Volume",
    /* 143 */ "Phase U-U (volt. to volt.)",
    /* 144 */ "Phase U-I (volt. to current)",
    /* 145 */ "Frequency",
    /* 146 */ "Apparent power",
    /* 147 */ "Reserved for alternate non-metric unit system",
    /* 148 */ "Value at base conditions",
    /* 149 */ "Value during lower (u= 0), upper (u = 1) limit exceed",
    /* 150 */ "Leakage values",
    /* 151 */ "Overflow values",
};

// Swap_IN has two values: 0 shows "None" and 1 shows "Type 1".
constexpr std::array<std::string_view, 2> kSwapTypes = {"None", "Type 1"};
// Var_List_Type has two values: 0 shows "By Type" and 1 shows "By Position".
constexpr std::array<std::string_view, 2> kVarListTypes = {"By Type", "By Position"};
// clang-format on

}  // namespace

// The spans returned here and below refer to namespace-scope constexpr arrays with static storage.
// They stay valid for the whole run, and a caller may keep one without copying the texts.
std::span<const std::string_view> data_type_list() { return kDataTypes; }

// Works on the data type's own text, so the unit shown and the list entry can never disagree. For
// "Energy (Wh)" the last '(' is at 7 and the last ')' is at 10, so substr(8, 2) gives "Wh". Only
// the two ASCII parentheses are searched for, so a multi-byte unit such as "m³" is returned whole.
std::string_view data_type_unit(int type) {
    // A negative type or one at or past the 26 entries (for example -1 or 26) has no text and
    // gives an empty unit, not an out-of-range read.
    if (type < 0 || static_cast<size_t>(type) >= kDataTypes.size()) return {};
    const std::string_view text = kDataTypes[static_cast<size_t>(type)];
    // rfind takes the last pair of parentheses, so a text with an earlier parenthesised part still
    // yields the bracket at its end.
    const size_t open = text.rfind('(');
    const size_t close = text.rfind(')');
    // A text without both parentheses, such as "On Time" or "Time Point", gives empty. So does one
    // whose last ')' comes before its last '('.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
    // The result is a view into the static table, not a copy, so it stays valid after the call.
    return text.substr(open + 1, close - open - 1);
}
// Each list function returns its whole table in stored order, so a list's position is the index
// written to and read from the file.
std::span<const std::string_view> function_field_list() { return kFunctionFields; }
std::span<const std::string_view> dimension_list() { return kDimensions; }
std::span<const std::string_view> unit_list() { return kUnits; }
std::span<const std::string_view> post_operation_list() { return kPostOperations; }
std::span<const std::string_view> vife_list() { return kVife; }
std::span<const std::string_view> swap_list() { return kSwapTypes; }
std::span<const std::string_view> var_list_type_list() { return kVarListTypes; }

// A stored uint8_t covers 0 to 255. The values 0 to 151 are their own list index, and 152 to 255
// show as entry 0, so a value of 255 shows "Not Selected" while 37 shows entry 37.
int vife_list_index(uint8_t vife) {
    return vife < kVife.size() ? vife : kVifeNotSelected;
}

}  // namespace gatecraft
