// Reading images back: random projects of every profile survive compile ->
// read -> compile byte for byte; a project written from the images opens in
// the editor and compiles to the same images; damaged images are errors
// naming the offset.
#include <functional>
#include <random>

#include "compiler_fixture.h"
#include "network/network_file.h"
#include "parameters/pargen.h"

namespace gatecraft::compiler::test {
namespace {

using gatecraft::testing::error_message;

// Every round-trip test below loops over these profile numbers and passes each one both to the
// compile and to read_images.
constexpr int kProfiles[] = {1, 2, 3, 4, 5, 6, 7, 1001, 1007};

// A project whose every value the images carry is drawn at random, within
// what the settings window and the editor let through.
class RandomProject {
public:
    // One seed fixes the whole sequence of draws, so a failing case can be rebuilt from the seed
    // that SCOPED_TRACE prints.
    explicit RandomProject(unsigned seed) : rng_(seed) {}

    // Starts from default_pargen and overwrites only the listed keys, so any other element keeps
    // its default text. The ranges below bound each draw; for example, Meter_Baud takes one of
    // 0..7.
    Attrs pargen() {
        Attrs a = default_pargen();
        // Each of these keys gets a value anywhere in 0..255.
        for (const char* k : {"IP_1", "IP_2", "IP_3", "IP_4", "SM_1", "SM_2", "SM_3", "SM_4", "GA_1", "GA_2", "GA_3",
                              "GA_4", "Mod_Id", "wMBus_Radio_Channel"}) {
            a[k] = n(0, 255);
        }
        // Each of these flags is drawn as 0 or 1.
        for (const char* k : {"Gat_Enable", "Reset_24H", "Enable_Use_Fix_C_Field", "Use_Fix_C_Field_Value",
                              "Reply_Exception_Until_First_Read", "Eth_Conn_DHCP_Cable", "Sel_Dev",
                              "Sel_Dev_MBus_Present", "Mod_Ser", "MBUS_Ser", "MBus_Convert_Float_Option_Words_Order"}) {
            a[k] = n(0, 1);
        }
        // The lower bound is 1, so port 0 is never drawn.
        a["TCP_Port"] = n(1, 65535);
        a["TCP_Conn_TimeOut"] = n(1, 60);
        a["Meter_Baud"] = n(0, 7);
        a["Meter_Par"] = n(0, 2);
        a["Meter_Req_Type"] = n(0, 2);
        a["Meter_Req_Delay"] = n(0, 70000);
        a["Node_State"] = n(0, 255);
        a["Meter_Extention_TimeOut"] = n(0, 5000);
        a["Mod_Baud"] = n(0, 7);
        a["Mod_Par"] = n(0, 2);
        a["Mod_StopBit"] = n(0, 1);
        a["Mod_Protocol"] = n(0, 4);
        a["wMBus_Mode"] = n(0, 4);
        return a;
    }

    // Node elements are joined with no wrapper. A count of 0 gives an empty string, which the seed
    // loop below reaches whenever seed % 6 is 0.
    std::string network(int nodes) {
        std::string xml;
        for (int i = 0; i < nodes; ++i) xml += node_xml();
        return xml;
    }

private:
    // Both bounds are inclusive, and the result is decimal text because Attrs holds strings. Every
    // call advances rng_, so the order of calls decides every later value.
    std::string n(int lo, int hi) { return std::to_string(std::uniform_int_distribution<int>(lo, hi)(rng_)); }
    // True with the given probability in percent: a draw of 1..100 at or below percent passes, so
    // chance(40) holds for draws 1 to 40.
    bool chance(int percent) { return std::uniform_int_distribution<int>(1, 100)(rng_) <= percent; }

