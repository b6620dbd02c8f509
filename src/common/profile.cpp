// The model table: one row per profile.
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
// clang-format on

}  // namespace

const std::array<ProfileInfo, 9>& all_profiles() { return kProfiles; }

const ProfileInfo* find_profile(int profile) {
    for (const auto& p : kProfiles) {
        if (p.profile == profile) return &p;
    }
    return nullptr;
}

const ProfileInfo& profile_info(int profile) {
    const ProfileInfo* p = find_profile(profile);
    if (!p) throw Error("Unknown model profile " + std::to_string(profile));
    return *p;
}

bool is_known_profile(int profile) { return find_profile(profile) != nullptr; }

bool is_wireless_profile(int profile) { return profile == 6 || profile == 7 || profile == 1007; }

bool has_device_variant(int profile) {
    return profile == 1 || profile == 1001 || profile == 2 || profile == 3;
}

}  // namespace gatecraft
