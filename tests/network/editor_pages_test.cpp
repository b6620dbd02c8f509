// The editor's page logic: what add and modify store from the pages, the
// captions, the read-only time point boxes, the selection after a deletion,
// the paste dialog's proposal and result, import and the save after a failed
// load.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/error.h"
#include "network/editor_pages.h"
#include "network/network_file.h"
#include "../support/error_message.h"
#include "../support/temp_folder.h"

namespace gatecraft {
namespace {

namespace fs = std::filesystem;

// Builds an enabled variable at position 1 with the given Modbus register, scale and time point
// year.
TVariabile var(std::string desc, int32_t reg, int32_t scale, int32_t year) {
    TVariabile v;
    v.Enable = true;
    v.Description = std::move(desc);
    v.Modbus_Register = reg;
    v.Modbus_Scale = scale;
    v.TP_Mod_Year = year;
    v.Position = 1;
    return v;
}

// A node page as a user fills it for a wired node at primary address 5.
NodeForm wired_form() {
    // start_node_form fills the edits with their defaults, among them "1" in each hidden extended
    // option. The primary address stays the chosen one unless a test sets RB_ID_Secondary.
    NodeForm f = start_node_form();
    f.CB_Node_En = true;
    f.E_New_Node_Desc = "Heat meter";
    f.page.E_New_Node_ID_Pri = "5";
    f.page.E_New_Node_ID_Sec = "12345678";
    f.page.E_Node_State = "100";
    f.page.E_Iden = "101";
    f.CB_SND_NKE = true;
    f.CB_Var_Type = 1;
    f.CB_Cut_After = 249;
    return f;
}

// Both addresses are stored whichever is chosen; the secondary radio only sets Node_ID_Type to 1.
TEST(NodeFromForm, StoresBothAddressesAndTheChosenKind) {
    NodeForm f = wired_form();
    f.page.RB_ID_Secondary = true;
    const TNodo n = node_from_form(f, 1);
    EXPECT_EQ(n.Enable, 1);
    EXPECT_EQ(n.Description, "Heat meter");
    EXPECT_EQ(n.Node_Pri, 5);
    EXPECT_EQ(n.Node_Sec, 12345678);
    EXPECT_EQ(n.Node_ID_Type, 1);
    EXPECT_EQ(n.Node_State, 100);
    EXPECT_EQ(n.Ident_Num, 101);
    EXPECT_EQ(n.Send_SNK, 1);
    EXPECT_EQ(n.Reset_App, 0);
    EXPECT_EQ(n.Var_List_Type, 1);
    EXPECT_EQ(n.Cut_After, 249);
    // The hidden extended options keep what their edits hold ("1" at start).
    EXPECT_EQ(n.Manufacturer_Spec, 1);
    EXPECT_EQ(n.MSD_Length, 1);
    EXPECT_EQ(n.MSD_Offset, 1);
    EXPECT_EQ(n.Access_Number, 1);
    // A wired gateway's node is a wired node without wireless data.
    EXPECT_EQ(n.MBus_Type, 1);
    EXPECT_EQ(n.RSSI, 0);
    EXPECT_EQ(n.wMBus_Key[2], "");
    EXPECT_TRUE(n.Var_List.empty());
}

// Empty text, "x", "-" and "ten" all convert to 0 without raising an error.
TEST(NodeFromForm, ExtendedOptionsThatAreNotNumbersAreZero) {
    NodeForm f = wired_form();
    f.page.E_Manu_Spec_Data = "";
    f.page.E_MSD_Length = "x";
    f.page.E_MSD_Offset = "-";
    f.page.E_Access_Number = "ten";
    const TNodo n = node_from_form(f, 1);
    EXPECT_EQ(n.Manufacturer_Spec, 0);
    EXPECT_EQ(n.MSD_Length, 0);
    EXPECT_EQ(n.MSD_Offset, 0);
    EXPECT_EQ(n.Access_Number, 0);
}

// The address that is not chosen still has to convert, so "12AB" abandons the node with an error
// that quotes the bad text.
TEST(NodeFromForm, UnchosenAddressThatIsNotANumberAbandons) {
    NodeForm f = wired_form();
    f.page.E_New_Node_ID_Sec = "12AB";  // primary chosen: not range-checked, still converted
    const std::string m = testing::error_message([&] { node_from_form(f, 1); }, "expected a conversion error");
    EXPECT_NE(m.find("12AB"), std::string::npos) << m;
}

// With MBus_Type 0 the node state, ident, RSSI and access number come from the wM-Bus edits, and
// the list type comes from CB_wMBus_VarList. Key bytes left untouched keep "255".
TEST(NodeFromForm, WirelessNodeTakesItsRegistersFromThePanel) {
    NodeForm f = wired_form();
    NodePage& p = f.page;
    p.CB_MBus_Type = 0;
    p.E_wMBus_ManID = "11565";
    p.E_wMBus_Add = "305419896";
    p.E_wMBus_Ver = "1";
    p.E_wMBus_DevType = "7";
    p.CB_wMBus_EnKey = true;
    p.E_wMBus_K[0] = "0x2B";
    p.E_wMBus_NodeState = "200";
    p.E_wMBus_Ident = "201";
    p.E_wMBus_RSSI = "202";
    p.E_wMBus_Access_Number = "203";
    f.CB_wMBus_Conv_BCD = true;
    f.CB_wMBus_Swap_Ident = 1;
    f.CB_wMBus_VarList = 0;
    // The second argument decides how the stored node is treated. Below, 7 keeps it wireless and
    // its caption names the wireless address, while 1 gives the wired "ID" caption built from the
    // primary address.
    const TNodo n = node_from_form(f, 7);
    EXPECT_EQ(n.MBus_Type, 0);
    EXPECT_EQ(n.Node_State, 200);
    EXPECT_EQ(n.Ident_Num, 201);
    EXPECT_EQ(n.RSSI, 202);
    EXPECT_EQ(n.Access_Number, 203);
    EXPECT_EQ(n.BCDtoINT_IN, 1);
    EXPECT_EQ(n.Swap_Ident, 1);
    EXPECT_EQ(n.Var_List_Type, 0);  // the panel's list, not the node page's "By Position"
    EXPECT_EQ(n.wMBus_ManID, "11565");
    EXPECT_EQ(n.wMBus_Add, "305419896");
    EXPECT_EQ(n.wMBus_En_Key, 1);
    EXPECT_EQ(n.wMBus_Key[0], "0x2B");  // key bytes are kept as typed
    EXPECT_EQ(n.wMBus_Key[2], "255");
    EXPECT_EQ(node_caption(n, 7), "wM-Bus Node - Address 305419896 - Heat meter");
    // The same node in a wired gateway's file is a wired node.
    EXPECT_EQ(node_caption(n, 1), "ID 5 - Heat meter");
}

// Node to form and back must give an equal node. The form does not carry the variables, so they
// are copied back before the comparison.
TEST(NodeForm, StoredNodeRoundTripsThroughThePage) {
    TNodo n = node_from_form(wired_form(), 1);
    n.Var_List.push_back(var("Energy", 1, 0, 0));
    TNodo again = node_from_form(node_form_of(n), 1);
    again.Var_List = n.Var_List;
    EXPECT_EQ(again, n);
}

// A variable page as a user fills it.
VariableForm energy_form() {
    // reset_variable_form supplies the defaults; Length stays at its default here.
    VariableForm f = reset_variable_form();
    f.E_New_Var_Desc = "Energy";
    f.page.CB_Var_ToD = 20;
    f.page.CB_Var_Dim = 2;
    f.page.E_Var_MR = "10";
    f.page.E_Scale_MB = "0";
    // The largest 32-bit unsigned value must survive as a storage number. The tariff accepts hex,
    // so 0xFFFFF is stored as 1048575.
    f.page.E_Sto_Num = "4294967295";
    f.page.E_Tariff = "0xFFFFF";
    f.page.CB_TP_MR = true;
    f.page.E_TP_Year = "100";
    f.page.E_Position = "3";
    f.CB_Var_FF = 2;
    f.CB_Var_Unit = 10;
    f.CB_VIFE = 151;
    f.CB_Float = true;
    f.CB_PostOpe = 18;
    f.E_VIF_ASCII = "kWh";
    return f;
}

// Force_Int32 is never set in energy_form, so it must come out false while CB_Float sets
// Conv_Float.
TEST(VariableFromForm, StoresEveryFieldOfThePage) {
    const TVariabile v = variable_from_form(energy_form());
    EXPECT_TRUE(v.Enable);
    EXPECT_EQ(v.Description, "Energy");
    EXPECT_EQ(v.Type_Of_Data, 20);
    EXPECT_EQ(v.Function_Field, 2);
    EXPECT_EQ(v.Dimension, 2);
    EXPECT_EQ(v.Unita, 10);
    EXPECT_EQ(v.Modbus_Register, 10);
    EXPECT_EQ(v.Modbus_Scale, 0);
    EXPECT_EQ(v.Storage_Number, 4294967295u);
    EXPECT_EQ(v.Tariff, 1048575);
    EXPECT_EQ(v.VIFE, 151);
    EXPECT_EQ(v.VIF_ASCII, "kWh");
    EXPECT_TRUE(v.Conv_Float);
    EXPECT_FALSE(v.Force_Int32);
    EXPECT_TRUE(v.TP_Mod_Regs);
    EXPECT_EQ(v.TP_Mod_Year, 100);
    EXPECT_EQ(v.Position, 3);
    EXPECT_EQ(v.Post_Operation, 18);
    EXPECT_EQ(variable_caption(v), "VAR - Energy");
}

// Empty text or a non-number in these two edits gives 0 rather than an error.
TEST(VariableFromForm, LengthAndYearAreZeroWhenNotNumbers) {
    VariableForm f = energy_form();
    f.page.E_Length = "";
    f.page.E_TP_Year = "YY";
    const TVariabile v = variable_from_form(f);
    EXPECT_EQ(v.Length, 0);
    EXPECT_EQ(v.TP_Mod_Year, 0);
}

// A stored VIFE of 255 lies beyond the list and shows as entry 0. The storage number is shown
// unsigned, so 4294967295 appears without a sign.
TEST(VariableForm, StoredVifeBeyondTheListShowsNotSelected) {
    TVariabile v = var("Volume", 2, 0, 0);
    v.VIFE = 255;
    EXPECT_EQ(variable_form_of(v).CB_VIFE, 0);
    EXPECT_EQ(variable_form_of(v).page.E_Sto_Num, "0");
    v.Storage_Number = 4294967295u;
    EXPECT_EQ(variable_form_of(v).page.E_Sto_Num, "4294967295");
}

// Each box is the year register plus 1 to 5, and hex is accepted: "0x10" is 16, giving 17 to 21.
// Zero, a negative value, empty text or a non-number gives five "0" boxes.
TEST(TimePointBoxes, ShowTheFiveRegistersAfterTheYear) {
    struct Case {
        const char* year;
        std::array<std::string, 5> boxes;
    };
    const Case cases[] = {
        {"1", {"2", "3", "4", "5", "6"}},
        {"100", {"101", "102", "103", "104", "105"}},
        {"0x10", {"17", "18", "19", "20", "21"}},
        {"0", {"0", "0", "0", "0", "0"}},
        {"-3", {"0", "0", "0", "0", "0"}},
        {"", {"0", "0", "0", "0", "0"}},
        {"year", {"0", "0", "0", "0", "0"}},
    };
    for (const Case& c : cases) EXPECT_EQ(time_point_boxes(c.year), c.boxes) << c.year;
}

// Whether post-operation is shown depends on the profile and variant pair. A first argument of 1
// (by position) hides the by-type fields, shows the position and enables the time point group,
// while 0 does the opposite.
TEST(VariableLayout, PostOperationOnlyWhereTheGatewayAppliesIt) {
    struct Case {
        int profile, variant;
        bool shown;
    };
    const Case cases[] = {{1, 0, false}, {1, 1, true},  {1001, 1, true}, {2, 0, true}, {3, 0, true},
                          {4, 1, false}, {5, 0, false}, {6, 0, true},    {7, 0, true}, {1007, 0, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(variable_page_layout(0, c.profile, c.variant).post_operation, c.shown)
            << "profile " << c.profile << " variant " << c.variant;
    }
    const VariableLayout by_position = variable_page_layout(1, 1, 0);
    EXPECT_FALSE(by_position.by_type_fields);
    EXPECT_TRUE(by_position.position);
    EXPECT_TRUE(by_position.time_point_group_enabled);
    const VariableLayout by_type = variable_page_layout(0, 1, 0);
    EXPECT_TRUE(by_type.by_type_fields);
    EXPECT_FALSE(by_type.position);
}

// after holds the network once the deletion is done, and a variable of -1 selects the node itself.
// Deleting variable 2 of node 0, which now keeps two variables, moves to variable 1. Deleting the
// only node leaves nothing selected, {-1, -1}.
TEST(SelectionAfterDelete, NextItemElsePreviousElseParent) {
    TNodo a, b;
    a.Var_List = {var("a1", 1, 0, 0), var("a2", 2, 0, 0)};
    const Network two_nodes{a, b};
    const Network one_node{a};
    struct Case {
        const char* what;
        const Network* after;
        Selection deleted, expected;
    };
    const Case cases[] = {
        {"first of two variables left", &two_nodes, {0, 0}, {0, 0}},
        {"last variable", &two_nodes, {0, 2}, {0, 1}},
        {"only variable of a node", &two_nodes, {1, 0}, {1, -1}},
        {"middle node", &two_nodes, {1, -1}, {1, -1}},
        {"last node", &one_node, {1, -1}, {0, -1}},
        {"only node", nullptr, {0, -1}, {-1, -1}},
    };
    // A case with a null after runs against an empty network.
    const Network empty;
    for (const Case& c : cases) {
        const Selection s = selection_after_delete(c.after ? *c.after : empty, c.deleted);
        EXPECT_EQ(s.node, c.expected.node) << c.what;
        EXPECT_EQ(s.variable, c.expected.variable) << c.what;
    }
}

// Three variables with registers 1, 3 and 6; the second has scale 5 and the third a time point
// year of 20.
TNodo three_variable_node() {
    TNodo n;
    n.Enable = 1;
    n.Description = "Heat meter";
    n.Node_Pri = 5;
    n.Node_Sec = 1;
    n.Node_State = 100;
    n.Ident_Num = 101;
    n.Var_List = {var("Energy", 1, 0, 0), var("Volume", 3, 5, 0), var("Date", 6, 0, 20)};
    return n;
}

// The grid holds three cells per variable in the order register, scale, year, so three variables
// give nine cells and nine rows. The three rows of one variable carry texts 252, 253 and 254. A
// node with no variables still gets one empty cell and one row.
TEST(PasteForm, ThreeRowsPerVariableWithTheCopysRegisters) {
    const PasteForm f = paste_form_for_node(three_variable_node(), 1);
    EXPECT_EQ(f.page.Form_Type, kPasteWiredNode);
    EXPECT_EQ(f.page.E_New_Node_ID_Pri, "5");
    EXPECT_EQ(f.E_MR_NodeState, "100");
    EXPECT_EQ(f.E_MR_IdentNum, "101");
    const std::vector<std::string> cells{"1", "0", "0", "3", "5", "0", "6", "0", "20"};
    EXPECT_EQ(f.page.ASG_MR_Var, cells);
    ASSERT_EQ(f.rows.size(), 9u);
    EXPECT_EQ(f.rows[3].label_text, 252);
    EXPECT_EQ(f.rows[4].label_text, 253);
    EXPECT_EQ(f.rows[5].label_text, 254);
    EXPECT_EQ(f.rows[5].description, "Volume");

    TNodo empty = three_variable_node();
    empty.Var_List.clear();
    const PasteForm one_row = paste_form_for_node(empty, 1);
    EXPECT_EQ(one_row.page.ASG_MR_Var, std::vector<std::string>{""});
    EXPECT_EQ(one_row.rows.size(), 1u);
}

// The address, node state, ident and grid cells come from the dialog, and hex is read, so "0x10"
// gives 16. Description and the rest come from the copy, and the primary address stays 5. The
// caption follows the chosen secondary address.
TEST(PastedNode, TakesTheDialogsValuesAndKeepsEverythingElse) {
    const TNodo copy = three_variable_node();
    PasteForm f = paste_form_for_node(copy, 1);
    f.page.RB_ID_Secondary = true;
    f.page.E_New_Node_ID_Sec = "87654321";
    f.E_MR_NodeState = "0";
    f.E_MR_IdentNum = "0x10";
    f.page.ASG_MR_Var = {"11", "0", "0", "13", "15", "0", "16", "0", "0"};
    const TNodo n = pasted_node(copy, f, 1);
    EXPECT_EQ(n.Node_Pri, 5);
    EXPECT_EQ(n.Node_Sec, 87654321);
    EXPECT_EQ(n.Node_ID_Type, 1);
    EXPECT_EQ(n.Node_State, 0);
    EXPECT_EQ(n.Ident_Num, 16);
    EXPECT_EQ(n.Description, "Heat meter");
    ASSERT_EQ(n.Var_List.size(), 3u);
    EXPECT_EQ(n.Var_List[1].Modbus_Register, 13);
    EXPECT_EQ(n.Var_List[1].Modbus_Scale, 15);
    EXPECT_EQ(n.Var_List[2].Modbus_Register, 16);
    EXPECT_EQ(n.Var_List[2].TP_Mod_Year, 0);
    EXPECT_EQ(n.Var_List[2].Description, "Date");
    EXPECT_EQ(pasted_node_caption(f, n.Description), "ID 87654321 - Heat meter");
}

TEST(PastedNode, RegisterThatIsNotANumberAbandonsThePaste) {
    const TNodo copy = three_variable_node();
    // The unary plus turns each captureless lambda into a function pointer so the list has one
    // element type. Cell 7 is the third variable's scale, and the empty secondary address is
    // rejected even though it is not the chosen one.
    for (auto spoil : {+[](PasteForm& f) { f.E_MR_NodeState = "state"; },
                       +[](PasteForm& f) { f.page.E_New_Node_ID_Sec = ""; },
                       +[](PasteForm& f) { f.page.ASG_MR_Var[7] = "?"; }}) {
        PasteForm f = paste_form_for_node(copy, 1);
        spoil(f);
        EXPECT_THROW(pasted_node(copy, f, 1), Error);
    }
}

// Only register, scale and time point year come from the dialog's three cells; position and
// dimension stay as copied.
TEST(PastedVariable, KeepsAllButTheThreeRegisters) {
    TVariabile copy = var("Flow", 7, 8, 0);
    copy.Position = 12;
    copy.Dimension = 6;
    PasteForm f = paste_form_for_variable(copy);
    EXPECT_EQ(f.page.Form_Type, kPasteVariable);
    f.page.ASG_MR_Var = {"30", "31", "40"};
    const TVariabile v = pasted_variable(copy, f);
    EXPECT_EQ(v.Modbus_Register, 30);
    EXPECT_EQ(v.Modbus_Scale, 31);
    EXPECT_EQ(v.TP_Mod_Year, 40);
    EXPECT_EQ(v.Position, 12);
    EXPECT_EQ(v.Dimension, 6);
}

// node_copy with 1 resets MBus_Type to 1, clears the wM-Bus address and zeroes RSSI but keeps the
// variables. With 7 the copy is unchanged, and its paste form is of the wireless node kind.
TEST(NodeCopy, WiredGatewayDropsWirelessFields) {
    TNodo n = three_variable_node();
    n.MBus_Type = 0;
    n.wMBus_Add = "12";
    n.RSSI = 9;
    const TNodo wired = node_copy(n, 1);
    EXPECT_EQ(wired.MBus_Type, 1);
    EXPECT_EQ(wired.wMBus_Add, "");
    EXPECT_EQ(wired.RSSI, 0);
    EXPECT_EQ(wired.Var_List, n.Var_List);
    EXPECT_EQ(node_copy(n, 7), n);
    EXPECT_EQ(paste_form_for_node(node_copy(n, 7), 7).page.Form_Type, kPasteWirelessNode);
}

class FileTest : public ::testing::Test {
protected:
    testing::TempFolder folder_{"gc_editor_pages"};
    const fs::path dir_ = folder_.path();
};

// The trailing comment would not survive a parse-and-write pass, so finding it still in place
// shows the file was never rewritten.
constexpr const char* kProjectNetwork =
    "<M-Bus_Network><Nodo Descrizione=\"Old\"/></M-Bus_Network><!--SW_VERSION = 2.407-->";

// The attribute named Unknown survives, which shows the import copies bytes rather than writing
// out a parsed network.
TEST_F(FileTest, ImportReplacesTheProjectFileByteForByte) {
    const std::string other =
        "<M-Bus_Network><Nodo Descrizione=\"New\" ID_Primary=\"7\" Unknown=\"kept\"/></M-Bus_Network>";
    folder_.write("other.xml", other);
    folder_.write("M_Bus.xml", kProjectNetwork);
    import_network_file(dir_ / "other.xml", dir_ / "M_Bus.xml", 1);
    EXPECT_EQ(folder_.read("M_Bus.xml"), other);
}

// A missing file, an unclosed element and a node without Descrizione each throw, and the project
// file keeps its exact bytes.
TEST_F(FileTest, FailedImportLeavesTheProjectFileUntouched) {
    folder_.write("M_Bus.xml", kProjectNetwork);
    folder_.write("broken.xml", "<M-Bus_Network><Nodo Descrizione=\"x\">");
    folder_.write("no_desc.xml", "<M-Bus_Network><Nodo ID_Primary=\"1\"/></M-Bus_Network>");
    for (const char* picked : {"missing.xml", "broken.xml", "no_desc.xml"}) {
        EXPECT_THROW(import_network_file(dir_ / picked, dir_ / "M_Bus.xml", 1), Error) << picked;
        EXPECT_EQ(folder_.read("M_Bus.xml"), kProjectNetwork) << picked;
    }
}

// load_network_into keeps the nodes it read before the error: node A, but not B, whose variable
// has no Type. Saving with true first keeps the unreadable original as M_Bus.xml.bak and then
// writes the one-node network.
TEST_F(FileTest, SaveAfterAFailedLoadKeepsTheUnreadableFile) {
    const std::string unreadable =
        "<M-Bus_Network><Nodo Descrizione=\"A\"/><Nodo Descrizione=\"B\"><Variabile Desc=\"v\"/></Nodo>"
        "<Nodo Descrizione=\"C\"/></M-Bus_Network>";
    folder_.write("M_Bus.xml", unreadable);
    Network shown;
    EXPECT_THROW(load_network_into(dir_ / "M_Bus.xml", 1, shown), Error);
    ASSERT_EQ(shown.size(), 1u);  // node A, read before the variable without Type
    EXPECT_EQ(shown[0].Description, "A");

    save_edited_network(shown, 1, dir_ / "M_Bus.xml", true);
    EXPECT_EQ(folder_.read("M_Bus.xml.bak"), unreadable);
    EXPECT_EQ(load_network(dir_ / "M_Bus.xml", 1).size(), 1u);

    // A file that was read normally leaves no backup behind.
    fs::remove(dir_ / "M_Bus.xml.bak");
    save_edited_network(shown, 1, dir_ / "M_Bus.xml", false);
    EXPECT_FALSE(fs::exists(dir_ / "M_Bus.xml.bak"));
}

}  // namespace
}  // namespace gatecraft
