// The project's general parameters file ParGen.xml: every element with its
// kind, default and list entries; reading (each element on its own, defaults
// where missing), writing per model profile, and the communication settings
// window's rules (what is shown, the data check) so the window, the command
// line and every other reader share one definition.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gatecraft {

// How an element's text is encoded in the file.
enum class ParamKind {
    Flag,         // "1" set, anything else not set
    ListIndex,    // zero-based index of a fixed list, decimal
    NumberText,   // the text typed by the user, stored unchanged
    RequestCode,  // Meter_Req_Type: "1" on request, "0" cyclic, "2" passive
};

// One entry of a fixed list. Entries whose wording follows the language carry
// the index of their text in the text table (-1: fixed, not translated).
struct ListEntry {
    std::string_view text;
    int text_index = -1;
};

struct ParamDef {
    std::string_view element;
    ParamKind kind;
    std::string_view default_text;  // list index: the default index in decimal
};

// Every element of the file, in one table.
const std::vector<ParamDef>& general_parameter_defs();

// The definition of an element; nothing for an unknown name.
const ParamDef* find_param_def(std::string_view element);

// The elements a profile writes, in the order written. Empty for an unknown profile.
std::vector<std::string_view> profile_elements(int profile);

// The entries of a list element for a profile (Sel_Dev depends on it; the
// polling list is the request code's list). Empty for elements without a list.
std::vector<ListEntry> list_entries(std::string_view element, int profile);

// How the M-Bus meters are polled: the entries of the polling list.
enum class MeterRequest { OnRequest = 0, Cyclic = 1, Passive = 2 };

// The general parameters as texts. Every element of the table is held (also
// those the profile does not write) so a window can fill every control.
class GeneralParameters {
public:
    explicit GeneralParameters(int profile = 1);

    int profile() const { return profile_; }

    // The stored text. Throws gatecraft::Error for an unknown element name.
    std::string value(std::string_view element) const;
    // The list index: the text as an integer text, or the element's default when
    // it is not one. A list index beyond its list is returned as it is.
    int list_index(std::string_view element) const;
    // Exactly "1" is set.
    bool flag(std::string_view element) const;
    // A number text read as an integer text; nothing when it is not one.
    std::optional<int32_t> number(std::string_view element) const;
    // True when the element was present in the file these parameters were read
    // from; false for an element that kept its default (and for parameters not
    // read from a file). Throws gatecraft::Error for an unknown element name.
    bool has(std::string_view element) const;

    void set_value(std::string_view element, std::string text);
    void set_list_index(std::string_view element, int index);
    void set_flag(std::string_view element, bool set);

    // Meter_Req_Type read for this profile: "1" on request; otherwise cyclic,
    // except in profiles 2 and 3 where a text other than "1" and "0" is passive
    // mode. Profiles 6, 7 and 1007 always poll cyclically.
    MeterRequest meter_request() const;
    void set_meter_request(MeterRequest request);

    // The device variant (Sel_Dev) of the profiles that have one; 0 for the others.
    int device_variant() const;
    // Profiles 6, 7 and 1007: a wired M-Bus is connected (Sel_Dev_MBus_Present 1).
    bool wired_mbus_present() const;

    // The text written to the file for an element under this profile: the
    // forced values, flags as "1"/"0", list indexes in decimal, the request code.
    std::string encoded(std::string_view element) const;

    // The values; where they came from (has) is not part of them.
    bool operator==(const GeneralParameters& other) const {
        return profile_ == other.profile_ && texts_ == other.texts_;
    }

private:
    friend GeneralParameters load_general_parameters(const std::filesystem::path&, int);
    friend GeneralParameters parse_general_parameters(std::string_view, const std::filesystem::path&, int);

    size_t slot(std::string_view element) const;

    int profile_;
    std::vector<std::string> texts_;  // in the order of general_parameter_defs()
    std::vector<bool> present_;       // the same order: read from the file
};

