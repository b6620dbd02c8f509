// The model table's capability columns agree with its identity columns and
// with each other, so a new row or column cannot contradict itself unnoticed.
#include <gtest/gtest.h>

#include "common/error.h"
#include "common/profile.h"

namespace gatecraft {
namespace {

TEST(ModelCapabilities, RowsAgreeWithTheModelTable) {
    for (const ProfileInfo& info : all_profiles()) {
        SCOPED_TRACE(info.profile);
        const ModelCapabilities& c = capabilities(info.profile);
        EXPECT_EQ(c.profile, info.profile);
        // The device variant decides the update path exactly where there is one.
        EXPECT_EQ(c.device_variants, info.update_path == UpdatePath::ByDeviceVariant);
        EXPECT_EQ(c.device_variants, has_device_variant(info.profile));
        // A serial loader for every model that may be updated over the serial port.
        EXPECT_EQ(c.serial_loader.empty(), info.update_path == UpdatePath::Ethernet);
        // The scan window's wireless flag and the radio module are the same thing.
        EXPECT_EQ(c.wireless_meters, info.wireless_flag == 1);
        EXPECT_EQ(c.wireless_meters, is_wireless_profile(info.profile));
        // Only wireless gateways may lack their wired M-Bus, and they poll cyclically.
        EXPECT_EQ(c.wired_meters_optional, c.wireless_meters);
        EXPECT_EQ(c.polling == Polling::AlwaysCyclic, c.wireless_meters);
        EXPECT_EQ(c.polling_in_image, c.polling != Polling::AlwaysCyclic && info.profile < 1000);
        // Modbus TCP models have no serial slave line and vice versa.
        EXPECT_EQ(c.modbus == ModbusSide::Tcp, c.slave_serial == SlaveSerialLine::None);
        EXPECT_EQ(c.port_mode_code == 4, c.modbus == ModbusSide::Serial && c.images != ImageFamily::SerialBank);
        // The private labels hide the options' connection page, as they hide the maker link.
        EXPECT_EQ(c.connection_options, info.maker_link);
        // The serial-only images belong to the models updated only over the serial port.
        EXPECT_EQ(c.images == ImageFamily::SerialBank, info.update_path == UpdatePath::Serial);
    }
}

TEST(ModelCapabilities, UnknownProfilesHaveNone) {
    for (int profile : {0, 8, 1000, 1002, -1}) {
        EXPECT_EQ(find_capabilities(profile), nullptr) << profile;
        EXPECT_THROW(capabilities(profile), Error) << profile;
        EXPECT_FALSE(is_wireless_profile(profile)) << profile;
        EXPECT_FALSE(has_device_variant(profile)) << profile;
    }
}

TEST(ModelCapabilities, OnlyVariantOneIsTheEthernetVariant) {
    EXPECT_EQ(device_variant_of(1), DeviceVariant::Ethernet);
    for (int sel_dev : {0, 2, -1, 255}) EXPECT_EQ(device_variant_of(sel_dev), DeviceVariant::Serial) << sel_dev;
}

TEST(ModelCapabilities, NewerGenerationFollowsTheImages) {
    struct Case {
        int profile;
        bool serial_variant;
        bool ethernet_variant;
    };
    // 7410 builds bank1/bank2 in both variants; 7420/7430 only with Ethernet;
    // 7440/7450 never; the wireless models always.
    const Case cases[] = {{1, true, true},   {1001, true, true}, {2, false, true},
                          {3, false, true},  {4, false, false},  {5, false, false},
                          {6, true, true},   {7, true, true},    {1007, true, true}};
    for (const Case& k : cases) {
        const ModelCapabilities& c = capabilities(k.profile);
        EXPECT_EQ(newer_generation(c, DeviceVariant::Serial), k.serial_variant) << k.profile;
        EXPECT_EQ(newer_generation(c, DeviceVariant::Ethernet), k.ethernet_variant) << k.profile;
    }
}

}  // namespace
}  // namespace gatecraft