    // A braced list evaluates its elements left to right, so for a given seed these draws come in
    // a fixed order. Node_Enable is written only for the roughly one node in ten that is disabled;
    // otherwise it is left out. Each node then gets 16 key bytes and 1 to 4 variables.
    std::string node_xml() {
        Attrs a{{"Node_ID_Type", n(0, 1)},     {"ID_Primary", n(0, 250)},   {"ID_Secondary", n(0, 99999999)},
                {"Send_SND_NKE", n(0, 1)},     {"Reset_App", n(0, 1)},      {"Node_State", n(0, 3000)},
                {"Ident_Num", n(0, 3000)},     {"BCDtoINT_IN", n(0, 1)},    {"Swap_IN", n(0, 1)},
                {"Var_List_Type", n(0, 1)},    {"Cut_After", n(0, 9)},      {"Manufacturer_Specific_Data", n(0, 3000)},
                {"MSD_Length", n(0, 20)},      {"MSD_Offset", n(0, 20)},    {"Access_Number", n(0, 3000)},
                {"MBus_Type", chance(40) ? "0" : "1"}, {"wMBus_ManID", n(0, 65535)}, {"wMBus_Add", n(0, 2000000000)},
                {"wMBus_Ver", n(0, 255)},      {"wMBus_DevType", n(0, 255)}, {"wMBus_En_Key", n(0, 1)},
                {"wMBus_RSSI", n(0, 3000)}};
        for (int k = 1; k <= 16; ++k) a["wMBus_Key_" + std::to_string(k)] = n(0, 255);
        if (chance(10)) a["Node_Enable"] = "0";
        std::string vars;
        const int count = std::uniform_int_distribution<int>(1, 4)(rng_);
        for (int i = 0; i < count; ++i) vars += variable_xml();
        return node(a, vars);
    }

    // ascii is drawn only when time_point is false, so Type is 20, 21 or one of 0..19, never two
    // at once. VIF_ASCII is "kWh" only with Type 21 and empty otherwise.
    std::string variable_xml() {
        const bool time_point = chance(15);
        const bool ascii = !time_point && chance(10);
        Attrs a{{"Type", time_point ? "20" : ascii ? "21" : n(0, 19)},
                {"Fun_Field", n(0, 3)},
                {"Dim", n(0, 7)},
                {"Length", n(0, 12)},
                {"Unit", n(0, 10)},
                {"ModReg", n(1, 59999)},
                {"ModScale", n(0, 59999)},
                {"StoNumber", n(0, 15)},
                {"Tariff", n(0, 3)},
                {"VIFE", n(0, 60)},
                {"BCDtoINT", n(0, 1)},
                {"VIF_ASCII", ascii ? "kWh" : ""},
                {"Conv_Float", chance(20) ? "1" : "0"},
                {"Force_Int32", chance(10) ? "1" : "0"},
                {"TP_Mod_Regs", chance(50) ? "1" : "0"},
                {"TP_Mod_Year", n(1, 59999)},
                {"Position", n(1, 300)},
                {"Post_Operation", n(0, 3)}};
        // Enable is only ever written to disable, for about one variable in ten.
        if (chance(10)) a["Enable"] = "0";
        return var(a);
    }

