// The scan window's decisions: see scan_window_rules.h.
#include "scan/scan_window_rules.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "common/int_text.h"
#include "common/progress_line.h"
#include "common/xml_util.h"
#include "scan/mbus_frames.h"
#include "scan/tree_lines.h"

namespace gatecraft::scan {
namespace {

// Fills from the rightmost digit, shifting `value` four bits per step, so it zero-pads and drops
// the high nibbles beyond `digits`: hex_digits(0x1A, 4) gives "001A", and hex_digits(0x12C, 2)
// gives "2C".
std::string hex_digits(uint32_t value, int digits) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) s[static_cast<size_t>(i)] = kHex[value & 0x0F];
    return s;
}

// Strips only spaces and tabs, at both ends; an empty or all-blank text gives an empty string.
std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return std::string(s.substr(first, last - first + 1));
}

// The hex part is always two digits: 26 gives "26 (1A)", but 300 gives "300 (2C)".
std::string number_and_hex(unsigned value) { return std::to_string(value) + " (" + hex_digits(value, 2) + ")"; }

// Local time, day first. If localtime fails, the zeroed std::tm is formatted instead of failing.
std::string date_time_text(std::chrono::system_clock::time_point at) {
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    if (const std::tm* p = std::localtime(&t)) local = *p;
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%d/%m/%Y %H:%M:%S", &local);
    return buffer;
}

// Upper case only, so check_wireless_key refuses a key written in lower-case hex.
bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

// Reads the children IP_1 to IP_4 of the document's first node. A missing file leaves all four
// slots empty, and a missing element leaves only its own slot empty.
std::array<std::optional<std::string>, 4> converter_address_fields(const std::filesystem::path& pargen_file) {
    std::array<std::optional<std::string>, 4> fields;
    std::error_code ec;
    if (!std::filesystem::exists(pargen_file, ec)) return fields;
    const pugi::xml_document doc = load_xml(pargen_file);
    const pugi::xml_node root = first_node(doc);
    for (size_t i = 0; i < fields.size(); ++i) {
        const std::string name = "IP_" + std::to_string(i + 1);
        if (const pugi::xml_node e = root.child(name.c_str())) fields[i] = e.text().get();
    }
    return fields;
}

// -1 is the engine's "application reset without data byte", given when the box is unchecked or the
// field is empty. A non-number or a value outside 0..255, such as "300", gives nullopt.
std::optional<int> application_reset_byte(bool reset_checked, std::string_view field) {
    if (!reset_checked || field.empty()) return -1;
    const auto value = parse_int(field);
    if (!value || *value < 0 || *value > 255) return std::nullopt;
    return *value;
}

// The local constants match kNotifyStart, kNotifyDevice, kNotifyEnd and the scan types. A primary
// scan's start and end give no line, and only a primary address not found gets the not-found mark.
std::optional<std::string> progress_line(int kind, int value, int found, int scan_type, const TextSource& texts) {
    constexpr int kStart = 1, kDevice = 2, kEnd = 3, kPrimary = 1, kSecondary = 2;
    if (kind == kStart && scan_type == kSecondary) return texts[kTextStartSecondary];
    if (kind == kDevice && scan_type == kPrimary) {
        return "ID = " + std::to_string(value) + "\t" + (found == 0 ? std::string(kNotFoundMark) : std::string());
    }
    if (kind == kDevice && scan_type == kSecondary) return "ID = " + hex_digits(static_cast<uint32_t>(value), 8);
    if (kind == kEnd && scan_type == kSecondary) return texts[kTextFinishSecondary];
    if (kind == kNotifyIncomplete) {
        // An incomplete meter is shown by its primary address in decimal or its secondary
        // identification in hex. For example, address 5 with 2 frames read gives "ID = 5 - 2"
        // followed by the frames-read text.
        const std::string id = scan_type == kPrimary ? std::to_string(value) : hex_digits(static_cast<uint32_t>(value), 8);
        return "ID = " + id + " - " + std::to_string(found) + texts[kTextFramesRead];
    }
    return std::nullopt;
}

// The secondary pattern shows each wildcard digit as '*', and the digit shown is at least 1 before
// the search fixes any.
std::string scan_progress_text(const ScanProgress& p, const TextSource& texts, std::optional<double> elapsed_seconds) {
    const std::string found = texts[kTextMetersFound] + std::to_string(p.meters_found);
    if (p.secondary) {
        std::string pattern;
        for (int d : p.digits) pattern += d == kWildcardDigit ? '*' : static_cast<char>('0' + d);
        return texts[kTextSecondaryProgress] + std::to_string(p.meters_found) + texts[kTextAtDigit] +
               std::to_string(std::max(p.digit(), 1)) + texts[kTextOfEightDigits] + pattern;
    }
    // The address is clamped up to range.first. In a 0-250 range at address 9, done is 10 and
    // total is 251. Time left is estimated only when the elapsed time is given.
    const std::string what = texts[kTextPrimaryProgress] + std::to_string(p.range.first) + "-" +
                             std::to_string(p.range.last) + found + texts[kTextAtAddress] +
                             std::to_string(std::max(p.address, p.range.first));
    const auto done = static_cast<uint64_t>(p.addresses_done());
    const auto total = static_cast<uint64_t>(p.addresses_total());
    return progress_text(what, done, total, {},
                         elapsed_seconds ? seconds_left(done, total, *elapsed_seconds) : std::nullopt);
}

