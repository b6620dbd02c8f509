// Saving a scan as M_Bus.xml: the attributes each node and variable carries,
// how registers are counted (whole save or per node, wired and wireless), the
// data field table, appending, and the failures that must leave the file alone.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "common/error.h"
#include "network/network_file.h"
#include "scan/save_conf.h"
#include "../support/error_message.h"
#include "../support/program_run.h"
#include "../support/temp_folder.h"

namespace gatecraft::scan {
namespace {

namespace fs = std::filesystem;

// Builds a record whose data field code goes into dimension and whose byte count is nbyte (4
// unless given); every other field keeps the type's defaults, so a test sets only what it checks.
TVariable_MBus record(uint8_t data_field, const std::string& desc = "Energy", int nbyte = 4) {
    TVariable_MBus r;
    r.dimension = data_field;
    r.nbyte = nbyte;
    r.Desc_Type_Data = desc;
    return r;
}

// The primary address is narrowed to uint16_t, so a value above 65535 would wrap. The
// identification is kept as text, and the save writes that text unchanged.
TSlave_MBus slave(int primary, const std::string& id, const std::string& manu, std::vector<TVariable_MBus> vars) {
    TSlave_MBus s;
    s.Primary_Addresss = static_cast<uint16_t>(primary);
    s.Secondary_Addresss = id;
    s.descManufacture = manu;
    s.List_Var = std::move(vars);
    return s;
}

// Two meters with three and two 32-bit values.
std::vector<TSlave_MBus> two_meters() {
    // Data field 4 (32-bit integer) and data field 12 (8-digit BCD) each take two registers with
    // Dim 2. Counting from register 1, the five values land on 1, 3, 5, 7 and 9.
    return {slave(1, "12345678", "LUG", {record(4), record(4), record(4)}),
            slave(5, "87654321", "KAM", {record(12), record(4)})};
}

// The manufacturer code 0x2C2D is 11309 in decimal, which is how wMBus_ManID is written.
TSlave_wMBus meter(int32_t address, std::vector<TVariable_MBus> vars) {
    TSlave_wMBus m;
    m.ALA_Manufacturer = 0x2C2D;
    m.ALA_Manu_str = "KAM";
    m.ALA_Address = address;
    m.ALA_Version = 27;
    m.ALA_DeviceType = 22;
    m.List_Var = std::move(vars);
    return m;
}

// Checks the attributes named in `expected` ("Name=value Name=value ..."; an
// empty value written as Name=) on `element`; others are the schema's own.
void expect_attributes(pugi::xml_node element, const std::string& expected) {
    // Pairs are split on whitespace, so an expected value cannot contain a space. Each pair is
    // split at its first '=', and an empty remainder expects an empty attribute. A failed
    // ASSERT_TRUE returns from this helper only, and the calling test goes on.
    std::istringstream in(expected);
    std::string pair;
    while (in >> pair) {
        const auto eq = pair.find('=');
        const std::string name = pair.substr(0, eq);
        const pugi::xml_attribute a = element.attribute(name.c_str());
        ASSERT_TRUE(a) << element.name() << " lacks " << name;
        EXPECT_EQ(std::string(a.value()), pair.substr(eq + 1)) << element.name() << " " << name;
    }
}

// Each test gets its own temporary folder, so saves never see another test's M_Bus.xml.
class SaveConf : public ::testing::Test {
protected:
    testing::TempFolder folder_{"gc_scan_save"};
    const fs::path file_ = folder_.path() / "M_Bus.xml";

    TSaveConfXML options(int start = 1) {
        TSaveConfXML o;
        o.Mod_Start = start;
        o.File_Name = file_;
        return o;
    }
    pugi::xml_node root() {
        // The file is reloaded into the same document on every call, so nodes taken from an
        // earlier call no longer point into the file that was just saved.
        doc_.load_file(file_.c_str());
        return doc_.document_element();
    }
    std::vector<pugi::xml_node> elements(pugi::xml_node parent) {
        std::vector<pugi::xml_node> out;
        // Only element children are kept, so whitespace, comments and processing instructions
        // never shift the indices the tests use.
        for (pugi::xml_node e : parent.children()) {
            if (e.type() == pugi::node_element) out.push_back(e);
        }
        return out;
    }

