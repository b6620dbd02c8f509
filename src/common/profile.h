// The model profiles and their identity. The programs pass the build-time
// constant; core code takes the profile as a parameter so every profile's
// behaviour is reachable from one build.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace gatecraft {

enum class UpdatePath { ByDeviceVariant, Serial, Ethernet };

// The hardware variant chosen by `Sel_Dev` in the general parameters, on the
// models that have one: 1 is the variant with an Ethernet port ("GW7410-B2",
// "GW7430-B2 With Ethernet Port"), updated over the network; any other value
// is the serial one.
enum class DeviceVariant { Serial, Ethernet };
DeviceVariant device_variant_of(int sel_dev);

// What a compilation produces for the model.
enum class ImageFamily {
    Model7410,        // bank.bin of model 7410 (layout by device variant), bank1/bank2 and their ESP32 copies
    SerialOrGeneral,  // bank.bin of the serial models; bank1/bank2 for the Ethernet variant
    SerialBank,       // bank.bin of the serial models only
    General,          // bank1.bin and bank2.bin
};

// Where the gateway serves its Modbus registers.
enum class ModbusSide { Tcp, Serial };

// The serial line of the Modbus slave port.
enum class SlaveSerialLine {
    None,            // Modbus TCP only
    Selectable,      // `Mod_Ser`: RS485 or RS232
    Rs232Only,       // `Mod_Ser` is written as RS232 whatever the window held
    SharedWithMBus,  // two ports for the Modbus slave and the M-Bus master (`MBUS_Ser`); RS232 excludes the other
};

// How the meters are polled and how `Meter_Req_Type` reads.
enum class Polling {
    OnRequestOrCyclic,  // "1" on request, anything else cyclic
    PassiveCode,        // as above, but a code other than "1" and "0" reads as passive mode (not offered in the list)
    WithPassive,        // PassiveCode, and the list offers passive mode
    AlwaysCyclic,       // the gateway polls cyclically whatever the file holds
};

// What a model can do: the capability columns of the model table. Code asks
// these instead of comparing profile numbers, so a new model or a new
// capability is one row or one column here.
struct ModelCapabilities {
    int profile;
    ImageFamily images;
    bool device_variants;        // `Sel_Dev` chooses a hardware variant
    bool wireless_meters;        // a wireless M-Bus radio module
    bool wired_meters_optional;  // `Sel_Dev_MBus_Present` says whether wired M-Bus is there
    ModbusSide modbus;
    SlaveSerialLine slave_serial;
    bool slave_protocol_choice;  // `Mod_Protocol` is offered (a Modbus serial slave with one protocol has none)
    Polling polling;
    bool polling_in_image;       // the images carry `Meter_Req_Type`; other models poll cyclically
    bool fixed_c_field;          // the fixed C field option (on the newer generation's images)
    bool exception_until_first_read_in_image;  // the window offers it on more models than take it
    uint8_t port_mode_code;      // offset 59 of the general block: 2 Modbus TCP, 4 serial slave, 1 default
    bool ethernet_connection;    // the Ethernet variant's connection settings (DHCP by cable)
    bool connection_options;     // the options window's internet connection page
    std::string_view serial_loader;    // program of the serial update; empty: none
    std::string_view serial_firmware;  // its firmware image in MASTER; empty: the folder itself
};

// The capabilities of a known profile; throws gatecraft::Error otherwise.
const ModelCapabilities& capabilities(int profile);

// The capabilities of a profile, or nothing for a number outside the table.
const ModelCapabilities* find_capabilities(int profile);

// Whether the model with this device variant compiles the newer generation's
// images (bank1/bank2): its settings include the Ethernet address, the node
// state, the float order and the extension time-out.
bool newer_generation(const ModelCapabilities& caps, DeviceVariant variant);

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

// Profiles whose gateways have a wireless M-Bus radio module (6, 7, 1007);
// false for an unknown profile.
bool is_wireless_profile(int profile);

// Profiles with a device variant chosen by `Sel_Dev` (1, 1001, 2, 3); false
// for an unknown profile.
bool has_device_variant(int profile);

}  // namespace gatecraft
