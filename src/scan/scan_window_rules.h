// What the scan window decides without a screen: the checks of its fields and
// dialogs, the lines of its progress list, the wireless grid's cells and the
// wireless tree's lines. The window gathers its texts, calls these and shows
// the verdict with the text table's words.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text_source.h"
#include "scan/scan_engine.h"
#include "scan/wmbus_slave.h"

namespace gatecraft::scan {

// Text indexes of the scan window and its dialogs.
inline constexpr int kTextScanBusy = 426;           // "Another Scan Operation in Progress..."
inline constexpr int kTextStartSecondary = 427;
inline constexpr int kTextFinishSecondary = 428;
inline constexpr int kTextAnalyzerNotFound = 429;
inline constexpr int kTextConfigurationSaved = 430;
inline constexpr int kTextAppendQuestion = 437;
inline constexpr int kTextResetByteRange = 443;
inline constexpr int kTextStartRegisterRange = 506;
inline constexpr int kTextKeyCharacters = 603;
inline constexpr int kTextKeyLength = 604;
inline constexpr int kTextErrorRow = 708;
inline constexpr int kTextRowStartEmpty = 709;
inline constexpr int kTextRowStartRange = 710;
// How far a scan has got, and how it ended (the scan window and gatecraft-cli scan).
inline constexpr int kTextPrimaryProgress = 870;     // "Primary scan of "
inline constexpr int kTextMetersFound = 871;         // ", meters found: "
inline constexpr int kTextAtAddress = 872;           // ", address "
inline constexpr int kTextSecondaryProgress = 873;   // "Secondary scan, meters found: "
inline constexpr int kTextAtDigit = 874;             // ", digit "
inline constexpr int kTextOfEightDigits = 875;       // " of 8: "
inline constexpr int kTextFramesRead = 876;          // " frame(s) read, the next one did not come"
inline constexpr int kTextUnscaledValues = 877;      // " value(s) are published as the meter's integer..."
inline constexpr int kTextUnreadableStop = 878;      // "The secondary search stopped: the converter acknowledged "
inline constexpr int kTextUnreadableStopEnd = 879;   // " selections in a row ... kept."
inline constexpr int kTextMeterLimitStop = 880;      // "The secondary search stopped at "
inline constexpr int kTextMeterLimitStopEnd = 881;   // " meters, the most a gateway holds."

// The list entries of the wired form.
inline constexpr std::array<int, 8> kBaudRates{300, 600, 1200, 2400, 4800, 9600, 19200, 38400};
inline constexpr int kDefaultBaudIndex = 3;      // 2400
inline constexpr int kDefaultParityIndex = 1;    // EVEN
inline constexpr int kDefaultCutAfter = 3;
// Wireless modes by their position in the "Mode" list: S, T, N1, N2, C.
inline constexpr std::array<int, 5> kWirelessModes{1, 5, 15, 17, 11};
inline constexpr std::array<const char*, 5> kWirelessModeNames{"S", "T", "N1", "N2", "C"};
inline constexpr std::array<const char*, 9> kRadioChannelNames{
    "1a @ 4800 bps", "1b @ 4800 bps", "2a @ 2400 bps", "2b @ 2400 bps", "3a @ 4800 bps",
    "3b @ 4800 bps", "0 @ 19200 bps", "2a @ 4800 bps", "2b @ 4800 bps"};

// The converter's address as the project's ParGen.xml holds it: the texts of
// IP_1 .. IP_4 under the document's first node; a missing element (or a
// missing file) leaves its field as it is. A file that does not load throws
// gatecraft::Error.
std::array<std::optional<std::string>, 4> converter_address_fields(const std::filesystem::path& pargen_file);

// The application-reset byte: -1 (no byte) when the option is off or the field
// empty, the byte when it is a number 0..255, nothing when it is refused.
std::optional<int> application_reset_byte(bool reset_checked, std::string_view field);

// The line a wired notification adds to the progress list, or nothing.
std::optional<std::string> progress_line(int kind, int value, int found, int scan_type, const TextSource& texts);

// The progress of a running wired scan: "Primary scan of 0-250, meters found:
// 2, address 17: 18 of 251 (7 %), about 130 s left" (the time left from the
// seconds the scan has run, when given), or "Secondary scan, meters found: 2,
// digit 3 of 8: 12******".
std::string scan_progress_text(const ScanProgress& progress, const TextSource& texts,
                               std::optional<double> elapsed_seconds = std::nullopt);

// Why a scan ended before its end (FResult), or nothing when it did not.
std::optional<std::string> scan_stopped_early_text(int result, const TextSource& texts);

// The save summary's word on values published without their power of ten;
// empty when there are none.
std::string unscaled_values_text(int count, const TextSource& texts);

inline constexpr std::string_view kNotFoundMark = "[NOT FOUND]";
bool is_not_found_line(std::string_view line);
// A "[NOT FOUND]" line in its two drawn columns: the text before "[" and the
// rest, both trimmed.
std::pair<std::string, std::string> not_found_columns(std::string_view line);

// The start-register dialog's number, 1..65535; nothing when refused.
std::optional<int> start_register(std::string_view field);

// The node start-register dialog's rows in order: the first refused row's
// message, or nothing when every row holds 1..59999.
std::optional<std::string> check_node_start_rows(const std::vector<std::string>& rows, const TextSource& texts);
// A row's register as the save takes it: 1 when not a number.
int node_start_register(std::string_view field);

// The key dialog's text: the refusing text index, or nothing when it holds
// 32 hexadecimal digits.
std::optional<int> check_wireless_key(std::string_view key);
// 32 hexadecimal characters as 16 bytes in order; a pair that does not read is 0.
std::array<uint8_t, kWirelessKeyLength> wireless_key_bytes(std::string_view key);

// The wireless grid's columns and a meter's row (index counts from 0). The
// "Cripted" cell holds no text: the window shows an image there.
inline constexpr std::array<const char*, 13> kWirelessGridColumns{
    "N", "Date Time", "Message Type", "Manufacturer (LLA)", "Address (LLA)", "Version (LLA)",
    "Device Type (LLA)", "Manufacturer (ALA)", "Address (ALA)", "Version (ALA)", "Device Type (ALA)",
    "RSSI", "Cripted"};
inline constexpr int kCriptedColumn = 12;
std::array<std::string, 13> wireless_grid_row(int index, const TSlave_wMBus& meter);
// Cell colours of a meter's row, RGB.
inline constexpr uint32_t kEncryptedRowColour = 0xFFBBB9;
inline constexpr uint32_t kReadableRowColour = 0xA8FFA8;

// The wireless tree's top line and a variable's line (idle fillers have their own).
std::string wireless_meter_line(const TSlave_wMBus& meter);
std::string wireless_variable_line(const TVariable_MBus& variable);

// The node start-register dialog's "M-Bus ID" of a wired slave and a meter.
std::string node_row_id(const TSlave_MBus& slave);
std::string node_row_id(const TSlave_wMBus& meter);

}  // namespace gatecraft::scan