    std::mt19937 rng_;
};

TEST(ImageReader, RandomProjectsOfEveryProfileCompileBackToTheSameBytes) {
    for (int profile : kProfiles) {
        for (unsigned seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE("profile " + std::to_string(profile) + ", seed " + std::to_string(seed));
            // Adding the profile gives each profile its own projects: seed 1 becomes 7920 for
            // profile 1 and 8920 for profile 1001.
            RandomProject random(seed * 7919 + static_cast<unsigned>(profile));
            Project p;
            // seed % 4 is 0 for seeds 4, 8 and 12, so those three compile without ParGen.xml.
            if (seed % 4 != 0) p.pargen(random.pargen());  // some without ParGen.xml
            // The node count seed % 6 runs 1..5, then 0 at seeds 6 and 12, so seed 12 has neither
            // ParGen.xml nor any node.
            p.mbus(random.network(static_cast<int>(seed % 6)));
            // Profiles 2 and 3 in both variants; the fixture reads every image back.
            p.compile(profile, 0);
            if (profile == 2 || profile == 3) p.compile(profile, 1);
        }
    }
}

TEST(ImageReader, ProjectWrittenFromTheImagesOpensInTheEditorAndCompilesToTheSameImages) {
    for (int profile : kProfiles) {
        SCOPED_TRACE("profile " + std::to_string(profile));
        // The same seed for every profile, so the drawn project is the same each time and only the
        // profile changes.
        RandomProject random(42);
        Project p;
        p.pargen(random.pargen());
        p.mbus(random.network(5));
        const CompiledImages original = p.compile(profile, 0);
        std::vector<ImageFile> files;
        // read_images takes only a name and bytes, so each compiled image is copied into an
        // ImageFile.
        for (const Image& i : original.images) files.push_back({i.name, i.bytes});
        const ImageContent content = read_images(files, profile);

        gatecraft::testing::TempFolder out("gc_inspect");
        // false refuses to replace an existing project. The folder is new here, so the write goes
        // ahead and is expected to report two files.
        const auto written = write_project(content, out.path() / "Restored", false).written;
        EXPECT_EQ(written.size(), 2u);
        EXPECT_NO_THROW(load_network(out.path() / "Restored" / "M_Bus.xml", profile));
        EXPECT_NO_THROW(load_general_parameters(out.path() / "Restored" / "ParGen.xml", profile));
        // The variant comes from what read_images found, not a literal, so a variant read back
        // wrongly changes the images compared below.
        const CompiledImages again = Compile_Bin(out.path() / "Restored", profile, content.device_variant);
        // ASSERT stops the test here, so the index loop below never reads past the end of
        // original.images.
        ASSERT_EQ(again.images.size(), original.images.size());
        for (size_t i = 0; i < again.images.size(); ++i) {
            // Images are compared by index, so both compiles must list them in the same order.
            EXPECT_EQ(again.images[i].bytes, original.images[i].bytes) << again.images[i].name;
        }
        // An existing project is not replaced without being asked to.
        const std::string refused = error_message([&] { write_project(content, out.path() / "Restored", false); });
        EXPECT_NE(refused.find("already holds a project"), std::string::npos) << refused;
        // true replaces the project written a few lines above.
        EXPECT_NO_THROW(write_project(content, out.path() / "Restored", true));
    }
}

TEST(ImageReader, NodesAndVariablesComeBackWithTheirFields) {
    Project p;
    p.pargen({{"Sel_Dev", "1"}});
    p.mbus(node({{"Node_ID_Type", "1"}, {"ID_Secondary", "12345678"}, {"Node_State", "900"}},
                var({{"Type", "21"}, {"VIF_ASCII", "m3h"}, {"Fun_Field", "1"}, {"ModReg", "200"},
                     {"ModScale", "201"}, {"StoNumber", "3"}, {"Dim", "6"}})));
    const CompiledImages c = p.compile(1);
    // Only bank.bin is read, and the single wired node comes back in content.wired.
    const ImageContent content = read_images({{"bank.bin", image(c, "bank.bin")}}, 1);
    ASSERT_EQ(content.wired.size(), 1u);
    const NodeRecord& n = content.wired[0];
    EXPECT_EQ(n.ID_Type, 1);
    // ID holds the ID_Secondary value here, where Node_ID_Type is 1.
    EXPECT_EQ(n.ID, 12345678u);
    EXPECT_EQ(n.Node_State, 900);
    ASSERT_EQ(n.Vars.size(), 1u);
    const VariableRecord& v = n.Vars[0];
    EXPECT_EQ(v.VIF_ASCII, "m3h");
    EXPECT_EQ(v.Function_Field, 2);  // maximum, as EN 13757-3 codes it
    EXPECT_EQ(v.Modbus_Register, 200);
    EXPECT_EQ(v.Modbus_Scale, 201);
    EXPECT_EQ(v.Storage_Num, 3u);
    EXPECT_EQ(v.Dimension, 6);
    EXPECT_EQ(content.device_variant, 1);
    EXPECT_EQ(v.description, "VIF is in ASCII");
}

// Damaged copies of a known image: each names the offset at fault.
TEST(ImageReader, DamagedImagesAreErrorsNamingTheOffset) {
    Project p;
    p.pargen();
    p.mbus(node({}, var({{"ModReg", "100"}}) + var({{"Type", "21"}, {"VIF_ASCII", "ABC"}})));
    // Each damage case below copies these bytes, so the offsets they write into follow the layout
    // described next.
    const std::vector<uint8_t> bank = image(p.compile(1), "bank.bin");  // basic layout: header at 0
    // basic layout: header 12, node 20 (12..31), variables 31 each (32..93), text 94..96, map ...
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* offset;
    };
    // Indexes are a section start plus a field offset; for example, 32 + 28 is byte 60, and that
    // message must name offset 60. The variable-count case writes bytes 17 and 18, inside the
    // node, yet expects offset 32, where the variables begin.
    const Case cases[] = {
        {"truncated in the tail", [](auto& b) { b.resize(b.size() - 3); }, "offset"},
        {"truncated inside the node table", [](auto& b) { b.resize(20); }, "offset"},
        {"node table address moved", [](auto& b) { b[0] = 13; }, "offset 0:"},
        {"register map address beyond the end", [](auto& b) { b[6] = 0x7F; }, "offset 4:"},
        {"variable count that does not fit", [](auto& b) { b[12 + 5] = 0xFF; b[12 + 6] = 0xFF; }, "offset 32:"},
        {"unknown data field code", [](auto& b) { b[32 + 2] = 9; }, "offset 34:"},
        {"float flag other than 0 or 1", [](auto& b) { b[32 + 28] = 2; }, "offset 60:"},
        {"text address beyond the end", [](auto& b) { b[63 + 27] = 0x7F; }, "offset 87:"},
        {"a data offset no compilation gives", [](auto& b) { b[32 + 5] = 4; }, "offset 37:"},
        {"a byte appended", [](auto& b) { b.push_back(0); }, "offset"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so damages never stack.
        std::vector<uint8_t> damaged = bank;
        c.damage(damaged);
        const std::string message = error_message([&] { read_images({{"bank.bin", damaged}}, 1); }, c.what);
        // The image name and the offset are checked separately; every message must name the image
        // as it was given.
        EXPECT_NE(message.find("Image \"bank.bin\""), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find(c.offset), std::string::npos) << c.what << ": " << message;
    }
}

TEST(ImageReader, FamiliesAreKnownByNameOrContent) {
    Project p;
    p.pargen();
    p.mbus(node({}, var()));
    const CompiledImages c = p.compile(1);
    // Read-back copies carry other names: the content tells the family.
    for (const Image& i : c.images) {
        // The bank1 images are skipped. Every other image is read alone under a name no compile
        // produces, so only its content can pick the family.
        if (i.name == "bank1.bin" || i.name == "bank1_ESP32.bin") continue;
        const ImageContent content = read_images({{"USB20261212.b79", i.bytes}}, 1);
        EXPECT_EQ(content.wired.size(), 1u) << i.name;
    }
    // bank2.bin's bytes under the name bank.bin fail with an offset, so a known name decides how
    // the bytes are read.
    const std::string wrong = error_message([&] { read_images({{"bank.bin", image(c, "bank2.bin")}}, 1); });
    EXPECT_NE(wrong.find("offset"), std::string::npos) << wrong;
    // Zero bytes fail with a message saying "empty" rather than naming an offset.
    const std::string empty = error_message([&] { read_images({{"bank.bin", {}}}, 1); });
    EXPECT_NE(empty.find("empty"), std::string::npos) << empty;
}

}  // namespace
}  // namespace gatecraft::compiler::test
