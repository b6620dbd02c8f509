// The description tables as data, one row per code or code range, and the one
// lookup that walks a record's VIF and VIFEs through them.
#include "scan/vif_tables.h"

#include <algorithm>
#include <array>

namespace gatecraft::scan {
namespace {

using B = ExponentBits;
using D = DateRule;

// Primary VIF, bits 0-6.
constexpr DescriptionRow kPrimary[] = {
    // E000 0nnn  energy Wh, 10^(nnn-3)
    {0x00, 0x07, "Energy Wh", 0, B::n, -3},
    // E000 1nnn  energy J, 10^nnn
    {0x08, 0x0F, "Energy J", 1, B::n, 0},
    // E001 0nnn  volume m3, 10^(nnn-6)
    {0x10, 0x17, "Volume m3", 2, B::n, -6},
    // E001 1nnn  mass kg, 10^(nnn-3)
    {0x18, 0x1F, "Mass kg", 3, B::n, -3},
    // E010 00nn  on time, nn = s, min, h, d
    {0x20, 0x20, "On Time Seconds", 4},
    {0x21, 0x21, "On Time Minutes", 4},
    {0x22, 0x22, "On Time Hours", 4},
    {0x23, 0x23, "On Time Days", 4},
    // E010 01nn  operating time
    {0x24, 0x24, "Operating Time Seconds", 5},
    {0x25, 0x25, "Operating Time Minutes", 5},
    {0x26, 0x26, "Operating Time Hours", 5},
    {0x27, 0x27, "Operating Time Days", 5},
    // E010 1nnn  power W, 10^(nnn-3)
    {0x28, 0x2F, "Power W", 6, B::n, -3},
    // E011 0nnn  power J/h, 10^nnn
    {0x30, 0x37, "Power J/h", 7, B::n, 0},
    // E011 1nnn  volume flow m3/h, 10^(nnn-6)
    {0x38, 0x3F, "Volume Flow m3/h", 8, B::n, -6},
    // E100 0nnn  volume flow m3/min, 10^(nnn-7)
    {0x40, 0x47, "Volume Flow ext. m3/min", 9, B::n, -7},
    // E100 1nnn  volume flow m3/s, 10^(nnn-9)
    {0x48, 0x4F, "Volume Flow ext. m3/s", 10, B::n, -9},
    // E101 0nnn  mass flow kg/h, 10^(nnn-3)
    {0x50, 0x57, "Mass Flow kg/h", 11, B::n, -3},
    // E101 10nn  flow temperature, 10^(nn-3)
    {0x58, 0x5B, "Flow Temperature \u00B0C", 12, B::m, -3},
    // E101 11nn  return temperature
    {0x5C, 0x5F, "Return Temperature \u00B0C", 13, B::m, -3},
    // E110 00nn  temperature difference
    {0x60, 0x63, "Temperature Difference K", 14, B::m, -3},
    // E110 01nn  external temperature
    {0x64, 0x67, "External Temperature \u00B0C", 15, B::m, -3},
    // E110 10nn  pressure bar
    {0x68, 0x6B, "Pressure bar", 16, B::m, -3},
    // E110 110x  time point: text and type by the data field
    {0x6C, 0x6D, "", 20, B::none, 0, D::time_point},
    // E110 1110  units for heat cost allocators
    {0x6E, 0x6E, "Units for H.C.A.", 22},
    // E110 1111  reserved
    {0x6F, 0x6F, "", -1},
    // E111 00nn  averaging duration
    {0x70, 0x70, "Averaging Duration Seconds", 17},
    {0x71, 0x71, "Averaging Duration Minutes", 17},
    {0x72, 0x72, "Averaging Duration Hours", 17},
    {0x73, 0x73, "Averaging Duration Days", 17},
    // E111 01nn  actuality duration
    {0x74, 0x74, "Actuality Duration Seconds", 18},
    {0x75, 0x75, "Actuality Duration Minutes", 18},
    {0x76, 0x76, "Actuality Duration Hours", 18},
    {0x77, 0x77, "Actuality Duration Days", 18},
    // E111 1000 .. 1111  single codes
    {0x78, 0x78, "Fabrication No", 23},
    {0x79, 0x79, "Identification", 24},
    {0x7A, 0x7A, "Bus Address", 25},
    {0x7B, 0x7B, "", 19},  // the FB table gives the text
    {0x7C, 0x7C, "Vif in following String", 21, B::none, 0, D::characters},
    {0x7D, 0x7D, "", 19},  // the FD table gives the text
    {0x7E, 0x7E, "Any VIF", -1},
    {0x7F, 0x7F, "Manufacturer Specific", -1},
};

// First VIFE after VIF FD, bits 0-6.
constexpr DescriptionRow kFd[] = {
    // E000 00nn  credit, 10^(nn-3) currency units
    {0x00, 0x03, "Credit of (currency units)", 1, B::m, -3},
    // E000 01nn  debit
    {0x04, 0x07, "Debit of (currency units)", 2, B::m, -3},
    // E000 1000 .. E010 0010  single codes
    {0x08, 0x08, "Unique message Identification", 3},
    {0x09, 0x09, "Device Type", 4},
    {0x0A, 0x0A, "Manufacturer", 5},
    {0x0B, 0x0B, "Parameter Set Identification", 6},
    {0x0C, 0x0C, "Model Version", 7},
    {0x0D, 0x0D, "Hardware Version Number", 8},
    {0x0E, 0x0E, "Metrology (Firmware) Version Number", 9},
    {0x0F, 0x0F, "Other Software Version Number", 10},
    {0x10, 0x10, "Customer LOcation", 11},
    {0x11, 0x11, "Customer", 12},
    {0x12, 0x12, "Access Code User", 13},
    {0x13, 0x13, "Access Code Operator", 14},
    {0x14, 0x14, "Access Code System Operator", 15},
    {0x15, 0x15, "Access Code Developer", 16},
    {0x16, 0x16, "Password", 17},
    {0x17, 0x17, "Error Flag (Binary)", 18},
    {0x18, 0x18, "Error Mask", 19},
    {0x19, 0x19, "Security Key", 126},
    {0x1A, 0x1A, "Digital Output (Binary)", 20},
    {0x1B, 0x1B, "Digital Input (Binary)", 21},
    {0x1C, 0x1C, "Baudrate [Baud]", 22},
    {0x1D, 0x1D, "Responce Delay Time [Bit-Times]", 23},
    {0x1E, 0x1E, "Retry", 24},
    {0x1F, 0x1F, "Remote Control (Device Specific e.g. Gas Value)", 127},
    {0x20, 0x20, "First Storage Number for Cyclic Storage", 25},
    {0x21, 0x21, "Last Storage Number for Cyclic Storage", 26},
    {0x22, 0x22, "Size of Storage Block", 27},
    // E010 0011  reserved
    {0x23, 0x23, "Reserved", -1},
    // E010 01nn  storage interval
    {0x24, 0x24, "Storage Interval Second(s)", 28},
    {0x25, 0x25, "Storage Interval Minute(s)", 28},
    {0x26, 0x26, "Storage Interval Hour(s)", 28},
    {0x27, 0x27, "Storage Interval Day(s)", 28},
    {0x28, 0x28, "Storage Interval Month(s)", 29},
    {0x29, 0x29, "Storage Interval Year(s)", 30},
    {0x2A, 0x2A, "Operator Specific Data", 128},
    {0x2B, 0x2B, "Time Point Second (0 to 59)", 129},
    // E010 11nn  duration since last readout
    {0x2C, 0x2C, "Duration Since Last Readout Second(s)", 31},
    {0x2D, 0x2D, "Duration Since Last Readout Minute(s)", 31},
    {0x2E, 0x2E, "Duration Since Last Readout Hour(s)", 31},
    {0x2F, 0x2F, "Duration Since Last Readout Day(s)", 31},
    // E011 0000 .. 0011  tariff start and duration
    {0x30, 0x30, "Start (Date/Time) of Tariff", 32},
    {0x31, 0x31, "Duration of Tariff Minute(s)", 33},
    {0x32, 0x32, "Duration of Tariff Hour(s)", 33},
    {0x33, 0x33, "Duration of Tariff Day(s)", 33},
    // E011 01nn  period of tariff
    {0x34, 0x34, "Period of Tariff Second(s)", 34},
    {0x35, 0x35, "Period of Tariff Minute(s)", 34},
    {0x36, 0x36, "Period of Tariff Hour(s)", 34},
    {0x37, 0x37, "Period of Tariff Day(s)", 34},
    {0x38, 0x38, "Period of Tariff Month(s)", 35},
    {0x39, 0x39, "Period of Tariff Year(s)", 36},
    {0x3A, 0x3A, "Dimensionless / No VIF", 37},
    {0x3B, 0x3B, "Data Container for Wireless M-Bus Protocol", 130},
    // E011 11nn  period of nominal data transmissions
    {0x3C, 0x3C, "Period of Nominal Data Transmissions Second(s)", 131},
    {0x3D, 0x3D, "Period of Nominal Data Transmissions Minute(s)", 131},
    {0x3E, 0x3E, "Period of Nominal Data Transmissions Hour(s)", 131},
    {0x3F, 0x3F, "Period of Nominal Data Transmissions Day(s)", 131},
    // E100 nnnn  volts, 10^(nnnn-9)
    {0x40, 0x4F, "Electric Units Volts", 38, B::k, -9},
    // E101 nnnn  amperes, 10^(nnnn-12)
    {0x50, 0x5F, "Electric Units A", 39, B::k, -12},
    // E110 0000 .. 0111  single codes
    {0x60, 0x60, "Reset Counter", 40},
    {0x61, 0x61, "Cumulation Counter", 41},
    {0x62, 0x62, "Control Signal", 42},
    {0x63, 0x63, "Day of Week", 43},
    {0x64, 0x64, "Week Number", 44},
    {0x65, 0x65, "Time Point of Day Change", 45},
    {0x66, 0x66, "State of Parameter Activation", 46},
    {0x67, 0x67, "Special Supplier Information", 47},
    // E110 10pp  duration since last cumulation, pp = h, d, month, year
    {0x68, 0x68, "Duration Since Last Cumulation Hour(s)", 48},
    {0x69, 0x69, "Duration Since Last Cumulation Day(s)", 48},
    {0x6A, 0x6A, "Duration Since Last Cumulation Month(s)", 48},
    {0x6B, 0x6B, "Duration Since Last Cumulation Year(s)", 48},
    // E110 11pp  operating time battery
    {0x6C, 0x6C, "Operating Time Battery Hour(s)", 49},
    {0x6D, 0x6D, "Operating Time Battery Day(s)", 49},
    {0x6E, 0x6E, "Operating Time Battery Month(s)", 49},
    {0x6F, 0x6F, "Operating Time Battery Year(s)", 49},
    // E111 0000 .. 0101  single codes
    {0x70, 0x70, "Date and Time of Battery Change", 50},
    {0x71, 0x71, "RF Level Units: dBm", 132},
    {0x72, 0x72, "Daylight Savings (Beginning, Ending, Deviation) Data Type K", 133},
    {0x73, 0x73, "Listening Window Management Data Type L", 134},
    {0x74, 0x74, "Remaining Battery Life Time (Days)", 135},
    {0x75, 0x75, "Number Times the Meter Was Stopped", 136},
    // E111 0110 .. 1111  reserved
    {0x76, 0x7F, "Reserved", -1},
};

// First VIFE after VIF FB, bits 0-6; codes without a row are reserved.
constexpr DescriptionRow kFb[] = {
    // E000 000n  energy MWh, 10^(n-1)
    {0x00, 0x01, "Energy MWh", 51, B::b, -1},
    // E000 001n  reactive energy kVARh, 10^n
    {0x02, 0x03, "Reactive Energy kVARh", 137, B::b, 0},
    // E000 010n  apparent energy kVAh, 10^n
    {0x04, 0x05, "Apparent Energy kVAh", 138, B::b, 0},
    // E000 100n  energy GJ, 10^(n-1)
    {0x08, 0x09, "Energy GJ", 52, B::b, -1},
    // E000 11nn  energy MCal, 10^(nn-1)
    {0x0C, 0x0F, "Energy MCal", 139, B::m, -1},
    // E001 000n  volume m3, 10^(n+2)
    {0x10, 0x11, "Volume m3", 53, B::b, 2},
    // E001 01nn  reactive power kVAR, 10^(nn-3)
    {0x14, 0x17, "Reactive Power kVAR", 140, B::m, -3},
    // E001 100n  mass t, 10^(n+2)
    {0x18, 0x19, "Volume t", 54, B::b, 2},
    // E001 101n  relative humidity %, 10^(n-1)
    {0x1A, 0x1B, "Relative Humidity %", 141, B::b, -1},
    // E010 0000 .. 0110  non-metric volumes and flows
    {0x20, 0x20, "Volume Feet 3", 142},
    {0x21, 0x21, "Volume 0,1 Feet 3", 55},
    {0x22, 0x22, "Volume 0,1 American Gallon", 56},
    {0x23, 0x23, "Volume 1 American Gallon", 57},
    {0x24, 0x24, "Volume Flow 0,001 American Gallon/min", 58},
    {0x25, 0x25, "Volume Flow 1 American Gallon/min", 59},
    {0x26, 0x26, "Volume Flow 1 American Gallon/h", 60},
    // E010 100n  power MW, 10^(n-1)
    {0x28, 0x29, "Power MW", 61, B::b, -1},
    // E010 101x  phases
    {0x2A, 0x2A, "Phase U-U (Volt. to Volt.)", 143},
    {0x2B, 0x2B, "Phase U-I (Volt. to Current)", 144},
    // E010 11nn  frequency Hz, 10^(nn-3)
    {0x2C, 0x2F, "Frequency Hz", 145, B::m, -3},
    // E011 000n  power GJ/h, 10^(n-1)
    {0x30, 0x31, "Power GJ/h", 62, B::b, -1},
    // E011 01nn  apparent power kVA, 10^(nn-3)
    {0x34, 0x37, "Apparent Power kVA", 146, B::m, -3},
    // E101 10nn .. E110 01nn  temperatures in Fahrenheit, 10^(nn-3)
    {0x58, 0x5B, "Flow Temperature \u00B0F", 63, B::m, -3},
    {0x5C, 0x5F, "Return Temperature \u00B0F", 64, B::m, -3},
    {0x60, 0x63, "Temperature Difference \u00B0F", 65, B::m, -3},
    {0x64, 0x67, "External Temperature \u00B0F", 66, B::m, -3},
    // E111 0xnn  temperature limits, 10^(nn-3)
    {0x70, 0x73, "Cold / Warm Temperature Limit \u00B0F", 67, B::m, -3},
    {0x74, 0x77, "Cold / Warm Temperature Limit \u00B0C", 68, B::m, -3},
    // E111 1nnn  cumulated maximum of active power W, 10^(nnn-3)
    {0x78, 0x7F, "Cum. Max. of Active Power W", 69, B::n, -3},
};

constexpr DescriptionRow kFbReserved{0x00, 0x7F, "Reserved", -1};

// Combinable VIFEs, bits 0-6. Every text is appended to the description.
constexpr DescriptionRow kCombinable[] = {
    // E000 0xxx  record errors
    {0x00, 0x00, " - None", 108},
    {0x01, 0x01, " - Too Many DIFEs", 109},
    {0x02, 0x02, " - Storage Number not Implemented", 110},
    {0x03, 0x03, " - Unit Number not Implemented", 111},
    {0x04, 0x04, " - Tariff Number not Implemented", 112},
    {0x05, 0x05, " - Function not Implemented", 113},
    {0x06, 0x06, " - Data Class not Implemented", 114},
    {0x07, 0x07, " - Data Size not Implemented", 115},
    {0x08, 0x0A, " - Reserved", -1},
    // E000 1011 .. 1111  VIF errors
    {0x0B, 0x0B, " - Too Many VIFEs", 116},
    {0x0C, 0x0C, " - Illegal VIF-Group", 117},
    {0x0D, 0x0D, " - Illegal VIF-Exponent", 118},
    {0x0E, 0x0E, " - VIF / DIF Mismatch", 119},
    {0x0F, 0x0F, " - Unimplemented Action", 120},
    {0x10, 0x14, " - Reserved", -1},
    // E001 0101 .. 1000  data errors
    {0x15, 0x15, " - No Data Available (Undefined Value)", 121},
    {0x16, 0x16, " - Data Overflow", 122},
    {0x17, 0x17, " - Data Underflow", 123},
    {0x18, 0x18, " - Data Error", 124},
    {0x19, 0x1B, " - Reserved", -1},
    {0x1C, 0x1C, " - Premature End of Record", 125},
    {0x1D, 0x1F, " - Reserved", -1},
    // E010 0nnn  per time unit
    {0x20, 0x20, " - Per Second", 70},
    {0x21, 0x21, " - Per Minute", 71},
    {0x22, 0x22, " - Per Hour", 72},
    {0x23, 0x23, " - Per Day", 73},
    {0x24, 0x24, " - Per Week", 74},
    {0x25, 0x25, " - Per Month", 75},
    {0x26, 0x26, " - Per Year", 76},
    {0x27, 0x27, " - Per Revolution / Measurement", 77},
    // E010 10pp  increment per pulse
    {0x28, 0x28, " - Increment per Input Pulse on Input Channel 0", 78},
    {0x29, 0x29, " - Increment per Input Pulse on Input Channel 1", 78},
    {0x2A, 0x2A, " - Increment per Output Pulse on Output Channel 0", 79},
    {0x2B, 0x2B, " - Increment per Output Pulse on Output Channel 1", 79},
    // E010 11xx .. E011 1000  per unit, multiplied by
    {0x2C, 0x2C, " - Per Liter", 80},
    {0x2D, 0x2D, " - Per m3", 81},
    {0x2E, 0x2E, " - Per kg", 82},
    {0x2F, 0x2F, " - Per K (Kelvin)", 83},
    {0x30, 0x30, " - Per kWh", 84},
    {0x31, 0x31, " - Per GJ", 85},
    {0x32, 0x32, " - Per kW", 86},
    {0x33, 0x33, " - Per (K*l)(Kelvin * Litre)", 87},
    {0x34, 0x34, " - Per V (Volt)", 88},
    {0x35, 0x35, " - Per (A) (Ampere)", 89},
    {0x36, 0x36, " - Multiplied by s", 90},
    {0x37, 0x37, " - Multiplied by s / V", 91},
    {0x38, 0x38, " - Multiplied by s / A", 92},
    // E011 1001 .. 1111  conditions
    {0x39, 0x39, " - Start Date (/Time) of", 93},
    {0x3A, 0x3A, " - VIF Contains Uncorrect Unit or Value at Metering Conditions Instead of Converted Unit", 94},
    {0x3B, 0x3B, " - Accumulation Only if Positive Contributions (Forward Flow Contribution)", 95},
    {0x3C, 0x3C, " - Accumulation of abs Value Only if Negative Contributions (Backward Flow)", 96},
    {0x3D, 0x3D, " - Reserved for Alternate non-metric Unit System (according to Annex C)", 147},
    {0x3E, 0x3E, " - Value at Base Conditions", 148},
    {0x3F, 0x3F, " - Reserved", -1},
    // E100 u000 .. u111  limit values, u = lower/upper
    {0x40, 0x40, " - Lower Limit Value", 97},
    {0x41, 0x41, " - # of Exceeds of Lower Limit", 98},
    {0x42, 0x42, " - Date(/Time) of Begin of First Lower Limit Exceed", 99, B::none, 0, D::date},
    {0x43, 0x43, " - Date(/Time) of End of First Lower Limit Exceed", 99, B::none, 0, D::date},
    {0x44, 0x45, " - Reserved", -1},
    {0x46, 0x46, " - Date(/Time) of Begin of Last Lower Limit Exceed", 99, B::none, 0, D::date},
    {0x47, 0x47, " - Date(/Time) of End of Last Lower Limit Exceed", 99, B::none, 0, D::date},
    {0x48, 0x48, " - Upper Limit Value", 97},
    {0x49, 0x49, " - # of Exceeds of Upper Limit", 98},
    {0x4A, 0x4A, " - Date(/Time) of Begin of First Upper Limit Exceed", 99, B::none, 0, D::date},
    {0x4B, 0x4B, " - Date(/Time) of End of First Upper Limit Exceed", 99, B::none, 0, D::date},
    {0x4C, 0x4D, " - Reserved", -1},
    {0x4E, 0x4E, " - Date(/Time) of Begin of Last Upper Limit Exceed", 99, B::none, 0, D::date},
    {0x4F, 0x4F, " - Date(/Time) of End of Last Upper Limit Exceed", 99, B::none, 0, D::date},
    // E101 ufnn  duration of limit exceed, u = lower/upper, f = first/last
    {0x50, 0x50, " - Duration 00 of First Lower Limit Exceed", 100},
    {0x51, 0x51, " - Duration 01 of First Lower Limit Exceed", 100},
    {0x52, 0x52, " - Duration 02 of First Lower Limit Exceed", 100},
    {0x53, 0x53, " - Duration 03 of First Lower Limit Exceed", 100},
    {0x54, 0x54, " - Duration 00 of Last Lower Limit Exceed", 100},
    {0x55, 0x55, " - Duration 01 of Last Lower Limit Exceed", 100},
    {0x56, 0x56, " - Duration 02 of Last Lower Limit Exceed", 100},
    {0x57, 0x57, " - Duration 03 of Last Lower Limit Exceed", 100},
    {0x58, 0x58, " - Duration 00 of First Upper Limit Exceed", 100},
    {0x59, 0x59, " - Duration 01 of First Upper Limit Exceed", 100},
    {0x5A, 0x5A, " - Duration 02 of First Upper Limit Exceed", 100},
    {0x5B, 0x5B, " - Duration 03 of First Upper Limit Exceed", 100},
    {0x5C, 0x5C, " - Duration 00 of Last Upper Limit Exceed", 100},
    {0x5D, 0x5D, " - Duration 01 of Last Upper Limit Exceed", 100},
    {0x5E, 0x5E, " - Duration 02 of Last Upper Limit Exceed", 100},
    {0x5F, 0x5F, " - Duration 03 of Last Upper Limit Exceed", 100},
    // E110 0fnn  duration of first/last
    {0x60, 0x60, " - Duration 00 of First", 101},
    {0x61, 0x61, " - Duration 01 of First", 101},
    {0x62, 0x62, " - Duration 02 of First", 101},
    {0x63, 0x63, " - Duration 03 of First", 101},
    {0x64, 0x64, " - Duration 00 of Last", 101},
    {0x65, 0x65, " - Duration 01 of Last", 101},
    {0x66, 0x66, " - Duration 02 of Last", 101},
    {0x67, 0x67, " - Duration 03 of Last", 101},
    // E110 1xxx  values during exceeds, leakage, overflow, date of first/last
    {0x68, 0x68, " - Value During Lower Limit Exceed", 149},
    {0x69, 0x69, " - Leakage Values", 150},
    {0x6A, 0x6A, " - Date(/Time) of Begin of First", 102, B::none, 0, D::date},
    {0x6B, 0x6B, " - Date(/Time) of End of First", 102, B::none, 0, D::date},
    {0x6C, 0x6C, " - Value During Upper Limit Exceed", 149},
    {0x6D, 0x6D, " - Overflow Values", 151},
    {0x6E, 0x6E, " - Date(/Time) of Begin of Last", 102, B::none, 0, D::date},
    {0x6F, 0x6F, " - Date(/Time) of End of Last", 102, B::none, 0, D::date},
    // E111 0nnn  multiplicative correction factor, 10^(nnn-6)
    {0x70, 0x70, " - Moltiplicative Correction Factor: 10^(-6)", 103, B::n, -6},
    {0x71, 0x71, " - Moltiplicative Correction Factor: 10^(-5)", 103, B::n, -6},
    {0x72, 0x72, " - Moltiplicative Correction Factor: 10^(-4)", 103, B::n, -6},
    {0x73, 0x73, " - Moltiplicative Correction Factor: 10^(-3)", 103, B::n, -6},
    {0x74, 0x74, " - Moltiplicative Correction Factor: 10^(-2)", 103, B::n, -6},
    {0x75, 0x75, " - Moltiplicative Correction Factor: 10^(-1)", 103, B::n, -6},
    {0x76, 0x76, " - Moltiplicative Correction Factor: 10^(0)", 103, B::n, -6},
    {0x77, 0x77, " - Moltiplicative Correction Factor: 10^(1)", 103, B::n, -6},
    // E111 10nn  additive correction constant, 10^(nn-3)
    {0x78, 0x78, " - Additive Correction Constant: 10^(-3) * Unit of VIF", 104, B::m, -3},
    {0x79, 0x79, " - Additive Correction Constant: 10^(-2) * Unit of VIF", 104, B::m, -3},
    {0x7A, 0x7A, " - Additive Correction Constant: 10^(-1) * Unit of VIF", 104, B::m, -3},
    {0x7B, 0x7B, " - Additive Correction Constant: 10^(0) * Unit of VIF", 104, B::m, -3},
    // E111 1100  extension: the next VIFE selects a phase (no text of its own)
    {0x7C, 0x7C, "", -1},
    // E111 1101 .. 1111
    {0x7D, 0x7D, " - Multiplicative Cerrection Factor: 10^(3)", 105, B::none, 3},
    {0x7E, 0x7E, " - Future Value", 106},
    {0x7F, 0x7F, " - Next VIFEs and Data of This Block Are Manufacturer Specific", 107},
};

// The VIFE after a combinable 7C, bits 0-6.
struct ExtensionText {
    uint8_t code;
    std::string_view text;
};
constexpr ExtensionText kAfter7C[] = {
    {0x01, " - At Phase L1"},
    {0x02, " - At Phase L2"},
    {0x03, " - At Phase L3"},
    {0x04, " - At Neutral (N)"},
    {0x05, " - Between Phase L1 and L2"},
    {0x06, " - Between Phase L2 and L3"},
    {0x07, " - Between Phase L3 and L1"},
    {0x10, " - Accumulation of abs. Value for Both Positive and Negative Contribution (Absolute Count)"},
};

// Row index per code (0xFF: no row), built at compile time so that every
// lookup is one array access. Building fails to compile when rows overlap.
template <size_t N>
constexpr std::array<uint8_t, 128> index_of(const DescriptionRow (&rows)[N]) {
    std::array<uint8_t, 128> index{};
    index.fill(0xFF);
    for (size_t r = 0; r < N; ++r) {
        for (int c = rows[r].first; c <= rows[r].last; ++c) {
            if (index[c] != 0xFF) throw "overlapping rows";
            index[c] = static_cast<uint8_t>(r);
        }
    }
    return index;
}

constexpr auto kPrimaryIndex = index_of(kPrimary);
constexpr auto kFdIndex = index_of(kFd);
constexpr auto kFbIndex = index_of(kFb);
constexpr auto kCombinableIndex = index_of(kCombinable);

constexpr bool covers_all(const std::array<uint8_t, 128>& index) {
    for (uint8_t i : index) {
        if (i == 0xFF) return false;
    }
    return true;
}
static_assert(covers_all(kPrimaryIndex) && covers_all(kFdIndex) && covers_all(kCombinableIndex));

}  // namespace

int row_exponent(const DescriptionRow& row, uint8_t code) {
    switch (row.bits) {
        case ExponentBits::none: return row.offset;
        case ExponentBits::b: return (code & 0x01) + row.offset;
        case ExponentBits::m: return (code & 0x03) + row.offset;
        case ExponentBits::n: return (code & 0x07) + row.offset;
        case ExponentBits::k: return (code & 0x0F) + row.offset;
    }
    return 0;
}

const DescriptionRow& primary_vif_row(uint8_t vif) { return kPrimary[kPrimaryIndex[vif & 0x7F]]; }
const DescriptionRow& fd_vife_row(uint8_t vife) { return kFd[kFdIndex[vife & 0x7F]]; }
const DescriptionRow& fb_vife_row(uint8_t vife) {
    const uint8_t r = kFbIndex[vife & 0x7F];
    return r == 0xFF ? kFbReserved : kFb[r];
}
const DescriptionRow& combinable_vife_row(uint8_t vife) {
    return kCombinable[kCombinableIndex[vife & 0x7F]];
}

std::string_view vife_7c_extension_text(uint8_t vife) {
    for (const auto& e : kAfter7C) {
        if (e.code == (vife & 0x7F)) return e.text;
    }
    return {};
}

std::string_view time_point_text(int data_field) {
    switch (data_field) {
        case 2: return "Time Point Date (Type G)";
        case 4: return "Time Point Date and Time (Type F)";
        case 3: return "Time Point Extended Time Point (Type J)";
        case 6: return "Time Point Extended Date and Time Point (Type I)";
        default: return {};
    }
}

std::span<const DescriptionRow> primary_vif_table() { return kPrimary; }
std::span<const DescriptionRow> fd_vife_table() { return kFd; }
std::span<const DescriptionRow> fb_vife_table() { return kFb; }
std::span<const DescriptionRow> combinable_vife_table() { return kCombinable; }

void describe(uint8_t vif, std::span<const uint8_t> vifes, int data_field, Description& out) {
    constexpr size_t kMaxVifes = 10;
    const size_t count = std::min(vifes.size(), kMaxVifes);

    const DescriptionRow& primary = primary_vif_row(vif);
    out.type_data = primary.code;
    out.type_data_vife = 0;
    out.exponent = row_exponent(primary, vif & 0x7F);
    out.value_text = ValueText::number;
    if (primary.date == DateRule::time_point) {
        out.text.assign(time_point_text(data_field));
        out.value_text = ValueText::time_point;
    } else {
        out.text.assign(primary.text);
        if (primary.date == DateRule::characters) out.value_text = ValueText::characters;
    }

    size_t first_combinable = count;  // none
    if (vif == 0xFD || vif == 0xFB) {
        if (count > 0) {
            const uint8_t code = vifes[0] & 0x7F;
            const DescriptionRow& row = vif == 0xFD ? fd_vife_row(code) : fb_vife_row(code);
            out.text.assign(row.text);
            if (row.code >= 0) out.type_data_vife = row.code;
            out.exponent += row_exponent(row, code);
            if (vifes[0] & 0x80) first_combinable = 1;
        }
    } else if ((vif & 0x80) && vif != 0xFE && vif != 0xFF) {
        first_combinable = 0;
    }

    for (size_t i = first_combinable; i < count; ++i) {
        const uint8_t code = vifes[i] & 0x7F;
        if (code == 0x7C) {
            // The extension selects its text with the following VIFE, which it
            // consumes; a 7C in the last looked-at position selects nothing.
            if (i + 1 < count) {
                ++i;
                out.text.append(vife_7c_extension_text(vifes[i]));
            }
        } else {
            const DescriptionRow& row = combinable_vife_row(code);
            out.text.append(row.text);
            if (out.type_data_vife == 0 && row.code >= 0) out.type_data_vife = row.code;
            out.exponent += row_exponent(row, code);
            if (row.date == DateRule::date) out.value_text = ValueText::date;
        }
        if ((vifes[i] & 0x80) == 0) break;
    }
}

}  // namespace gatecraft::scan