// Every element at its default.
GeneralParameters default_general_parameters(int profile);

// Reads the file. Only the profile's elements are read, each on its own; the
// others keep their defaults. A missing file gives the defaults; a file that is
// not well-formed throws gatecraft::Error naming the file.
GeneralParameters load_general_parameters(const std::filesystem::path& file, int profile);

// The device variant of the project whose general parameters file is `file`
// (GeneralParameters::device_variant of the file as load_general_parameters
// reads it): 0 for a missing file. Every reader of the variant goes through
// here, so the windows, the compiler and the command line agree.
int load_device_variant(const std::filesystem::path& file, int profile);

// Reads the file's content `xml`, already in memory, as load_general_parameters
// reads an existing file; `file` names it in errors.
GeneralParameters parse_general_parameters(std::string_view xml, const std::filesystem::path& file,
                                           int profile);

// The document of a profile: root GeneralParameter, its elements in order, the
// SW_VERSION comment; no declaration, no indentation.
std::string general_parameters_xml(const GeneralParameters& params, int profile);

// Writes the document atomically, replacing the old file.
void save_general_parameters(const GeneralParameters& params, const std::filesystem::path& file,
                             int profile);

// Sets one element as the settings window's control would hold it: a list by
// its position or by its entry's text (Meter_Req_Type by its file code "1",
// "0", "2" or its entry's text), a flag by "0" or "1", a number text as
// given (checked later by Controllo_Dati). On profile 4 an RS232 choice moves
// the other serial port to RS485, as in the window. Throws gatecraft::Error
// naming the element and the value when the profile has no such control
// value.
void apply_setting(GeneralParameters& params, std::string_view element, std::string_view value, int profile);

// The entry text of a list element's current value, or nothing when the
// element has no list or its index lies beyond the list.
std::optional<std::string> entry_text(const GeneralParameters& params, std::string_view element,
                                      int profile);

// ---- The communication settings window's rules ------------------------------

// What the window shows for a profile and the current choices.
struct ParGenView {
    bool select_device = false;        // GB_Select_Device
    bool ethernet_connection = false;  // GB_Ethernet_Connection
    bool address_section = false;      // GB_Modbus_TCP_Slave (also " Ethernet ")
    int address_caption = 95;          // text index of the address section's caption
    bool port = false;                 // E_PORT
    bool connection_timeout = false;   // E_MTCPs_Conn_TO
    bool reset_24h = false;            // CB_Ethernet_Reset_24h
    bool address_edits_enabled = true; // false while DHCP is chosen
    bool mbus = false;                 // GB_MBus
    bool mbus_line = false;            // baud rate, parity
    bool mbus_polls = false;           // polling list and delay
    bool mbus_polls_enabled = true;    // false where polling is forced to cyclic
    bool node_state = false;
    bool fix_c_field = false;
    bool exception_until_first_read = false;
    bool exception_until_first_read_enabled = false;  // only with cyclic polling
    bool float_order = false;
    bool ext_timeout = false;
    bool mbus_serial = false;          // CB_MBus_Serial
    bool modbus_slave = false;         // GB_Modbus_Slave
    bool modbus_slave_serial = false;  // CB_Serial_Modbus_Slave
    bool modbus_slave_protocol = false;
    bool wmbus = false;                // GB_wMBus
    bool wire_present = false;         // GB_Sel_Dev_Wire_Present
};

ParGenView pargen_view(const GeneralParameters& params, int profile);

// The data check run by OK: the text index of the first failing check, or
// nothing when every check passes. Numbers are integer texts; a text that is
// not one counts as -1.
std::optional<int> Controllo_Dati(const GeneralParameters& params, int profile);

// Profile 4: choosing RS232 for one of the two serial ports moves the other to
// RS485. `changed` is "Mod_Ser" or "MBUS_Ser", already set to the user's choice.
void apply_serial_exclusion(GeneralParameters& params, std::string_view changed, int profile);

}  // namespace gatecraft
