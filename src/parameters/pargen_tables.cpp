// The tables of the general parameters file: the elements with their kinds and
// defaults, the elements each profile writes, and the fixed lists.
#include <algorithm>
#include <array>
#include <span>

#include "common/profile.h"
#include "parameters/pargen.h"

namespace gatecraft {

namespace {

using enum ParamKind;

// element                                   kind         default
constexpr std::array kDefs{
    ParamDef{"Sel_Dev", ListIndex, "0"},
    ParamDef{"Sel_Dev_MBus_Present", ListIndex, "0"},
    ParamDef{"Eth_Conn_DHCP_Cable", Flag, "0"},
    ParamDef{"IP_1", NumberText, "192"},
    ParamDef{"IP_2", NumberText, "168"},
    ParamDef{"IP_3", NumberText, "0"},
    ParamDef{"IP_4", NumberText, "10"},
    ParamDef{"SM_1", NumberText, "255"},
    ParamDef{"SM_2", NumberText, "255"},
    ParamDef{"SM_3", NumberText, "255"},
    ParamDef{"SM_4", NumberText, "0"},
    ParamDef{"GA_1", NumberText, "192"},
    ParamDef{"GA_2", NumberText, "168"},
    ParamDef{"GA_3", NumberText, "0"},
    ParamDef{"GA_4", NumberText, "1"},
    ParamDef{"Gat_Enable", Flag, "0"},
    ParamDef{"TCP_Port", NumberText, "502"},
    ParamDef{"TCP_Conn_TimeOut", NumberText, "2"},
    ParamDef{"Reset_24H", Flag, "0"},
    ParamDef{"Meter_Baud", ListIndex, "3"},
    ParamDef{"Meter_Par", ListIndex, "1"},
    ParamDef{"Meter_Req_Type", RequestCode, "1"},
    ParamDef{"Meter_Req_Delay", NumberText, "100"},
    ParamDef{"Node_State", NumberText, "0xFF"},
    ParamDef{"Enable_Use_Fix_C_Field", Flag, "0"},
    ParamDef{"Use_Fix_C_Field_Value", ListIndex, "0"},
    ParamDef{"Reply_Exception_Until_First_Read", Flag, "0"},
    ParamDef{"MBus_Convert_Float_Option_Words_Order", ListIndex, "0"},
    ParamDef{"Meter_Extention_TimeOut", NumberText, "0"},
    ParamDef{"Mod_Ser", ListIndex, "1"},
    ParamDef{"Mod_Baud", ListIndex, "7"},
    ParamDef{"Mod_Par", ListIndex, "0"},
    ParamDef{"Mod_Id", NumberText, "1"},
    ParamDef{"Mod_StopBit", ListIndex, "0"},
    ParamDef{"Mod_Protocol", ListIndex, "0"},
    ParamDef{"MBUS_Ser", ListIndex, "1"},
    ParamDef{"wMBus_Mode", ListIndex, "0"},
    ParamDef{"wMBus_Radio_Channel", ListIndex, "0"},
};

// ---- Elements written, per profile, in file order ---------------------------

constexpr std::string_view kAddress[] = {"IP_1", "IP_2", "IP_3", "IP_4", "SM_1", "SM_2", "SM_3",
                                         "SM_4", "GA_1", "GA_2", "GA_3", "GA_4", "Gat_Enable"};

// Profiles 1 and 1001 write the whole Ethernet block (DHCP flag, addresses, port, connection
// timeout, daily reset) before the M-Bus line and its options. They write no Modbus serial element
// and no wired M-Bus presence element.
constexpr std::string_view kProfile1[] = {
    "Sel_Dev", "Eth_Conn_DHCP_Cable", "IP_1", "IP_2", "IP_3", "IP_4", "SM_1", "SM_2", "SM_3", "SM_4",
    "GA_1", "GA_2", "GA_3", "GA_4", "Gat_Enable", "TCP_Port", "TCP_Conn_TimeOut", "Reset_24H",
    "Meter_Baud", "Meter_Par", "Meter_Req_Type", "Meter_Req_Delay", "Node_State",
    "Enable_Use_Fix_C_Field", "Use_Fix_C_Field_Value", "Reply_Exception_Until_First_Read",
    "MBus_Convert_Float_Option_Words_Order", "Meter_Extention_TimeOut"};

// Shared head of profiles 2 and 3: the device variant, the wired M-Bus presence, the Modbus serial
// slave and then the M-Bus line and polling. profile_elements follows it with the address block
// and Reset_24H.
constexpr std::string_view kProfile2Head[] = {
    "Sel_Dev", "Sel_Dev_MBus_Present", "Mod_Ser", "Mod_Baud", "Mod_Par", "Mod_Id", "Mod_StopBit",
    "Mod_Protocol", "Meter_Baud", "Meter_Par", "Meter_Req_Type", "Meter_Req_Delay", "Node_State"};
// Only profile 2 writes these, between the head and the address block. A profile 3 file does not
// carry them, so on reading they keep their defaults.
constexpr std::string_view kProfile2Extra[] = {"Enable_Use_Fix_C_Field", "Use_Fix_C_Field_Value",
                                               "MBus_Convert_Float_Option_Words_Order",
                                               "Meter_Extention_TimeOut"};

// MBUS_Ser must stay the last entry, because profile 5 writes this array without its final
// element. Anything added after it would also be written by profile 5.
constexpr std::string_view kProfile4[] = {"Mod_Ser", "Mod_Baud", "Mod_Par", "Mod_Id",
                                          "Mod_StopBit", "Mod_Protocol", "Meter_Baud", "Meter_Par",
                                          "Meter_Req_Type", "Meter_Req_Delay", "Node_State",
                                          "MBUS_Ser"};

// Profile 6 adds the wireless mode and radio channel to the Modbus serial settings.
// profile_elements appends the address block and Reset_24H after these 15 names.
constexpr std::string_view kProfile6Head[] = {
    "Sel_Dev_MBus_Present", "Mod_Ser", "Mod_Baud", "Mod_Par", "Mod_Id", "Mod_StopBit",
    "wMBus_Mode", "wMBus_Radio_Channel", "MBus_Convert_Float_Option_Words_Order",
    "Meter_Extention_TimeOut", "Meter_Baud", "Meter_Par", "Meter_Req_Type", "Meter_Req_Delay",
    "Node_State"};

// Profiles 7 and 1007 write these after the address block, so their port and timeout sit in the
// file before the M-Bus elements. Here Reset_24H is in the middle of the file rather than at its
// end.
constexpr std::string_view kProfile7Ethernet[] = {"TCP_Port", "TCP_Conn_TimeOut", "Reset_24H"};
// Holds the same nine names, in the same order, as the end of kProfile6Head. The two arrays are
// separate, so changing one does not change the other.
constexpr std::string_view kProfile7Tail[] = {
    "wMBus_Mode", "wMBus_Radio_Channel", "MBus_Convert_Float_Option_Words_Order",
    "Meter_Extention_TimeOut", "Meter_Baud", "Meter_Par", "Meter_Req_Type", "Meter_Req_Delay",
    "Node_State"};

// Copies views whose text lives in the constexpr arrays of literals above. Those texts have static
// storage, so the returned vector never refers to freed memory.
void append(std::vector<std::string_view>& out, std::span<const std::string_view> items) {
    out.insert(out.end(), items.begin(), items.end());
}

// ---- Fixed lists --------------------------------------------------------------

constexpr ListEntry kSelDev1[] = {{"GW7410M"}, {"GW7410-B2"}};
// The Sel_Dev index stored in the file is the position in this array. For example, profile 2 with
// "1" is GW7420-B2.
constexpr ListEntry kSelDev2[] = {{"GW7420M"}, {"GW7420-B2"}};
// Sel_Dev is not in kLists: list_entries chooses one of these three arrays by profile.
constexpr ListEntry kSelDev3[] = {{"GW7430-B2 Without Ethernet Port"},
                                  {"GW7430-B2 With Ethernet Port"}};
// Index 1 is "Present", the "1" that wired_mbus_present looks for.
constexpr ListEntry kPresent[] = {{"Not Present"}, {"Present"}};
// The Meter_Baud default "3" from kDefs selects "2400".
constexpr ListEntry kMeterBaud[] = {{"300"},  {"600"},  {"1200"},  {"2400"},
                                    {"4800"}, {"9600"}, {"19200"}, {"38400"}};
// Meter_Par and Mod_Par both use this list. Their defaults select EVEN (1) and NONE (0).
constexpr ListEntry kParity[] = {{"NONE"}, {"EVEN"}, {"ODD"}};
// The position in this list is not the file code. Position 0 On Request is written as "1", 1
// Cyclic as "0" and 2 Passive Mode as "2". The numbers are text-table indexes, so these entries
// follow the language.
constexpr ListEntry kPolls[] = {{"On Request", 274}, {"Cyclic", 275}, {"Passive Mode", 276}};
// Use_Fix_C_Field_Value stores 0 for "0x5X" and 1 for "0x7X".
constexpr ListEntry kFixCField[] = {{"0x5X"}, {"0x7X"}};
// Translated entries. The default 0 of the float word order is the least significant register
// first.
constexpr ListEntry kFloatOrder[] = {{"Least Significant Register First", 390},
                                     {"Most Significant Register First", 391}};
// Mod_Ser and MBUS_Ser share this list. Index 1 is RS232, the choice that the profile 4 serial
// exclusion reacts to.
constexpr ListEntry kSerial[] = {{"RS485"}, {"RS232"}};
// Not the same list as kMeterBaud, so the same index means a different rate. The Mod_Baud default
// 7 is 115200, while Meter_Baud 7 would be 38400.
constexpr ListEntry kModBaud[] = {{"1200"},  {"2400"},  {"4800"},  {"9600"},
                                  {"19200"}, {"38400"}, {"57600"}, {"115200"}};
// Mod_StopBit 0 is one stop bit, 1 is two.
constexpr ListEntry kStopBits[] = {{"1 Stop Bit"}, {"2 Stop Bits"}};
// Mod_Protocol stores the position; the default 0 is Modbus RTU.
constexpr ListEntry kProtocol[] = {
    {"Modbus RTU"}, {"Modbus ASCII"}, {"JBUS"}, {"Binary"}, {"ASCII"}};
// wMBus_Mode stores the position; the default 0 is mode S.
constexpr ListEntry kWMBusMode[] = {{"S"}, {"T"}, {"N1"}, {"N2"}, {"C"}};
// Entries 2 and 7 name the same channel at different rates. Only the stored position tells them
// apart.
constexpr ListEntry kRadioChannel[] = {{"1a @ 4800 bps"}, {"1b @ 4800 bps"}, {"2a @ 2400 bps"},
                                       {"2b @ 2400 bps"}, {"3a @ 4800 bps"}, {"3b @ 4800 bps"},
                                       {"0 @ 19200 bps"}, {"2a @ 4800 bps"}, {"2b @ 4800 bps"}};

// Pairs an element with a view of its static entry array; nothing is copied until list_entries
// builds its vector.
struct ListRow {
    std::string_view element;
    std::span<const ListEntry> entries;
};

// Sel_Dev and Meter_Req_Type have no row because list_entries answers them before scanning here.
// Any element without a row gets an empty list.
constexpr ListRow kLists[] = {
    {"Sel_Dev_MBus_Present", kPresent},
    {"Meter_Baud", kMeterBaud},
    {"Meter_Par", kParity},
    {"Use_Fix_C_Field_Value", kFixCField},
    {"MBus_Convert_Float_Option_Words_Order", kFloatOrder},
    {"Mod_Ser", kSerial},
    {"Mod_Baud", kModBaud},
    {"Mod_Par", kParity},
    {"Mod_StopBit", kStopBits},
    {"Mod_Protocol", kProtocol},
    {"MBUS_Ser", kSerial},
    {"wMBus_Mode", kWMBusMode},
    {"wMBus_Radio_Channel", kRadioChannel},
};

}  // namespace

// Built once, on the first call, from kDefs in the same order. GeneralParameters keeps its texts
// in that order, so reordering kDefs changes every slot.
const std::vector<ParamDef>& general_parameter_defs() {
    static const std::vector<ParamDef> defs(kDefs.begin(), kDefs.end());
    return defs;
}

// Linear search; the first match wins. The pointer refers into the constexpr array and stays valid
// for the whole run.
const ParamDef* find_param_def(std::string_view element) {
    for (const ParamDef& d : kDefs) {
        if (d.element == element) return &d;
    }
    return nullptr;
}

// A new model profile: add its element list here and its device variants to
// list_entries (Sel_Dev) when it has some. What the window shows, the checks
// and the forced values follow its capability row in the model table
// (common/profile), as does the software version of the file's comment.
std::vector<std::string_view> profile_elements(int profile) {
    std::vector<std::string_view> out;
    // Any profile not listed falls to default and gets an empty list, so nothing is written or
    // read for it.
    switch (profile) {
        case 1:
        case 1001:
            append(out, kProfile1);
            break;
        case 2:
        case 3:
            append(out, kProfile2Head);
            // The profile 2 extras go before the address block, keeping the file order of
            // kProfile2Extra's comment.
            if (profile == 2) append(out, kProfile2Extra);
            append(out, kAddress);
            // Profiles 2, 3 and 6 end their file with the daily reset flag, after the address
            // block.
            out.push_back("Reset_24H");
            break;
        case 4:
            append(out, kProfile4);
            break;
        case 5:
            // Profile 5 has no M-Bus serial selector.
            append(out, std::span(kProfile4).first(std::size(kProfile4) - 1));
            break;
        case 6:
            append(out, kProfile6Head);
            append(out, kAddress);
            out.push_back("Reset_24H");
            break;
        case 7:
        case 1007:
            // Profiles 7 and 1007 have no Sel_Dev and start with the wired M-Bus presence.
            out.push_back("Sel_Dev_MBus_Present");
            append(out, kAddress);
            append(out, kProfile7Ethernet);
            append(out, kProfile7Tail);
            break;
        default:
            break;
    }
    return out;
}

// Checked in this order: the per-profile Sel_Dev lists, the polling list cut by capability, then
// the shared table.
std::vector<ListEntry> list_entries(std::string_view element, int profile) {
    // Only profiles 1, 1001, 2 and 3 have device variants; every other profile gets no entries.
    if (element == "Sel_Dev") {
        switch (profile) {
            case 1:
            case 1001:
                return {std::begin(kSelDev1), std::end(kSelDev1)};
            case 2:
                return {std::begin(kSelDev2), std::end(kSelDev2)};
            case 3:
                return {std::begin(kSelDev3), std::end(kSelDev3)};
            default:
                return {};
        }
    }
    if (element == "Meter_Req_Type") {
        // Only the gateways that offer passive mode list it.
        const ModelCapabilities* caps = find_capabilities(profile);
        // An unknown profile has no capability row and gets the first two entries. For example, a
        // profile with Polling::WithPassive gets all three, including Passive Mode.
        const size_t n = caps && caps->polling == Polling::WithPassive ? 3 : 2;
        return {kPolls, kPolls + n};
    }
    for (const ListRow& row : kLists) {
        // The caller receives its own copy of the entries, not a view of the table.
        if (row.element == element) return {row.entries.begin(), row.entries.end()};
    }
    return {};
}

}  // namespace gatecraft