    pugi::xml_document doc_;
};

TEST_F(SaveConf, WiredNormalModeCountsRegistersThroughEveryNode) {
    TSaveConfXML o = options(1);
    o.Node_ID_Type = 1;
    o.SND_NKE = 1;
    // A count of 3 is written as Cut_After=2 because cut_after_index subtracts one.
    o.Cut_After = 3;
    ASSERT_TRUE(Save_XML_Conf_Wired(o, false, two_meters(), 1));

    pugi::xml_node r = root();
    EXPECT_STREQ(r.name(), "M-Bus_Network");
    auto nodes = elements(r);
    ASSERT_EQ(nodes.size(), 2u);
    expect_attributes(nodes[0],
                      "Node_Enable=1 ID_Primary=1 ID_Secondary=12345678 Node_ID_Type=1 Descrizione=LUG "
                      "Send_SND_NKE=1 Reset_App=0 Cut_After=2 Node_State=0 Ident_Num=0");
    // Node_State and Ident_Num stay 0 because neither option is switched on in this test.
    expect_attributes(nodes[1], "ID_Primary=5 ID_Secondary=87654321 Descrizione=KAM");
    // The Part's profile 1 writes no radio attributes.
    EXPECT_FALSE(nodes[0].attribute("MBus_Type"));

    // In normal mode the registers run on across nodes: the second meter starts at 7, right after
    // the first meter's last value at 5 plus its two registers.
    const std::vector<std::vector<std::string>> expected = {
        {"Position=1 ModReg=1 Dim=2", "Position=2 ModReg=3 Dim=2", "Position=3 ModReg=5 Dim=2"},
        {"Position=1 ModReg=7 Dim=2", "Position=2 ModReg=9 Dim=2"}};
    for (size_t n = 0; n < nodes.size(); ++n) {
        auto vars = elements(nodes[n]);
        ASSERT_EQ(vars.size(), expected[n].size());
        for (size_t k = 0; k < vars.size(); ++k) {
            SCOPED_TRACE("node " + std::to_string(n) + " variable " + std::to_string(k));
            expect_attributes(vars[k], expected[n][k] +
                                           " Enable=1 Type=0 Fun_Field=0 Length=0 Unit=0 "
                                           "StoNumber=0 Tariff=0 VIFE=0 ModScale=0 BCDtoINT=0 VIF_ASCII=");
            // The description gets the subunit, storage and tariff as (U0S0T0) appended to it.
            EXPECT_STREQ(vars[k].attribute("Desc").value(), "Energy (U0S0T0)");
        }
    }
}

TEST_F(SaveConf, VariableAttributesFromTheRecord) {
    TVariable_MBus max = record(4, "Volume");
    // function_fild 1 (maximum) is written as Fun_Field=2 and 2 (minimum) as Fun_Field=1, while 3
    // stays 3. The check below relies on this swap.
    max.function_fild = 1;
    max.device = 1;
    max.storage_number = 12;
    max.tarif = 2;
    max.type_data = 7;
    max.Type_Data_Vife = 0x3B;
    TVariable_MBus min = record(2);
    min.function_fild = 2;
    TVariable_MBus err = record(1);
    err.function_fild = 3;
    TVariable_MBus bcd = record(12);
    bcd.Is_BCD = true;
    TVariable_MBus text_unit = record(2);
    text_unit.type_data = 21;
    text_unit.VIF_ASCII = "pulses";
    TVariable_MBus no_text_unit = record(2);
    no_text_unit.VIF_ASCII = "ignored";
    TVariable_MBus lvar = record(13, "Text", 5);

    // Counting from 10: data field 4 takes two registers (10), data field 2 one (12), data field 1
    // one (13), and BCD data field 12 two (14). The two 16-bit values then take 16 and 17, so the
    // variable-length value starts at 18.
    ASSERT_TRUE(Save_XML_Conf_Wired(options(10), true,
                                    {slave(3, "1", "ABC", {max, min, err, bcd, text_unit, no_text_unit, lvar})}, 1));
    auto vars = elements(elements(root())[0]);
    ASSERT_EQ(vars.size(), 7u);
    EXPECT_STREQ(vars[0].attribute("Desc").value(), "Volume (U1S12T2)");
    expect_attributes(vars[0], "Fun_Field=2 Unit=1 StoNumber=12 Tariff=2 Type=7 VIFE=59 ModReg=10 Dim=2");
    expect_attributes(vars[1], "Fun_Field=1 ModReg=12 Dim=1");
    expect_attributes(vars[2], "Fun_Field=3 ModReg=13 Dim=0");
    expect_attributes(vars[3], "BCDtoINT=1 ModReg=14 Dim=2");
    // VIF_ASCII is written only when type_data is 21. The next record has the same text but
    // type_data 0, so it is written empty.
    expect_attributes(vars[4], "VIF_ASCII=pulses Type=21 ModReg=16");
    expect_attributes(vars[5], "VIF_ASCII= ModReg=17");
    // Five bytes of variable length: three registers and their length.
    expect_attributes(vars[6], "Length=5 Dim=7 ModReg=18");
}

TEST_F(SaveConf, BcdConversionOnlyWhenAsked) {
    TVariable_MBus bcd = record(12);
    bcd.Is_BCD = true;
    // With the second argument false, BCDtoINT stays 0 even for a BCD record.
    ASSERT_TRUE(Save_XML_Conf_Wired(options(), false, {slave(3, "1", "ABC", {bcd})}, 1));
    expect_attributes(elements(elements(root())[0])[0], "BCDtoINT=0");
}

TEST(SaveConfTables, DimAndRegistersByDataField) {
    struct Row {
        int data_field;
        int nbyte;
        int dim;
        int registers;
    };
    // BCD codes 9 to 12 and 14 match binary codes 1 to 4 and 6. Codes 0, 8 and 15 get Dim 255 and
    // no register. The variable-length count is (bytes + 1) / 2 with halves rounded to the even
    // neighbour: 2 bytes give 1.5 and become 2, while 4 bytes give 2.5 and also become 2.
    const Row rows[] = {
        {0, 0, 255, 0}, {1, 1, 0, 1},  {2, 2, 1, 1},  {3, 3, 4, 2},  {4, 4, 2, 2},   {5, 4, 6, 2},
        {6, 6, 5, 3},   {7, 8, 3, 4},  {8, 0, 255, 0}, {9, 1, 0, 1}, {10, 2, 1, 1}, {11, 3, 4, 2},
        {12, 4, 2, 2},  {14, 6, 5, 3}, {15, 0, 255, 0},
        // Variable length: (bytes + 1) / 2, halves to the even neighbour.
        {13, 1, 7, 1},  {13, 2, 7, 2}, {13, 3, 7, 2}, {13, 4, 7, 2}, {13, 5, 7, 3}, {13, 6, 7, 4},
        {13, 7, 7, 4},  {13, 8, 7, 4}, {13, 9, 7, 5}, {13, 10, 7, 6},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("data field " + std::to_string(r.data_field) + ", " + std::to_string(r.nbyte) + " bytes");
        EXPECT_EQ(dim_of(r.data_field), r.dim);
        EXPECT_EQ(registers_of(r.data_field, r.nbyte), r.registers);
    }
}

TEST(SaveConfTables, CutAfterCountBecomesTheEditorsIndex) {
    // The count minus one, held to the range 0 to 249. So 251 and 1000 both give 249, and 0 or a
    // negative count gives 0.
    const std::pair<int, int> rows[] = {{3, 2}, {1, 0}, {0, 0}, {-5, 0}, {250, 249}, {251, 249}, {1000, 249}};
    for (auto [frames, index] : rows) EXPECT_EQ(cut_after_index(frames), index) << frames << " frames";
}

TEST_F(SaveConf, WiredNodeStartModeWithStateAndIdentification) {
    TSaveConfXML o = options(1);
    o.StartModnode = 1;
    // SMN_Array gives each node its own start register in the order the slaves are listed.
    o.SMN_Array = {100, 200};
    o.En_NodeState = true;
    o.En_IdeNum = true;
    ASSERT_TRUE(Save_XML_Conf_Wired(o, false, two_meters(), 1));
    auto nodes = elements(root());
    // With both options on, Node_State takes the node's start register and Ident_Num the next one.
    // The values begin three registers in, at 103 for a start of 100.
    expect_attributes(nodes[0], "Node_State=100 Ident_Num=101");
    expect_attributes(nodes[1], "Node_State=200 Ident_Num=201");
    auto a = elements(nodes[0]);
    auto b = elements(nodes[1]);
    expect_attributes(a[0], "ModReg=103");
    expect_attributes(a[1], "ModReg=105");
    expect_attributes(a[2], "ModReg=107");
    expect_attributes(b[0], "ModReg=203");
    expect_attributes(b[1], "ModReg=205");
}

TEST_F(SaveConf, NodeStartModeWithoutStateOrIdentificationWritesZero) {
    TSaveConfXML o = options(1);
    o.StartModnode = 1;
    o.SMN_Array = {40};
    ASSERT_TRUE(Save_XML_Conf_Wired(o, false, {two_meters()[0]}, 1));
    auto node = elements(root())[0];
    expect_attributes(node, "Node_State=0 Ident_Num=0");
    // Without state or identification the values begin at the node's start register itself.
    expect_attributes(elements(node)[0], "ModReg=40");
}

// Unchecked values: in node start-register mode they take no registers and
// keep their own Dim; in normal mode every value gets its registers.
TEST_F(SaveConf, UncheckedValuesAndNodes) {
    std::vector<TSlave_MBus> slaves = two_meters();
    slaves[0].List_Var[1].Enable = false;
    slaves[0].List_Var[1].dimension = 2;
    slaves[1].Enable = false;

    TSaveConfXML per_node = options();
    per_node.StartModnode = 1;
    per_node.SMN_Array = {10, 20};
    // In node start mode the unchecked value is written at 12 but takes no register, so the next
    // value is also written at 12. The unchecked node is still written, with Node_Enable=0.
    ASSERT_TRUE(Save_XML_Conf_Wired(per_node, false, slaves, 1));
    auto nodes = elements(root());
    expect_attributes(nodes[0], "Node_Enable=1");
    expect_attributes(nodes[1], "Node_Enable=0");
    auto a = elements(nodes[0]);
    expect_attributes(a[0], "Enable=1 ModReg=10 Dim=2");
    expect_attributes(a[1], "Enable=0 ModReg=12 Dim=1");
    expect_attributes(a[2], "Enable=1 ModReg=12 Dim=2");

    // In normal mode the unchecked value still takes its one register (3), which moves the next
    // value to 4.
    ASSERT_TRUE(Save_XML_Conf_Wired(options(1), false, slaves, 1));
    a = elements(elements(root())[0]);
    expect_attributes(a[1], "Enable=0 ModReg=3 Dim=1");
    expect_attributes(a[2], "ModReg=4");
}

TEST_F(SaveConf, WirelessMeterNodeAndRegisterSteps) {
    TVariable_MBus filler = record(15);
    filler.Real_Wireless_Var = false;
    // 0x87654321 does not fit a signed 32-bit value, yet it is written as its unsigned number,
    // 2271560481.
    TSlave_wMBus keyed = meter(static_cast<int32_t>(0x87654321u), {record(4), filler, record(4), record(4)});
    keyed.Enable_Key = true;
    // Key byte k is k*16+1, so the first byte is 1, the second 17 and the sixteenth 241, each
    // written in decimal.
    for (int k = 0; k < 16; ++k) keyed.Key[k] = static_cast<uint8_t>(k * 16 + 1);
    TSlave_wMBus plain = meter(0x12345678, {record(2)});
    plain.Enable = false;
    plain.List_Var[0].Enable = false;

    TSaveConfXML o = options(1);
    o.StartModnode = 1;
    o.SMN_Array = {100, 300};
    o.En_NodeState = true;
    o.En_IdeNum = true;
    o.Node_ID_Type = 1;
    // Node_ID_Type is set to 1 here but a radio node is written with 0 and with 1 in both
    // ID_Primary and ID_Secondary.
    ASSERT_TRUE(Save_XML_Conf_Wireless(o, false, {keyed, plain}, 7));

    auto nodes = elements(root());
    ASSERT_EQ(nodes.size(), 2u);
    expect_attributes(nodes[0],
                      "Node_Enable=1 ID_Primary=1 ID_Secondary=1 Node_ID_Type=0 Descrizione=KAM Send_SND_NKE=0 "
                      "Reset_App=0 Cut_After=2 Node_State=100 Ident_Num=102 MBus_Type=0 wMBus_ManID=11309 "
                      "wMBus_Add=2271560481 wMBus_Ver=27 wMBus_DevType=22 wMBus_En_Key=1 wMBus_Key_1=1 "
                      "wMBus_Key_2=17 wMBus_Key_16=241");
    // For radio nodes Ident_Num is start + 2 (302 for a start of 300), not start + 1 as on wired
    // nodes. The values still begin at start + 3.
    expect_attributes(nodes[1], "Node_Enable=0 wMBus_Add=305419896 wMBus_En_Key=0 wMBus_Key_1=0 wMBus_Key_16=0 "
                                "Node_State=300 Ident_Num=302");
    // The idle filler is not written but keeps its place.
    auto vars = elements(nodes[0]);
    // The filler is the second record, so the third and fourth keep Positions 3 and 4. It takes no
    // register: 103 + 2 gives 105.
    ASSERT_EQ(vars.size(), 3u);
    expect_attributes(vars[0], "Position=1 ModReg=103");
    expect_attributes(vars[1], "Position=3 ModReg=105");
    expect_attributes(vars[2], "Position=4 ModReg=107");
    expect_attributes(elements(nodes[1])[0], "Enable=0 ModReg=303 Dim=1");
}

TEST_F(SaveConf, WirelessNormalModeFromTheStartRegister) {
    // Counting from 50: 50 for the first 32-bit value, 52 for the 16-bit one, then 53 for the
    // second meter's real, whose Dim is 6.
    ASSERT_TRUE(Save_XML_Conf_Wireless(options(50), false, {meter(1, {record(4), record(2)}), meter(2, {record(5)})}, 7));
    auto nodes = elements(root());
    expect_attributes(nodes[0], "Node_State=0 Ident_Num=0");
    expect_attributes(elements(nodes[0])[1], "ModReg=52");
    expect_attributes(elements(nodes[1])[0], "ModReg=53 Dim=6");
}

TEST_F(SaveConf, EmptyListWritesNothing) {
    // An empty scan returns false and creates no file at all.
    EXPECT_FALSE(Save_XML_Conf_Wired(options(), false, {}, 1));
    EXPECT_FALSE(Save_XML_Conf_Wireless(options(), false, {}, 7));
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(SaveConf, AppendKeepsTheExistingNodesFirst) {
    ASSERT_TRUE(Save_XML_Conf_Wired(options(), false, {two_meters()[0]}, 1));
    TSaveConfXML o = options(200);
    o.Append = 1;
    // Appended values start at the new start register (200) and do not continue from the registers
    // already in the file.
    ASSERT_TRUE(Save_XML_Conf_Wired(o, false, two_meters(), 1));
    auto nodes = elements(root());
    ASSERT_EQ(nodes.size(), 3u);
    expect_attributes(nodes[0], "ID_Primary=1");
    expect_attributes(elements(nodes[0])[0], "ModReg=1");
    expect_attributes(nodes[1], "ID_Primary=1");
    expect_attributes(elements(nodes[1])[0], "ModReg=200");
    expect_attributes(nodes[2], "ID_Primary=5");
}

TEST_F(SaveConf, ReplacingDropsTheOldNodes) {
    ASSERT_TRUE(Save_XML_Conf_Wired(options(), false, two_meters(), 1));
    // Without Append a second save replaces the whole file, so only the last save's node remains.
    ASSERT_TRUE(Save_XML_Conf_Wired(options(), false, {two_meters()[1]}, 1));
    auto nodes = elements(root());
    ASSERT_EQ(nodes.size(), 1u);
    expect_attributes(nodes[0], "ID_Primary=5");
}

TEST_F(SaveConf, AppendingToAFileThatDoesNotLoadLeavesItAlone) {
    const std::string broken = "<M-Bus_Network><Nodo Descrizione=\"x\"><Variabile Desc=";
    testing::write_file(file_, broken);
    TSaveConfXML o = options();
    o.Append = 1;
    // The save reports its failure through an error that names the file. The half-written file
    // read back must be byte for byte as it was before the call.
    const std::string message =
        testing::error_message([&] { Save_XML_Conf_Wired(o, false, two_meters(), 1); });
    EXPECT_NE(message.find("M_Bus.xml"), std::string::npos) << message;
    EXPECT_EQ(testing::read_file(file_), broken);
}

// The names of an element's attributes, in the file's order.
std::string attribute_names(pugi::xml_node element) {
    std::string names;
    // The attributes are listed in document order, separated by single spaces, so a comparison
    // checks both the set and the order.
    for (pugi::xml_attribute a : element.attributes()) names += std::string(names.empty() ? "" : " ") + a.name();
    return names;
}

// A new file holds the scan's own attributes in the scan's order, not the
// editor's set; the radio models' device codes (13, 14) mark wired nodes.
TEST_F(SaveConf, NewFileHoldsTheScansAttributesInItsOrder) {
    const std::string wired = "Node_Enable ID_Primary ID_Secondary Node_ID_Type Descrizione Send_SND_NKE Reset_App "
                              "Cut_After";
    const std::string variable = "Enable Position Desc Type VIF_ASCII Fun_Field Length ModReg Dim Unit StoNumber "
                                 "Tariff VIFE ModScale BCDtoINT SWAP";
    // Device codes 13 and 14 add MBus_Type, and only 14 sets it to 1. Code 14 is saved with the
    // last argument 7, the others with 1.
    for (int code : {1, 9, 13, 14, 0}) {
        SCOPED_TRACE("device code " + std::to_string(code));
        TSaveConfXML o = options();
        o.XML_Code_Dev = code;
        ASSERT_TRUE(Save_XML_Conf_Wired(o, false, {two_meters()[0]}, code == 14 ? 7 : 1));
        const pugi::xml_node node = elements(root())[0];
        EXPECT_EQ(attribute_names(node),
                  wired + (code == 13 || code == 14 ? " MBus_Type" : "") + " Node_State Ident_Num");
        if (code == 14) expect_attributes(node, "MBus_Type=1");
        EXPECT_EQ(attribute_names(elements(node)[0]), variable);
        expect_attributes(elements(node)[0], "SWAP=0");
        // A new file ends at its root element, with nothing written after it.
        EXPECT_FALSE(doc_.first_child().next_sibling()) << "no comment after the root";
    }

    TSaveConfXML o = options();
    o.XML_Code_Dev = 14;
    ASSERT_TRUE(Save_XML_Conf_Wireless(o, false, {meter(1, {record(4)})}, 7));
    const pugi::xml_node node = elements(root())[0];
    std::string keys;
    for (int k = 1; k <= 16; ++k) keys += " wMBus_Key_" + std::to_string(k);
    // For radio nodes MBus_Type comes after Node_State and Ident_Num, followed by the
    // identification and the sixteen key attributes.
    EXPECT_EQ(attribute_names(node), wired + " Node_State Ident_Num MBus_Type wMBus_ManID wMBus_Add wMBus_Ver "
                                             "wMBus_DevType wMBus_En_Key" + keys);
    EXPECT_EQ(attribute_names(elements(node)[0]), variable);
}

// The identification is written as the meter sent it: hexadecimal digits
// stay digits and leading zeros stay.
TEST_F(SaveConf, IdentificationKeepsItsTextAsRead) {
    ASSERT_TRUE(Save_XML_Conf_Wired(options(), false,
                                    {slave(1, "12AB34", "ABC", {record(4)}), slave(2, "05", "ABC", {record(4)}),
                                     slave(3, "00123456", "ABC", {record(4)})},
                                    1));
    auto nodes = elements(root());
    expect_attributes(nodes[0], "ID_Secondary=12AB34");
    expect_attributes(nodes[1], "ID_Secondary=05");
    expect_attributes(nodes[2], "ID_Secondary=00123456");
    // The editor reads the decimal ones as their number and falls back to its
    // default for the other, without refusing the file.
    const Network net = load_network(file_, 1);
    EXPECT_EQ(net[0].Node_Sec, 1);
    EXPECT_EQ(net[1].Node_Sec, 5);
    EXPECT_EQ(net[2].Node_Sec, 123456);
}

// Appending adds the new nodes at the end of the root and touches nothing
// else: attributes the editor does not know, nodes the editor would refuse
// (no Descrizione, a variable without Desc or Type), quoting, entities,
// comments, line ends and what follows the root stay byte for byte. "|"
// marks where the new nodes go.
TEST_F(SaveConf, AppendLeavesEveryExistingByteAsItWas) {
    const std::string cases[] = {
        // Written by another tool: unknown attributes, single quotes, CRLF, entities.
        "<M-Bus_Network>\r\n  <Nodo Node_Enable='1' ID_Primary=\"3\" Custom=\"x &amp; y\" Descrizione=\"A&apos;B\">\r\n"
        "    <Variabile Enable=\"1\" ModReg=\"7\" Dim=\"2\" Fun_Field=\"0\"  Extra=\"kept\"/>\r\n"
        "  </Nodo>\r\n  <!-- a note -->\r\n|</M-Bus_Network >\r\n<!--SW_VERSION = 1.0-->\r\n",
        // The editor's own file: no whitespace, the version comment after the root.
        "<M-Bus_Network><Nodo Node_Enable=\"1\" Descrizione=\"W\"><Variabile Desc=\"V\" Type=\"1\"/></Nodo>|"
        "</M-Bus_Network><!--SW_VERSION = 2.0--><?pi after?>",
        // A byte order mark and a declaration in front.
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<M-Bus_Network><Nodo/>|</M-Bus_Network>",
        // A root with no node yet, written as one tag.
        "<M-Bus_Network Version=\"3\"/>\n",
    };
    for (const std::string& with_mark : cases) {
        SCOPED_TRACE(with_mark);
        // The marker is removed before the file is written; its position is where the new nodes
        // must appear.
        const size_t mark = with_mark.find('|');
        std::string original = with_mark;
        if (mark != std::string::npos) original.erase(mark, 1);
        testing::write_file(file_, original);
        TSaveConfXML o = options(300);
        o.Append = 1;
        ASSERT_TRUE(Save_XML_Conf_Wired(o, false, two_meters(), 1));
        const std::string saved = testing::read_file(file_);

        std::string before, after;
        if (mark != std::string::npos) {
            before = original.substr(0, mark);
            after = original.substr(mark);
        } else {
            // A root written as one tag has no marker. It must be reopened with its attribute kept
            // and closed after the new nodes, while the newline that followed it stays.
            before = "<M-Bus_Network Version=\"3\">";
            after = "</M-Bus_Network>\n";
        }
        // Guards the substr calls below: a saved file shorter than both ends together would make
        // the tail offset wrap.
        ASSERT_GE(saved.size(), before.size() + after.size());
        EXPECT_EQ(saved.substr(0, before.size()), before);
        EXPECT_EQ(saved.substr(saved.size() - after.size()), after);
        // Between them: the two new nodes and nothing else.
        pugi::xml_document added;
        const std::string middle = saved.substr(before.size(), saved.size() - before.size() - after.size());
        // The middle part is wrapped in a temporary root so it parses as one document. Text or
        // whitespace in it is allowed, since elements() counts only element nodes.
        ASSERT_TRUE(added.load_string(("<r>" + middle + "</r>").c_str()));
        auto nodes = elements(added.first_child());
        ASSERT_EQ(nodes.size(), 2u);
        expect_attributes(nodes[0], "ID_Primary=1 ID_Secondary=12345678");
        expect_attributes(elements(nodes[0])[0], "ModReg=300");
        expect_attributes(nodes[1], "ID_Primary=5");
    }
}

// Only a regular file is replaced or added to: a folder or a FIFO in the
// file's place is refused and stays as it was.
TEST_F(SaveConf, RefusesWhatIsNotARegularFile) {
    // A folder in the file's place has to be refused in both modes, whether replacing or
    // appending.
    fs::create_directory(file_);
    for (int append : {0, 1}) {
        TSaveConfXML o = options();
        o.Append = append;
        const std::string message = testing::error_message([&] { Save_XML_Conf_Wired(o, false, two_meters(), 1); });
        EXPECT_NE(message.find("not a regular file"), std::string::npos) << message;
        EXPECT_TRUE(fs::is_directory(file_));
    }
#ifndef _WIN32
    fs::remove(file_);
    // A FIFO is refused on POSIX only. Opening a FIFO blocks until its other end is opened, so a
    // save that opened it could hang the test.
    ASSERT_EQ(testing::run_program("mkfifo '" + file_.string() + "'").exit_code, 0);
    const std::string message = testing::error_message([&] { Save_XML_Conf_Wired(options(), false, two_meters(), 1); });
    EXPECT_NE(message.find("not a regular file"), std::string::npos) << message;
    EXPECT_EQ(fs::status(file_).type(), fs::file_type::fifo);
#endif
}

// The values the gateway will publish without their power of ten: those the
// save keeps (enabled, of an enabled meter) whose exponent is not 0 and which
// are numbers.
TEST(SaveConfSummary, CountsKeptNumbersWithAnExponent) {
    auto with_exponent = [](int exponent, bool enabled = true, bool text = false) {
        TVariable_MBus r = record(4);
        r.exponent = exponent;
        r.Enable = enabled;
        r.value_is_text = text;
        return r;
    };
    // Counted: -1 and 2 of the first meter and -2 of the second, which makes 3. Not counted:
    // exponent 0, the unchecked -3, the text value, and every value of the third meter, which is
    // unchecked below.
    std::vector<TSlave_MBus> slaves = {
        slave(1, "1", "ABC", {with_exponent(-1), with_exponent(0), with_exponent(-3, false), with_exponent(2)}),
        slave(2, "2", "ABC", {with_exponent(-2), with_exponent(-1, true, true)}),
        slave(3, "3", "ABC", {with_exponent(-1)}),
    };
    slaves[2].Enable = false;
    EXPECT_EQ(unscaled_variables(slaves), 3);

    TVariable_MBus filler = with_exponent(-1);
    filler.Real_Wireless_Var = false;
    // The filler has Real_Wireless_Var false, so only the -2 value counts.
    EXPECT_EQ(unscaled_variables(std::vector<TSlave_wMBus>{meter(1, {with_exponent(-2), filler})}), 1);
}

// What the editor reads back: the count scanned with, the registers and the
// identification.
TEST_F(SaveConf, EditorReadsTheSavedScan) {
    TSaveConfXML o = options(1);
    o.Cut_After = 5;
    o.Node_ID_Type = 1;
    ASSERT_TRUE(Save_XML_Conf_Wired(o, false, two_meters(), 7));
    Network net = load_network(file_, 7);
    ASSERT_EQ(net.size(), 2u);
    // Cut_After is saved as the index 4, and the editor adds one to get back the count of 5 it was
    // scanned with.
    EXPECT_EQ(net[0].Cut_After + 1, 5);
    EXPECT_EQ(net[0].Node_Sec, 12345678);
    // Profile 7 writes MBus_Type=1 on a wired node, which is what lets is_wireless_node tell it
    // apart from radio nodes.
    EXPECT_EQ(net[0].MBus_Type, 1);  // wired in a radio model
    EXPECT_FALSE(is_wireless_node(net[0], 7));
    // The second meter's second value sits at register 9: 1, 3 and 5 for the first meter, then 7
    // and 9.
    EXPECT_EQ(net[1].Var_List[1].Modbus_Register, 9);
}

}  // namespace
}  // namespace gatecraft::scan
