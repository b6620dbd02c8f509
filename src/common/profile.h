// The model profiles and their identity. The programs pass the build-time
// constant; core code takes the profile as a parameter so every profile's
// behaviour is reachable from one build.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace gatecraft {

enum class UpdatePath { ByDeviceVariant, Serial, Ethernet };

struct ProfileInfo {
    int profile;
    int model;
    std::string_view software_code;
    std::string_view model_description;
    std::string_view window_title;
    bool scan_decode_button;
    bool maker_link;
    UpdatePath update_path;
    std::string_view software_version;
    std::string_view manual_code;
    std::string_view hardware_code;        // anchor of the download links
    std::string_view update_check_code;    // what the update check asks for
    std::string_view update_check_version;
    int scan_device_code;
    int wireless_flag;
};

// The nine profiles in their table order: 1, 2, 3, 4, 5, 6, 7, 1001, 1007.
const std::array<ProfileInfo, 9>& all_profiles();

// The row of a profile, or nothing for a number outside the table.
const ProfileInfo* find_profile(int profile);

// The row of a known profile; throws gatecraft::Error otherwise.
const ProfileInfo& profile_info(int profile);

bool is_known_profile(int profile);

// Profiles whose gateways have a wireless M-Bus radio module (6, 7, 1007).
bool is_wireless_profile(int profile);

// Profiles with a device variant chosen by `Sel_Dev` (1, 1001, 2, 3).
bool has_device_variant(int profile);

}  // namespace gatecraft
