// Compile_Bin dispatch, Save_Bin's files and failures, and the limits of the
// gateway's image buffer and data area.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/atomic_file.h"
#include "common/error.h"
#include "compiler_fixture.h"

namespace gatecraft::compiler::test {
namespace {

// For each profile and variant, checks the image names and their order, the network rules chosen,
// and that Save_Bin writes exactly those images, in that order, under bin.
TEST(CompileBin, ImagesAndSaveOrderByProfileAndVariant) {
    struct Case {
        int profile;
        std::string sel_dev;  // in ParGen.xml
        int variant;          // what Select_Type_410 found
        std::vector<std::string> files;
        NetworkRules rules;
    };
    // The file orders the cases expect: five for profile 1 and 1001, the bank1/bank2 pair for the
    // general form, and bank.bin alone for the serial form.
    const std::vector<std::string> five{"bank1.bin", "bank2.bin", "bank.bin", "bank1_ESP32.bin", "bank2_ESP32.bin"};
    const std::vector<std::string> pair{"bank1.bin", "bank2.bin"};
    const std::vector<std::string> bank{"bank.bin"};
    // Profile 1 and 1001 choose their layout from Sel_Dev and ignore the variant ("junk" with
    // variant 1 is still basic). Profiles 2 and 3 follow the variant and ignore Sel_Dev. Profiles
    // 4 and 5 always give bank.bin, and 6, 7 and 1007 always give the pair.
    const Case cases[] = {
        {1, "0", 0, five, NetworkRules::Basic7410},
        {1, "1", 0, five, NetworkRules::Extended7410},  // profile 1 reads Sel_Dev itself
        {1, "junk", 1, five, NetworkRules::Basic7410},
        {1001, "1", 0, five, NetworkRules::Extended7410},
        {2, "1", 0, bank, NetworkRules::SerialModbus},  // profile 2 follows the variant given
        {2, "0", 1, pair, NetworkRules::General},
        {3, "0", 1, pair, NetworkRules::General},
        {3, "0", 0, bank, NetworkRules::SerialModbus},
        {4, "1", 1, bank, NetworkRules::SerialModbus},
        {5, "0", 0, bank, NetworkRules::SerialModbus},
        {6, "0", 0, pair, NetworkRules::General},
        {7, "0", 0, pair, NetworkRules::General},
        {1007, "0", 0, pair, NetworkRules::General},
    };
    for (const auto& c : cases) {
        Project p;
        p.pargen({{"Sel_Dev", c.sel_dev}});
        p.mbus(node({}, var()));
        const auto compiled = p.compile(c.profile, c.variant);
        std::vector<std::string> names;
        for (const auto& i : compiled.images) names.push_back(i.name);
        EXPECT_EQ(names, c.files) << "profile " << c.profile;
        EXPECT_EQ(compiled.rules, c.rules) << "profile " << c.profile;

        // Save_Bin returns the written paths in image order, so each path lines up with
        // compiled.images[i].
        const auto written = Save_Bin(compiled, p.dir / "bin", c.profile);
        ASSERT_EQ(written.size(), c.files.size());
        for (size_t i = 0; i < written.size(); ++i) {
            EXPECT_EQ(written[i], p.dir / "bin" / c.files[i]);
            EXPECT_EQ(read_file_bytes(written[i]), compiled.images[i].bytes);
        }
    }
}

// project_device_variant reads Sel_Dev only for profiles 1, 1001, 2 and 3. "0x1" is read as 1, a
// non-number gives 0, other profiles give 0, and a project without ParGen.xml gives 0.
TEST(CompileBin, DeviceVariantAsSelectType410ReadsIt) {
    struct Case {
        int profile;
        std::string sel_dev;
        int variant;
    };
    const Case cases[] = {{1, "1", 1}, {1001, "1", 1}, {2, "1", 1}, {3, "0x1", 1}, {1, "two", 0},
                          {4, "1", 0}, {7, "1", 0}};
    for (const auto& c : cases) {
        Project p;
        p.pargen({{"Sel_Dev", c.sel_dev}});
        EXPECT_EQ(project_device_variant(p.dir, c.profile), c.variant) << c.profile << " " << c.sel_dev;
    }
    Project empty;
    EXPECT_EQ(project_device_variant(empty.dir, 1), 0);
}

// A failing compile must not touch bin. bank.bin from the first successful Save_Bin stays byte for
// byte through every failure below.
TEST(CompileBin, FailuresWriteNothingAndKeepEarlierImages) {
    Project p;
    p.pargen();
    p.mbus(node({}, var()));
    Save_Bin(p.compile(1), bin_folder_of(p.dir), 1);
    const auto before = read_file_bytes(p.dir / "bin" / "bank.bin");

    // Dim "wide" is not a number, so the variable is rejected.
    p.mbus(node({}, var({{"Dim", "wide"}})));
    EXPECT_THROW(p.compile(1), Error);
    EXPECT_EQ(read_file_bytes(p.dir / "bin" / "bank.bin"), before);

    // Truncated XML in either file must throw Error rather than compile partial data.
    p.write("M_Bus.xml", "<M-Bus_Network><Nodo>");
    EXPECT_THROW(p.compile(1), Error);
    p.write("ParGen.xml", "<GeneralParameter><IP_1>");
    EXPECT_THROW(p.compile(1), Error);
    // A missing project folder and profile 8 both throw before anything is written.
    EXPECT_THROW(Compile_Bin(p.dir / "no such project", 1, 0), Error);
    EXPECT_THROW(Compile_Bin(p.dir, 8, 0), Error);
    EXPECT_EQ(read_file_bytes(p.dir / "bin" / "bank.bin"), before);
}

// Save_Bin is all or nothing. A folder in place of bank.bin makes its rename fail, and the error
// must name the file.
TEST(CompileBin, SaveBinReportsAFileItCannotWrite) {
    Project p;
    p.pargen();
    p.mbus(node({}, var()));
    const auto compiled = p.compile(1);
    // A folder where bank.bin should go: the rename over it fails.
    std::filesystem::create_directories(p.dir / "bin" / "bank.bin");
    const std::string m =
        testing::error_message([&] { Save_Bin(compiled, p.dir / "bin", 1); }, "write failure not reported");
    EXPECT_NE(m.find("bank.bin"), std::string::npos) << m;
    // All or nothing: not even the images before it were replaced, and no
    // temporary file is left behind.
    EXPECT_FALSE(std::filesystem::exists(p.dir / "bin" / "bank1.bin"));
    EXPECT_FALSE(std::filesystem::exists(p.dir / "bin" / "bank2.bin"));
    EXPECT_FALSE(std::filesystem::exists(p.dir / "bin" / "bank1_ESP32.bin"));
    // Failed writes must not leave any .tmp file in bin.
    for (const auto& entry : std::filesystem::directory_iterator(p.dir / "bin")) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
    // A bin path that is a file cannot be created.
    std::filesystem::remove_all(p.dir / "bin");
    p.write("bin", "not a folder");
    EXPECT_THROW(Save_Bin(compiled, p.dir / "bin", 1), Error);
    // Images compiled for profile 1 are refused when saved for profile 6.
    EXPECT_THROW(Save_Bin(compiled, p.dir / "out", 6), Error);  // compiled for another profile
}

// Compiles 4500 variables in profile 5 and 4600 in profile 1 to probe the 200000-byte limit of the
// gateway's image buffer.
TEST(CompileBin, ImageLargerThanTheGatewayBufferIsRejected) {
    // Basic layout: 31 + 13 bytes per variable, so 4500 variables fit and 4600 do not.
    auto network = [](int variables) {
        std::string vars;
        for (int i = 0; i < variables; ++i) vars += var({{"ModReg", std::to_string(1 + i)}});
        return node({}, vars);
    };
    Project p;
    p.mbus(network(4500));
    // Serial layout: a 12-byte header, a 27-byte node, then 30 + 14 bytes per variable: 12 + 27 +
    // 198000 = 198039 bytes.
    EXPECT_EQ(image(p.compile(5), "bank.bin").size(), 12u + 27 + 4500 * 44);
    p.mbus(network(4600));
    // The basic layout needs 4600 × 44 = 202400 bytes for the variables alone, above the limit,
    // and the message must name 200000.
    const std::string m = testing::error_message([&] { p.compile(1); });
    EXPECT_NE(m.find("200000"), std::string::npos) << m;
}

// Checks the 16-bit data-area offsets: 339 × 193 = 65427 fits in 65536, while 340 × 193 = 65620
// does not.
TEST(CompileBin, DataAreaBeyondSixteenBitOffsetsIsRejected) {
    // 191-byte values take 193 bytes of the data area each: 339 fit in 65536, 340 do not.
    auto network = [](int variables) {
        std::string vars;
        for (int i = 0; i < variables; ++i) vars += var({{"Dim", "7"}, {"Length", "191"}});
        return node({{"Descrizione", "Logger"}}, vars);
    };
    Project p;
    p.mbus(network(339));
    EXPECT_NO_THROW(p.compile(1));
    p.mbus(network(340));
    const std::string m = testing::error_message([&] { p.compile(1); });
    EXPECT_NE(m.find("65536"), std::string::npos) << m;
    // The message names both the limit and the node's description, so the meter can be found.
    EXPECT_NE(m.find("Logger"), std::string::npos) << m;
}

// Each case drops one element that the chosen layout reads and has no default for. The error must
// quote the element's name, name ParGen.xml and say it is missing. For profiles 2 and 3 the
// variant decides which elements are read: Mod_Ser for bank.bin, IP_2 or Meter_Req_Type for
// bank1/bank2.
TEST(CompileBin, GeneralParameterWithoutDefaultMissingFromParGenEndsTheCompilation) {
    struct Case {
        int profile;
        int variant;  // Select_Type_410's variant (profiles 2 and 3)
        std::string sel_dev;
        std::string element;  // left out of ParGen.xml
    };
    const Case cases[] = {
        {1, 0, "0", "IP_1"},           {1, 0, "0", "GA_4"},
        {1, 0, "0", "Gat_Enable"},     {1, 0, "0", "TCP_Port"},
        {1, 0, "0", "Meter_Baud"},     {1, 0, "0", "Meter_Par"},
        {1, 0, "0", "Meter_Req_Type"}, {1, 0, "0", "Meter_Req_Delay"},
        {1, 0, "1", "SM_2"},  // extended layout
        {1001, 0, "1", "Meter_Req_Type"},
        {2, 0, "0", "Mod_Ser"},        {2, 1, "1", "IP_2"},  // bank.bin, then bank1/bank2
        {3, 1, "1", "Meter_Req_Type"}, {3, 0, "0", "Mod_Baud"},
        {4, 0, "0", "MBUS_Ser"},       {4, 0, "0", "Mod_Protocol"},
        {5, 0, "0", "Mod_Id"},         {5, 0, "0", "Mod_Par"},
        {6, 0, "0", "Meter_Par"},      {6, 0, "0", "SM_1"},
        {7, 0, "0", "TCP_Port"},       {1007, 0, "0", "Meter_Req_Delay"},
    };
    for (const auto& c : cases) {
        Project p;
        // The value "<missing>" makes Project::pargen leave the element out of the file.
        p.pargen({{"Sel_Dev", c.sel_dev}, {c.element, "<missing>"}});
        p.mbus(node({}, var()));
        const std::string m =
            testing::error_message([&] { p.compile(c.profile, c.variant); },
                                   "no error for profile " + std::to_string(c.profile) + " without " + c.element);
        EXPECT_NE(m.find("ParGen.xml"), std::string::npos) << m;
        EXPECT_NE(m.find("\"" + c.element + "\""), std::string::npos) << m;
        EXPECT_NE(m.find("missing"), std::string::npos) << m;
    }
}

// The opposite of the test above: elements with a default, or not read by the layout, may be
// absent, and the image then holds the default.
TEST(CompileBin, GeneralParameterWithADefaultOrNotReadMayBeMissing) {
    struct Case {
        int profile;
        std::string sel_dev;
        std::string element;  // left out of ParGen.xml
        std::string image;
        size_t offset;
        std::string bytes;  // what the image holds there
    };
    const Case cases[] = {
        // bank.bin basic layout: tail at 12 + 20 + 31 + 13 = 76; node state at 76 + 23
        {1, "0", "Node_State", "bank.bin", 99, "FF"},
        {1, "<missing>", "Sel_Dev", "bank.bin", 0, "0C 00 00 00"},  // basic layout
        // extended: device parameter block, time-out of 2 minutes, 0x5B with the fixed-C flag
        {1, "1", "TCP_Conn_TimeOut", "bank.bin", 172, "C0 D4 01 00"},
        {1, "1", "Use_Fix_C_Field_Value", "bank.bin", 176, "DB 00 00 00"},
        // serial bank.bin: tail at 12 + 27 + 30 + 14 = 83; profile 5 always serves on port 1
        {5, "0", "Mod_Ser", "bank.bin", 83, "01"},
        // bank2.bin of one wired meter: tail at 97; a fixed port 502, no polling type
        {6, "0", "TCP_Port", "bank2.bin", 97 + 13, "F6 01"},
        {7, "0", "Meter_Req_Type", "bank2.bin", 97 + 17, "00"},
        // general block: Modbus baud 115200, Modbus address 1, radio channel 0
        {6, "0", "Mod_Baud", "bank1.bin", 496, "00 C2 01 00"},
        {6, "0", "Mod_Id", "bank1.bin", 20, "01 00 00 00"},
        {6, "0", "wMBus_Radio_Channel", "bank1.bin", 582, "00"},
    };
    for (const auto& c : cases) {
        // Values that differ from the defaults, so the default shows where one is left out.
        Attrs settings{{"Sel_Dev", c.sel_dev}, {"Enable_Use_Fix_C_Field", "1"}, {"Use_Fix_C_Field_Value", "1"},
                       {"Mod_Baud", "2"}, {"Mod_Id", "9"}, {"wMBus_Radio_Channel", "4"}};
        settings[c.element] = "<missing>";
        Project p;
        p.pargen(settings);
        p.mbus(node({}, var()));
        // Catching Error turns a throw into a failure for this case alone, so the loop still
        // checks the remaining cases.
        try {
            const auto bytes = image(p.compile(c.profile), c.image);
            EXPECT_EQ(hex_of(bytes, c.offset, hex(c.bytes).size()), c.bytes)
                << "profile " << c.profile << " without " << c.element;
        } catch (const Error& e) {
            ADD_FAILURE() << "profile " << c.profile << " without " << c.element << ": " << e.what();
        }
    }
}

// compile_project_text with the two files' text in memory must give the same image names and bytes
// as compiling the folder, for several profiles. VIF_ASCII goes through the fixture's escaping, so
// both readers must decode the entity alike.
TEST(CompileBin, ProjectTextInMemoryCompilesAsTheFolder) {
    Project p;
    p.pargen({{"Sel_Dev", "1"}});
    p.mbus(node({}, var({{"Type", "21"}, {"VIF_ASCII", "m&amp;3"}})) +
           node({{"ID_Primary", "7"}}, var() + var({{"ModReg", "0x70"}})));
    const std::string pargen = read_file_text(p.dir / "ParGen.xml");
    const std::string mbus = read_file_text(p.dir / "M_Bus.xml");
    for (int profile : {1, 2, 4, 6, 7}) {
        const auto from_folder = p.compile(profile, 1);
        const auto from_text = compile_project_text({p.dir, pargen, mbus}, profile, 1);
        ASSERT_EQ(from_text.images.size(), from_folder.images.size()) << profile;
        for (size_t i = 0; i < from_folder.images.size(); ++i) {
            EXPECT_EQ(from_text.images[i].name, from_folder.images[i].name);
            EXPECT_EQ(from_text.images[i].bytes, from_folder.images[i].bytes) << from_folder.images[i].name;
        }
    }
    // Without the files, and with broken ones: the same images, the same messages.
    EXPECT_EQ(compile_project_text({p.dir, std::nullopt, std::nullopt}, 1, 0).images[2].bytes.size(), 12u);
    // Broken and empty M_Bus.xml texts must fail, and the in-memory path must report exactly the
    // folder path's message.
    for (const std::string broken : {"<M-Bus_Network><Nodo", "<a><b", "<a></b>", " ", ""}) {
        p.write("M_Bus.xml", broken);
        std::string folder_error;
        std::string text_error;
        try {
            p.compile(1);
        } catch (const Error& e) {
            folder_error = e.what();
        }
        try {
            compile_project_text({p.dir, pargen, broken}, 1, 0);
        } catch (const Error& e) {
            text_error = e.what();
        }
        EXPECT_FALSE(folder_error.empty()) << broken;
        EXPECT_EQ(text_error, folder_error);
    }
}

// The bundled Demo project must compile for profile 1 with its own Sel_Dev: five images and three
// wired meters.
TEST(CompileBin, SampleProjectCompilesWithTheProfileImages) {
    const fs::path demo = fs::path(GATECRAFT_SOURCE_DIR) / "data" / "samples" / "Demo";
    const auto compiled = Compile_Bin(demo, 1, project_device_variant(demo, 1));
    EXPECT_EQ(compiled.images.size(), 5u);
    EXPECT_EQ(compiled.wired.size(), 3u);
}

}  // namespace
}  // namespace gatecraft::compiler::test