// Only the two early stops give a text, each with its limit (50 selections, 250 meters) put in.
std::optional<std::string> scan_stopped_early_text(int result, const TextSource& texts) {
    if (result == kResultUnreadableSelections) {
        return texts[kTextUnreadableStop] + std::to_string(kUnreadableSelectionsLimit) + texts[kTextUnreadableStopEnd];
    }
    if (result == kResultMeterLimit) {
        return texts[kTextMeterLimitStop] + std::to_string(kGatewayMeterLimit) + texts[kTextMeterLimitStopEnd];
    }
    return std::nullopt;
}

// A zero or negative count gives no text.
std::string unscaled_values_text(int count, const TextSource& texts) {
    return count > 0 ? std::to_string(count) + texts[kTextUnscaledValues] : std::string();
}

bool is_not_found_line(std::string_view line) { return line.find(kNotFoundMark) != std::string_view::npos; }

// Splits at the first '[': the trimmed text before it, and the trimmed rest from the bracket on.
// Without a bracket, the second column is empty.
std::pair<std::string, std::string> not_found_columns(std::string_view line) {
    const auto bracket = line.find('[');
    if (bracket == std::string_view::npos) return {trimmed(line), {}};
    return {trimmed(line.substr(0, bracket)), trimmed(line.substr(bracket))};
}

std::optional<int> start_register(std::string_view field) {
    const auto value = parse_int(field);
    if (!value || *value < 1 || *value > 65535) return std::nullopt;
    return *value;
}

// Rows are numbered from 1 in the message, and the first failing row ends the check. Its reason is
// either an empty row or a value outside 1..59999.
std::optional<std::string> check_node_start_rows(const std::vector<std::string>& rows, const TextSource& texts) {
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string row = texts[kTextErrorRow] + std::to_string(i + 1);
        if (rows[i].empty()) return row + texts[kTextRowStartEmpty];
        const auto value = parse_int(rows[i]);
        if (!value || *value < 1 || *value > 59999) return row + texts[kTextRowStartRange];
    }
    return std::nullopt;
}

int node_start_register(std::string_view field) { return int_or(field, 1); }

// Returns the index of the error text: one for a length other than 32, another for the first
// character that is not an upper-case hex digit.
std::optional<int> check_wireless_key(std::string_view key) {
    if (key.size() != 32) return kTextKeyLength;
    for (char c : key) {
        if (!is_hex_digit(c)) return kTextKeyCharacters;
    }
    return std::nullopt;
}

// Each pair of characters is parsed with '$' in front of it. A pair that does not parse gives 0,
// and a key too short leaves its trailing bytes 0.
std::array<uint8_t, kWirelessKeyLength> wireless_key_bytes(std::string_view key) {
    std::array<uint8_t, kWirelessKeyLength> bytes{};
    for (size_t i = 0; i < bytes.size() && 2 * i + 1 < key.size(); ++i) {
        const auto value = parse_int("$" + std::string(key.substr(2 * i, 2)));
        bytes[i] = value ? static_cast<uint8_t>(*value) : 0;
    }
    return bytes;
}

// Thirteen columns, the last left empty. Manufacturers carry four hex digits and addresses eight.
std::array<std::string, 13> wireless_grid_row(int index, const TSlave_wMBus& m) {
    return {
        std::to_string(index + 1),
        date_time_text(m.DateTime),
        "0x" + hex_digits(m.Message_Type, 2),
        m.LLA_Manu_str + "(" + hex_digits(m.LLA_Manufacturer, 4) + ")",
        hex_digits(static_cast<uint32_t>(m.LLA_Address), 8),
        number_and_hex(m.LLA_Version),
        number_and_hex(m.LLA_DeviceType),
        m.ALA_Manu_str + "(" + hex_digits(m.ALA_Manufacturer, 4) + ")",
        hex_digits(static_cast<uint32_t>(m.ALA_Address), 8),
        number_and_hex(m.ALA_Version),
        number_and_hex(m.ALA_DeviceType),
        std::to_string(m.RSSI),
        std::string(),
    };
}

// "CRIPTED!!" is added only for an encrypted meter; otherwise the line ends in " - ".
std::string wireless_meter_line(const TSlave_wMBus& m) {
    return "Manufacturer = " + m.ALA_Manu_str + " - " + "Address = " + hex_digits(static_cast<uint32_t>(m.ALA_Address), 8) +
           " - " + "Version = " + std::to_string(m.ALA_Version) + " - " + "Device Type = " +
           std::to_string(m.ALA_DeviceType) + " - " + (m.Cripted ? "CRIPTED!!" : "");
}

// A variable that is not a real wireless one is shown as "Idle Filler".
std::string wireless_variable_line(const TVariable_MBus& v) {
    return v.Real_Wireless_Var ? variable_line(v) : "Idle Filler";
}

std::string node_row_id(const TSlave_MBus& s) {
    return std::to_string(s.Primary_Addresss) + " - " + s.Secondary_Addresss;
}

// The wireless row is keyed by the ALA address as an unsigned decimal number.
std::string node_row_id(const TSlave_wMBus& m) { return std::to_string(static_cast<uint32_t>(m.ALA_Address)); }

}  // namespace gatecraft::scan
