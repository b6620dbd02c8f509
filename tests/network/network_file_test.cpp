// M_Bus.xml: attribute conversions and defaults, the optional ID, profile
// dependent wireless attributes, round trips and the failures that must name
// where the file is wrong.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/atomic_file.h"
#include "common/error.h"
#include "network/network_file.h"
#include "network/network_tables.h"
#include "../support/error_message.h"
#include "../support/temp_folder.h"

namespace gatecraft {
namespace {

namespace fs = std::filesystem;

// The folder of hand-written example networks that the tests load from disk.
const fs::path kData = fs::path(GATECRAFT_TEST_DATA) / "network";

// A minimal well-formed node/variable; tests splice attributes into them.
std::string doc_with(const std::string& node_attrs, const std::string& var_attrs = "") {
    // Descrizione is always present because a node without it is refused; the variable element is
    // added only when attributes are given, so doc_with("") yields a node without variables.
    std::string xml = "<M-Bus_Network><Nodo Descrizione=\"N\" " + node_attrs + ">";
    if (!var_attrs.empty()) xml += "<Variabile " + var_attrs + "/>";
    return xml + "</Nodo></M-Bus_Network>";
}
// A valid Desc, Type, Fun_Field, Dim and ModReg for one variable; the trailing space lets more
// attributes be appended directly.
const std::string kVarRequired = "Desc=\"V\" Type=\"0\" Fun_Field=\"0\" Dim=\"0\" ModReg=\"1\" ";

// The file name is used only in error messages, since the text is passed directly; profile 1 is
// the default.
Network parse(const std::string& xml, int profile = 1) { return parse_network(xml, "M_Bus.xml", profile); }

class NetworkFileOnDisk : public ::testing::Test {
protected:
    // Each test gets its own temporary folder; dir_ is declared after folder_, so it is
    // initialised from a folder that already exists.
    testing::TempFolder folder_{"gc_network"};
    const fs::path dir_ = folder_.path();
};

// Checks one value per kind of field from the profile 1 example, so a change in attribute names or
// conversion shows up here.
TEST(NetworkFile, ExampleLoadsWithEveryField) {
    Network net = load_network(kData / "example_profile1.xml", 1);
    ASSERT_EQ(net.size(), 1u);
    const TNodo& n = net[0];
    EXPECT_EQ(n.Enable, 1);
    EXPECT_EQ(n.Description, "Heat meter");
    EXPECT_EQ(n.Node_Pri, 5);
    EXPECT_EQ(n.Node_Sec, 1);
    EXPECT_EQ(n.Node_State, 100);
    EXPECT_EQ(n.Ident_Num, 101);
    EXPECT_EQ(n.MSD_Length, 1);
    ASSERT_EQ(n.Var_List.size(), 1u);
    const TVariabile& v = n.Var_List[0];
    EXPECT_TRUE(v.Enable);
    EXPECT_EQ(v.Description, "Energy");
    EXPECT_EQ(v.Dimension, 2);
    EXPECT_EQ(v.Modbus_Register, 1);
    EXPECT_TRUE(v.Conv_Float);
    EXPECT_EQ(v.TP_Mod_Year, 1);
    EXPECT_EQ(v.Position, 1);
}

// The example file was written by hand in the editor's attribute order: saving
// what it loads gives the same bytes.
TEST(NetworkFile, SaveWritesAttributesInEditorOrder) {
    // Byte-for-byte equality: attribute order, quoting and spacing in network_xml must match the
    // example exactly.
    const std::string expected = read_file_text(kData / "example_profile1.xml");
    EXPECT_EQ(network_xml(load_network(kData / "example_profile1.xml", 1), 1), expected);
}

// An empty network is a self-closing root followed by a version comment chosen by profile; 1001
// writes the same comment as 1, and 1007 the same as 6 and 7.
TEST(NetworkFile, EmptyNetworkAndVersionCommentPerProfile) {
    const struct {
        int profile;
        const char* comment;
    } rows[] = {{1, "SW_VERSION = 2.407"},    {1001, "SW_VERSION = 2.407"}, {2, "SW_VERSION = 3.215"},
                {3, "SW_VERSION = 2.012"},    {4, "SW_VERSION = 3.000"},    {5, "SW_VERSION = 3.000"},
                {6, "SW_VERSION = 1.522"},    {7, "SW_VERSION = 1.522"},    {1007, "SW_VERSION = 1.522"}};
    for (const auto& row : rows) {
        const std::string xml = network_xml({}, row.profile);
        EXPECT_EQ(xml, "<M-Bus_Network/><!--" + std::string(row.comment) + "-->") << row.profile;
        // Reading the text back must accept the comment after the root element and give an empty
        // network.
        EXPECT_TRUE(parse(xml, row.profile).empty());
    }
}

// A missing file is not an error; the loader returns an empty network.
TEST(NetworkFile, MissingFileIsAnEmptyNetwork) {
    EXPECT_TRUE(load_network(kData / "no_such_file.xml", 1).empty());
}

// Rows: with a valid ID, a Node_ID_Type of 0 sets the primary address and keeps the secondary at
// 1, while any other type sets the secondary and keeps the primary at 1, ignoring ID_Primary and
// ID_Secondary; an ID that is not a number falls back to them, and no attributes at all give 1 and
// 1.
TEST(NetworkFile, IdAttributeTakesPrecedence) {
    const struct {
        const char* attrs;
        int32_t pri, sec;
    } rows[] = {
        {"Node_ID_Type=\"1\" ID=\"12345678\" ID_Primary=\"7\" ID_Secondary=\"9\"", 1, 12345678},
        {"Node_ID_Type=\"0\" ID=\"42\" ID_Primary=\"7\" ID_Secondary=\"9\"", 42, 1},
        {"Node_ID_Type=\"2\" ID=\"42\"", 1, 42},             // any type but 0 is secondary
        {"Node_ID_Type=\"1\" ID=\"x?\" ID_Primary=\"7\" ID_Secondary=\"9\"", 7, 9},  // not a number: ignored
        {"ID_Primary=\"7\" ID_Secondary=\"9\"", 7, 9},
        {"", 1, 1},
    };
    for (const auto& row : rows) {
        const TNodo n = parse(doc_with(row.attrs)).at(0);
        EXPECT_EQ(n.Node_Pri, row.pri) << row.attrs;
        EXPECT_EQ(n.Node_Sec, row.sec) << row.attrs;
    }
}

// Worked numbers: Node_Enable 257 becomes 1, "$10" is read as hexadecimal 16, a leading space
// before -5 is accepted, and 4294967296, one past 32 bits, falls back to the default 0.
TEST(NetworkFile, NodeAttributeConversions) {
    const struct {
        const char* attrs;
        int enable, snk, state;
    } rows[] = {
        {"", 1, 0, 0},                                           // defaults
        {"Node_Enable=\"2\"", 2, 0, 0},                          // kept, counts as disabled
        {"Node_Enable=\"257\" Send_SND_NKE=\"01\"", 1, 1, 0},    // modulo 256; integer flags
        {"Node_Enable=\"abc\" Node_State=\"$10\"", 1, 0, 16},    // not a number: default; hex
        {"Node_State=\" -5\"", 1, 0, -5},
        {"Node_State=\"4294967296\"", 1, 0, 0},                  // beyond 32 bits: default
    };
    for (const auto& row : rows) {
        const TNodo n = parse(doc_with(row.attrs)).at(0);
        EXPECT_EQ(n.Enable, row.enable) << row.attrs;
        EXPECT_EQ(n.Send_SNK, row.snk) << row.attrs;
        EXPECT_EQ(n.Node_State, row.state) << row.attrs;
    }
}

TEST(NetworkFile, VariableAttributeConversions) {
    // Without an Enable attribute a variable is disabled, while a node defaults to enabled;
    // Position defaults to 1 and Storage_Number to 0.
    const TVariabile d = parse(doc_with("", kVarRequired)).at(0).Var_List.at(0);
    EXPECT_FALSE(d.Enable);  // no Enable attribute: disabled
    EXPECT_EQ(d.Position, 1);
    EXPECT_EQ(d.Storage_Number, 0u);

    // Integer fields keep their low bits: VIFE 511 gives 255, Position 65537 gives 1 and
    // Post_Operation 0x112 gives 0x12, while Tariff keeps the whole 0x10 and StoNumber keeps the
    // full unsigned 32-bit maximum.
    const TVariabile v = parse(doc_with("", kVarRequired +
                                                "Enable=\"01\" Conv_Float=\"01\" BCDtoINT=\"1\" Unit=\"abc\" "
                                                "StoNumber=\"4294967295\" VIFE=\"511\" Position=\"65537\" "
                                                "Post_Operation=\"0x112\" Tariff=\"0x10\""))
                             .at(0)
                             .Var_List.at(0);
    // A node flag accepts "01" as the integer 1, but a variable flag is true only for the exact
    // text "1".
    EXPECT_FALSE(v.Enable);       // variable flags: only the text "1"
    EXPECT_FALSE(v.Conv_Float);
    EXPECT_TRUE(v.BCDtoINT);
    EXPECT_EQ(v.Unita, 0);        // not a number: default
    EXPECT_EQ(v.Storage_Number, 4294967295u);
    EXPECT_EQ(v.VIFE, 255);       // 511 modulo 256
    EXPECT_EQ(v.Position, 1);     // low 16 bits of 65537
    EXPECT_EQ(v.Post_Operation, 0x12);
    EXPECT_EQ(v.Tariff, 16);

    // One past the unsigned 32-bit maximum does not wrap; it falls back to 0.
    EXPECT_EQ(parse(doc_with("", kVarRequired + "StoNumber=\"4294967296\"")).at(0).Var_List.at(0).Storage_Number,
              0u);
}

// Only nesting matters: the root, node and variable elements may have any name, and comments at
// any level are skipped.
TEST(NetworkFile, StrayCommentsAndElementNamesDoNotMatter) {
    const Network net = parse("<!-- made by hand --><Net><!-- a note --><Meter Descrizione=\"A\"><!-- x -->"
                              "<Value " + kVarRequired + "/></Meter><Meter Descrizione=\"B\"/></Net>");
    ASSERT_EQ(net.size(), 2u);
    EXPECT_EQ(net[0].Var_List.size(), 1u);
    EXPECT_EQ(net[1].Description, "B");
}

// Each row's message must contain every listed part, so the exact wording may change as long as it
// still names the file, node, variable, attribute or bad value.
TEST(NetworkFile, FailuresNameFileNodeVariableAndAttribute) {
    const std::string var2 = "<Variabile " + kVarRequired + "/>";
    const struct {
        std::string xml;
        std::vector<std::string> parts;  // each must appear in the message
    } rows[] = {
        {"<M-Bus_Network><Nodo Descrizione=\"A\">", {"M_Bus.xml", "not valid XML"}},
        {"<M-Bus_Network><Nodo Descrizione=\"A\"/><Nodo ID_Primary=\"3\"/></M-Bus_Network>",
         {"M_Bus.xml", "node 2", "\"Descrizione\"", "missing"}},
        {"<M-Bus_Network><Nodo Descrizione=\"Pump\">" + var2 + "<Variabile Type=\"0\"/></Nodo></M-Bus_Network>",
         {"M_Bus.xml", "node 1 \"Pump\"", "variable 2", "\"Desc\"", "missing"}},
        {doc_with("", "Desc=\"Flow\" Type=\"abc\" Fun_Field=\"0\" Dim=\"0\" ModReg=\"1\""),
         {"node 1 \"N\"", "variable 1 \"Flow\"", "\"Type\"", "\"abc\""}},
        {doc_with("", "Desc=\"Flow\" Type=\"0\" Dim=\"0\" ModReg=\"1\""), {"\"Fun_Field\"", "missing"}},
        {doc_with("", "Desc=\"Flow\" Type=\"0\" Fun_Field=\"0\" Dim=\"\" ModReg=\"1\""), {"\"Dim\"", "holds \"\", which is not a number"}},
        {doc_with("", "Desc=\"Flow\" Type=\"0\" Fun_Field=\"0\" Dim=\"0\" ModReg=\"1.5\""), {"\"ModReg\"", "\"1.5\""}},
    };
    // The lambda discards the parsed network; only the message of the error it throws is examined.
    for (const auto& row : rows) {
        const std::string m = testing::error_message([&] { parse(row.xml); }, "accepted: " + row.xml);
        for (const auto& part : row.parts) EXPECT_NE(m.find(part), std::string::npos) << m;
    }
}

// A profile 6 file read under profile 1 keeps Access_Number but drops RSSI, the wireless address
// and MBus_Type; saving it under profile 1 writes none of those wireless attributes back.
TEST(NetworkFile, UnknownAttributesAndOtherProfilesWirelessDataAreDropped) {
    const fs::path file = kData / "wireless_profile6.xml";
    const Network wired = load_network(file, 1);
    ASSERT_EQ(wired.size(), 1u);
    EXPECT_EQ(wired[0].RSSI, 0);
    EXPECT_EQ(wired[0].MBus_Type, 0);  // never read in profile 1: the new-node value
    EXPECT_TRUE(wired[0].wMBus_Add.empty());
    EXPECT_FALSE(is_wireless_node(wired[0], 1));
    EXPECT_EQ(wired[0].Access_Number, 24);
    const std::string saved = network_xml(wired, 1);
    for (const char* gone : {"wMBus", "MBus_Type", "SWAP"}) EXPECT_EQ(saved.find(gone), std::string::npos) << gone;

    // Under profile 6 the same file yields the wireless address, manufacturer and key bytes as the
    // strings stored in the file.
    const Network wireless = load_network(file, 6);
    const TNodo& n = wireless.at(0);
    EXPECT_TRUE(is_wireless_node(n, 6));
    EXPECT_EQ(n.wMBus_ManID, "19756");
    EXPECT_EQ(n.wMBus_Add, "305419896");
    EXPECT_EQ(n.wMBus_Key[2], "255");
    EXPECT_EQ(n.wMBus_Key[15], "16");
    EXPECT_EQ(n.RSSI, 23);
    // Under profile 7 a node without MBus_Type defaults to 1, whereas profile 1 never reads it and
    // keeps the new-node value 0.
    EXPECT_EQ(parse(doc_with(""), 7).at(0).MBus_Type, 1);  // default: on wires
}

// Edge values for the round trip: XML special characters and non-ASCII text, a negative primary
// address, the unsigned 32-bit maximum and register 59999, plus a default node and a default
// variable.
TEST_F(NetworkFileOnDisk, RoundTripKeepsEveryValue) {
    TNodo n;
    n.Enable = 2;
    n.Description = "Meter \"Nord\" <3> & Co · 50 °C, 3 m³, café";
    n.Node_Pri = -7;
    n.Node_Sec = 99999999;
    n.Node_ID_Type = 1;
    n.Cut_After = 249;
    n.Manufacturer_Spec = 400;
    n.MSD_Length = 241;
    n.MBus_Type = 0;
    n.wMBus_Add = "4294967295";
    n.wMBus_En_Key = 1;
    n.wMBus_Key[0] = "0xFF";
    n.RSSI = 77;
    n.Access_Number = 78;
    TVariabile v;
    v.Enable = true;
    v.Description = "a'b\"c<d>&e";
    v.Type_Of_Data = 21;
    v.VIF_ASCII = "kWh & \"more\"";
    v.Storage_Number = 4294967295u;
    v.VIFE = 255;
    v.Tariff = 1048575;
    v.Modbus_Register = 59999;
    v.TP_Mod_Regs = true;
    v.TP_Mod_Year = 59995;
    v.Position = 512;
    v.Post_Operation = 18;
    n.Var_List = {v, TVariabile{}};
    const Network net = {n, TNodo{}};

    // The same file is overwritten under each profile, so each load reads what that profile's save
    // wrote.
    for (int profile : {1, 6}) {
        const fs::path file = dir_ / "M_Bus.xml";
        save_network(net, profile, file);
        Network back = load_network(file, profile);
        Network expected = net;
        if (profile == 1) {
            // Under profile 1 the expected network has its wireless fields reset to what a load
            // leaves them at.
            for (TNodo& e : expected) {
                // Wireless fields are neither written nor read outside the wireless profiles.
                e.MBus_Type = 0;
                e.wMBus_Add.clear();
                e.wMBus_En_Key = 0;
                e.wMBus_Key = {};
                e.RSSI = 0;
            }
        }
        EXPECT_EQ(back, expected) << "profile " << profile;
    }
}

// Writes a valid file first so that the failed saves afterwards can be shown not to have touched
// it.
TEST_F(NetworkFileOnDisk, FailedSaveReportsAndKeepsTheOldFile) {
    const fs::path file = dir_ / "M_Bus.xml";
    save_network({}, 1, file);
    const std::string before = read_file_text(file);
    // A target in a folder that does not exist must throw Error.
    EXPECT_THROW(save_network({TNodo{}}, 1, dir_ / "missing_folder" / "M_Bus.xml"), Error);
    // The target is a folder: the replace fails and nothing of it changes.
    fs::create_directories(dir_ / "folder.xml" / "inside");
    EXPECT_THROW(save_network({TNodo{}}, 1, dir_ / "folder.xml"), Error);
    EXPECT_TRUE(fs::is_directory(dir_ / "folder.xml" / "inside"));
    // Neither failed save may touch the earlier file, which is still read back byte for byte.
    EXPECT_EQ(read_file_text(file), before);
}

// Files store positions in these lists, so the sizes and sample entries fix each index to its
// text, odd spacing and spelling included.
TEST(NetworkTables, ListsHoldTheirTextsAtTheStoredIndexes) {
    ASSERT_EQ(data_type_list().size(), 26u);
    EXPECT_EQ(data_type_list()[2], "Volume (m³)");
    EXPECT_EQ(data_type_list()[17], "Averaging Duration ");
    EXPECT_EQ(data_type_list()[19], "Type of  Data in VIFE");
    EXPECT_EQ(data_type_list()[kDataTypeTimePoint], "Time Point");
    EXPECT_EQ(data_type_list()[kDataTypeVifAscii], "VIF is in ASCII");
    EXPECT_EQ(data_type_list()[25], "Bus Address");
    ASSERT_EQ(function_field_list().size(), 4u);
    EXPECT_EQ(function_field_list()[1], "Minimun Value");
    EXPECT_EQ(function_field_list()[2], "Maximum Value");
    ASSERT_EQ(dimension_list().size(), 8u);
    EXPECT_EQ(dimension_list()[3], "64");
    EXPECT_EQ(dimension_list()[4], "24");
    EXPECT_EQ(dimension_list()[6], "32 Real");
    EXPECT_EQ(dimension_list()[kDimensionVariableLength], "Variable Length");
    ASSERT_EQ(unit_list().size(), 11u);
    EXPECT_EQ(unit_list()[10], "10");
    ASSERT_EQ(post_operation_list().size(), 19u);
    EXPECT_EQ(post_operation_list()[1], " : 10");
    EXPECT_EQ(post_operation_list()[15], " * 1000000000");
    EXPECT_EQ(post_operation_list()[16], " : 10000000");
    ASSERT_EQ(vife_list().size(), 152u);
    EXPECT_EQ(vife_list()[0], "Not Selected");
    EXPECT_EQ(vife_list()[3], "Access Number (transmission count)");
    EXPECT_EQ(vife_list()[108], "None");
    EXPECT_EQ(vife_list()[129], "Time point second (0 to 59)");
    EXPECT_EQ(vife_list()[151], "Overflow values");
    EXPECT_EQ(swap_list()[1], "Type 1");
    EXPECT_EQ(var_list_type_list()[1], "By Position");
    // vife_list_index passes indexes inside the 152-entry list through unchanged and maps 152 and
    // above to 0, the "Not Selected" entry.
    EXPECT_EQ(vife_list_index(151), 151);
    EXPECT_EQ(vife_list_index(152), 0);
    EXPECT_EQ(vife_list_index(255), 0);
}

}  // namespace
}  // namespace gatecraft
