// The settings sheet: see settings_sheet.h. One row per control of the
// settings window, in the window's order, with the group and the condition
// under which the window shows it.
#include "report/settings_sheet.h"

#include <array>
#include <string_view>

#include "common/text_trim.h"

namespace gatecraft::report {
namespace {

// Text-table indices for the two states of a check box; enabled_text picks one of them, so every
// Flag row and every row's companion check box reads in the user's language.
constexpr int kTextEnabled = 924;
constexpr int kTextDisabled = 925;

// How value_text turns a row's element into the text the window's control shows: List as the
// list's entry, Flag as enabled or disabled, Number as stored, Address as four dotted octets.
enum class ValueKind { List, Flag, Number, Address };

// A caption: a text of the table, or a fixed text where the window has one.
struct Caption {
    // An index of 0 or more is read from the text table and trimmed of blanks; a negative index
    // uses `fixed` as written.
    int index = -1;
    std::string_view fixed;
};

using Shown = bool ParGenView::*;

// A group of the settings window: its caption and the view flag that decides whether the whole
// group is shown; a row of a hidden group is never listed.
struct GroupRow {
    Caption caption;  // index -1 and no fixed text: the address section's caption of the view
    Shown shown;
};

// One control of the settings window; kRows lists them in the window's order, and settings_sheet
// emits them in that order.
struct SettingRow {
    int group;  // index into kGroups
    Caption label;
    std::string_view element;
    ValueKind kind;
    Shown shown;                      // null: whenever the group is shown
    std::string_view flag = {};       // a check box that goes with the value ("enabled"/"disabled" after it)
    int label_second_line = -1;       // a caption on two lines
};

// The order of these names must match the order of kGroups, since a row's group is used directly
// as an index into it.
enum GroupIndex { kSelectDevice, kWirePresent, kEthernet, kAddress, kModbusSlave, kMBus, kWMBus };

// One entry per GroupIndex value; the fourth has neither an index nor a fixed text, which
// settings_sheet replaces with the view's address_caption.
constexpr std::array<GroupRow, 7> kGroups{{
    {{94, {}}, &ParGenView::select_device},
    {{-1, "Select Device"}, &ParGenView::wire_present},
    {{395, {}}, &ParGenView::ethernet_connection},
    {{-1, {}}, &ParGenView::address_section},
    {{277, {}}, &ParGenView::modbus_slave},
    {{101, {}}, &ParGenView::mbus},
    {{283, {}}, &ParGenView::wmbus},
}};

using enum ValueKind;
// group          label                  element                                  kind     shown when
constexpr SettingRow kRows[] = {
    {kSelectDevice, {-1, {}},             "Sel_Dev",                                List,    nullptr},
    {kWirePresent,  {-1, "M-Bus on Wire"}, "Sel_Dev_MBus_Present",                  List,    nullptr},
    {kEthernet,     {396, {}},            "Eth_Conn_DHCP_Cable",                    Flag,    nullptr},
    {kAddress,      {96, {}},             "IP_1",                                   Address, nullptr},
    {kAddress,      {97, {}},             "SM_1",                                   Address, nullptr},
    {kAddress,      {98, {}},             "GA_1",                                   Address, nullptr, "Gat_Enable"},
    {kAddress,      {99, {}},             "TCP_Port",                               Number,  &ParGenView::port},
    {kAddress,      {100, {}},            "TCP_Conn_TimeOut",                       Number,  &ParGenView::connection_timeout},
    {kAddress,      {393, {}},            "Reset_24H",                              Flag,    &ParGenView::reset_24h},
    {kModbusSlave,  {278, {}},            "Mod_Ser",                                List,    &ParGenView::modbus_slave_serial},
    {kModbusSlave,  {279, {}},            "Mod_Baud",                               List,    nullptr},
    {kModbusSlave,  {280, {}},            "Mod_Par",                                List,    nullptr},
    {kModbusSlave,  {352, {}},            "Mod_StopBit",                            List,    nullptr},
    {kModbusSlave,  {281, {}},            "Mod_Id",                                 Number,  nullptr},
    {kModbusSlave,  {282, {}},            "Mod_Protocol",                           List,    &ParGenView::modbus_slave_protocol},
    {kMBus,         {102, {}},            "Meter_Baud",                             List,    &ParGenView::mbus_line},
    {kMBus,         {103, {}},            "Meter_Par",                              List,    &ParGenView::mbus_line},
    {kMBus,         {104, {}},            "Meter_Req_Type",                         List,    &ParGenView::mbus_polls},
    {kMBus,         {105, {}},            "Meter_Req_Delay",                        Number,  &ParGenView::mbus_polls},
    {kMBus,         {106, {}},            "Node_State",                             Number,  &ParGenView::node_state, {}, 107},
    {kMBus,         {377, {}},            "Use_Fix_C_Field_Value",                  List,    &ParGenView::fix_c_field, "Enable_Use_Fix_C_Field"},
    {kMBus,         {388, {}},            "Reply_Exception_Until_First_Read",       Flag,    &ParGenView::exception_until_first_read},
    {kMBus,         {389, {}},            "MBus_Convert_Float_Option_Words_Order",  List,    &ParGenView::float_order},
    {kMBus,         {392, {}},            "Meter_Extention_TimeOut",                Number,  &ParGenView::ext_timeout},
    {kMBus,         {-1, "Serial"},       "MBUS_Ser",                               List,    &ParGenView::mbus_serial},
    {kWMBus,        {284, {}},            "wMBus_Mode",                             List,    nullptr},
    {kWMBus,        {344, {}},            "wMBus_Radio_Channel",                    List,    nullptr},
};

// The table text is trimmed; a fixed text is copied as is, so an empty fixed text with a negative
// index gives an empty caption.
std::string caption_text(Caption c, const TextSource& texts) {
    return c.index >= 0 ? std::string(trim_blanks(texts.text(c.index))) : std::string(c.fixed);
}

// A list's entry as the window's list shows it: in the user's language where
// the entry follows it; the stored text when it lies beyond the list.
std::string list_text(const GeneralParameters& params, std::string_view element, int profile,
                      const TextSource& texts) {
    // No entry for the stored value gives the raw stored value back; an entry that matches a list
    // entry with a text index gives that translated text; a matching entry without a text index,
    // or no match at all, gives the entry's own text.
    const auto entry = entry_text(params, element, profile);
    if (!entry) return params.value(element);
    for (const ListEntry& e : list_entries(element, profile)) {
        if (e.text == *entry && e.text_index >= 0) return std::string(trim_blanks(texts.text(e.text_index)));
    }
    return *entry;
}

// The four octets that start at `first` (IP_1, SM_1, GA_1), as typed.
std::string address_text(const GeneralParameters& params, std::string_view first) {
    const std::string prefix(first.substr(0, first.size() - 1));
    std::string s;
    for (int i = 1; i <= 4; ++i) s += (i > 1 ? "." : "") + params.value(prefix + std::to_string(i));
    return s;
}

// Dispatches on the row's kind; the lookups happen here, so a row whose group or condition is
// hidden never reaches them.
std::string value_text(const SettingRow& row, const GeneralParameters& params, int profile, const TextSource& texts) {
    switch (row.kind) {
        case List: return list_text(params, row.element, profile, texts);
        case Flag: return enabled_text(params.flag(row.element), texts);
        case Number: return params.value(row.element);
        case Address: return address_text(params, row.element);
    }
    // Reached only for a kind outside the four cases; the value is then empty.
    return {};
}

}  // namespace

// Takes the text unchanged, without trimming, unlike the captions.
std::string enabled_text(bool enabled, const TextSource& texts) {
    return texts.text(enabled ? kTextEnabled : kTextDisabled);
}

// The view is computed once from the parameters and the profile; it holds both the shown flags of
// groups and rows and the address section's caption.
std::vector<SettingLine> settings_sheet(const GeneralParameters& params, int profile, const TextSource& texts) {
    const ParGenView view = pargen_view(params, profile);
    std::vector<SettingLine> lines;
    for (const SettingRow& row : kRows) {
        const GroupRow& group = kGroups[static_cast<size_t>(row.group)];
        // A row is skipped when its group is hidden, or when it has its own condition and that
        // condition is false; a null condition means the row follows its group.
        if (!(view.*group.shown) || (row.shown && !(view.*row.shown))) continue;
        // The group with no caption of its own takes the view's address_caption, so the address
        // group's heading depends on the current choices.
        const Caption group_caption = group.caption.index < 0 && group.caption.fixed.empty()
                                          ? Caption{view.address_caption, {}}
                                          : group.caption;
        std::string label = caption_text(row.label, texts);
        // The Node_State row has a second caption line (107): the two texts are joined by one
        // space into a single label.
        if (row.label_second_line >= 0) label += " " + std::string(trim_blanks(texts.text(row.label_second_line)));
        std::string value = value_text(row, params, profile, texts);
        if (!row.flag.empty()) value += " (" + enabled_text(params.flag(row.flag), texts) + ")";
        // Each line repeats its group caption, so a reader can regroup the lines without relying
        // on their order.
        lines.push_back({caption_text(group_caption, texts), label, value});
    }
    return lines;
}

}  // namespace gatecraft::report
