// The model table: one row per profile, its identity and, in a second block of
// the same rows, what the model can do.
#include "common/profile.h"

#include <string>

#include "common/error.h"

namespace gatecraft {

namespace {

// clang-format off
constexpr std::array<ProfileInfo, 9> kProfiles{{
    // profile model code       description                                        title                                                                             scan  link   update path                 version  manual    hardware  check code  check ver scan wl
    {1,    7410, "CFG7410", "M-Bus / Modbus TCP - Converter",                "Orvane - Configurator CFG7410 - M-Bus / Modbus TCP ",                         true,  true,  UpdatePath::ByDeviceVariant, "2.407", "UM7410", "GW7410", "CFG7410", "2.407", 1,  0},
    {2,    7420, "CFG7420", "M-Bus / Modbus - Converter",                    "Orvane - Configurator CFG7420 - M-Bus / Modbus ",                             true,  true,  UpdatePath::ByDeviceVariant, "3.215", "UM7420", "GW7420", "CFG7420", "3.215", 0,  0},
    {3,    7430, "CFG7430", "M-Bus Multi-Master / Modbus - Converter",       "Orvane - Configurator CFG7430 - M-Bus Multi-Master / Modbus ",                true,  true,  UpdatePath::ByDeviceVariant, "2.012", "UM7430", "GW7430", "CFG7430", "2.012", 9,  0},
    {4,    7440, "CFG7440", "Modbus  Slave /  M-Bus Master - Converter",     "Orvane - Configurator CFG7440 - Modbus  Slave /  M-Bus Master ",              false, true,  UpdatePath::Serial,          "3.000", "UM7440", "GW7440", "CFG7440", "3.000", 5,  0},
    {5,    7450, "CFG7450", "M-Bus / Modbus - Converter",                    "Orvane - Configurator CFG7450 - M-Bus / Modbus ",                             false, true,  UpdatePath::Serial,          "3.000", "UM7450", "GW7450", "CFG7450", "3.000", 0,  0},
    {6,    7460, "CFG7460", "wM-Bus / M-Bus / Modbus Slave - Converter",     "Orvane - Configurator CFG7460 - wM-Bus / M-Bus / Modbus Slave ",              true,  true,  UpdatePath::Ethernet,        "1.522", "UM7460", "GW7460", "CFG7460", "1.522", 13, 1},
    {7,    7470, "CFG7470", "wM-Bus / M-Bus / Modbus TCP Slave - Converter", "Orvane - Configurator CFG7470 - wM-Bus / M-Bus / Modbus TCP Slave ",          true,  true,  UpdatePath::Ethernet,        "1.522", "UM7470", "GW7470", "CFG7470", "1.522", 14, 1},
    {1001, 7410, "CFG7410", "M-Bus / Modbus TCP - Converter",                "Brightmark - Configurator CFG7410 - M-Bus / Modbus TCP ",                     false, false, UpdatePath::ByDeviceVariant, "2.407", "UM7410", "GW7410", "CFG7410", "2.407", 0,  0},
    {1007, 7470, "CFG7470", "wM-Bus / M-Bus / Modbus TCP Slave - Converter", "Brightmark - Configurator CFG7470 - wM-Bus / M-Bus / Modbus TCP Slave ",      true,  false, UpdatePath::Ethernet,        "1.522", "UM7470", "GW7410", "CFG7410", "2.407", 0,  1},
}};

using enum ImageFamily;
using enum ModbusSide;
using enum SlaveSerialLine;
using enum Polling;

// Capability columns, in the order of the rows above.
constexpr std::array<ModelCapabilities, 9> kCapabilities{{
    // profile images       variants wireless wired   modbus  slave serial    protocol polling            polls  fix C  exc.  59 eth.   options serial loader    firmware
    //                                       optional                                                        image         image
    {1,    Model7410,       true,  false, false, Tcp,    None,           false, OnRequestOrCyclic, true,  true,  true,  2, true,  true,  "Romloader7410", "sim7410.sim"},
    {2,    SerialOrGeneral, true,  false, false, Serial, Selectable,     true,  PassiveCode,       true,  true,  false, 4, false, true,  "Romloader7420", ""},
    {3,    SerialOrGeneral, true,  false, false, Serial, Selectable,     true,  WithPassive,       true,  false, false, 4, false, true,  "Romloader7430", "sim7430.sim"},
    {4,    SerialBank,      false, false, false, Serial, SharedWithMBus, true,  OnRequestOrCyclic, true,  false, false, 1, false, true,  "Romloader7440", "sim7440.sim"},
    {5,    SerialBank,      false, false, false, Serial, Rs232Only,      true,  OnRequestOrCyclic, true,  false, false, 1, false, true,  "Romloader7450", "sim7450.sim"},
    {6,    General,         false, true,  true,  Serial, Selectable,     false, AlwaysCyclic,      false, false, false, 4, false, true,  "",              ""},
    {7,    General,         false, true,  true,  Tcp,    None,           false, AlwaysCyclic,      false, false, false, 2, false, true,  "",              ""},
    {1001, Model7410,       true,  false, false, Tcp,    None,           false, OnRequestOrCyclic, false, true,  false, 1, true,  false, "Romloader7410", "sim7410.sim"},
    {1007, General,         false, true,  true,  Tcp,    None,           false, AlwaysCyclic,      false, false, false, 2, false, false, "",              ""},
}};
// clang-format on

constexpr bool same_row_order() {
    // Each row index must hold the same profile in both tables, because find_capabilities and
    // capabilities reach a capability row through the index of the profile row.
    for (size_t i = 0; i < kProfiles.size(); ++i) {
        if (kProfiles[i].profile != kCapabilities[i].profile) return false;
    }
    return true;
}
// A row that is added, dropped or moved in only one table stops the build here.
static_assert(same_row_order(), "the capability rows follow the model rows");

}  // namespace

// Only exactly 1 picks the Ethernet variant; 0, 2 or -1 all give Serial.
DeviceVariant device_variant_of(int sel_dev) {
    return sel_dev == 1 ? DeviceVariant::Ethernet : DeviceVariant::Serial;
}

// For an unknown profile, the null from find_profile passes straight through.
const ModelCapabilities* find_capabilities(int profile) {
    const ProfileInfo* info = find_profile(profile);
    // The pointer difference is the row index: profile 1001 sits at index 7 of kProfiles, so its
    // capabilities are kCapabilities[7].
    return info ? &kCapabilities[static_cast<size_t>(info - kProfiles.data())] : nullptr;
}

const ModelCapabilities& capabilities(int profile) {
    // profile_info throws for an unknown profile, so the reference taken here always points into
    // kProfiles.
    const ProfileInfo& info = profile_info(profile);
    return kCapabilities[static_cast<size_t>(&info - kProfiles.data())];
}

// Decided by the image family alone; the variant matters only for SerialOrGeneral. Profile 3 with
// Sel_Dev 1 gives true, profile 4 (SerialBank) always gives false, and profile 1 (Model7410)
// always gives true.
bool newer_generation(const ModelCapabilities& caps, DeviceVariant variant) {
    switch (caps.images) {
        case Model7410:
        case General: return true;
        case SerialOrGeneral: return variant == DeviceVariant::Ethernet;
        case SerialBank: return false;
    }
    // Reached only by a value outside the four named families.
    return false;
}

// Hands out the table itself, in its row order.
const std::array<ProfileInfo, 9>& all_profiles() { return kProfiles; }

// A linear search over nine rows; the profile numbers are all different, so the first match is the
// only one.
const ProfileInfo* find_profile(int profile) {
    for (const auto& p : kProfiles) {
        if (p.profile == profile) return &p;
    }
    return nullptr;
}

const ProfileInfo& profile_info(int profile) {
    const ProfileInfo* p = find_profile(profile);
    // For example, profile 8 throws "Unknown model profile 8".
    if (!p) throw Error("Unknown model profile " + std::to_string(profile));
    return *p;
}

// Uses the same lookup as find_profile, so a number between table entries, such as 1002, is
// unknown.
bool is_known_profile(int profile) { return find_profile(profile) != nullptr; }

// Profile 1007 is found at index 8, whose wireless column is true; profile 1001's column is false,
// and an unknown profile gives false through the null check.
bool is_wireless_profile(int profile) {
    const ModelCapabilities* caps = find_capabilities(profile);
    return caps && caps->wireless_meters;
}

// True for profiles 1, 2, 3 and 1001, whose variants column is set, and false for every other
// profile.
bool has_device_variant(int profile) {
    const ModelCapabilities* caps = find_capabilities(profile);
    return caps && caps->device_variants;
}

}  // namespace gatecraft
