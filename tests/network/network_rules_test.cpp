// Node and variable rules: ranges and check order of the pages, the register
// conflict search with its windows and scope, identifier clashes and the
// paste dialog. Expected text numbers and wordings come from the rule tables.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "localisation/text_table.h"
#include "network/network_rules.h"

namespace gatecraft {
namespace {

// A function-local static, so every context built by context() shares one default English table,
// built on first use.
const TextTable& english() {
    static const TextTable texts;
    return texts;
}

// Reduces a verdict to the text number of each message in order. Cases then compare which rules
// failed and in what order, not the wording.
std::vector<int> texts_of(const Verdict& v) {
    std::vector<int> out;
    for (const RuleMessage& m : v.messages) out.push_back(m.text());
    return out;
}

// Builds an enabled variable at position 1. A positive tp_year sets data type 20 and the time
// point block at that year, the same setup the page cases get through CB_Var_ToD and CB_TP_MR;
// zero gives a plain variable. Example: var("Date", 400, 0, 100) has its value at 400 and a block
// starting at 100.
TVariabile var(std::string desc, int32_t reg, int32_t scale = 0, int32_t tp_year = 0) {
    TVariabile v;
    v.Enable = true;
    v.Description = std::move(desc);
    v.Modbus_Register = reg;
    v.Modbus_Scale = scale;
    v.Type_Of_Data = tp_year > 0 ? 20 : 0;
    v.TP_Mod_Regs = tp_year > 0;
    v.TP_Mod_Year = tp_year;
    v.Position = 1;
    return v;
}

// Builds an enabled wired node (Enable 1, MBus_Type 1) with secondary address 1. Node state and
// identification number default to 0, so a test sets them when it needs them as registers.
TNodo node(std::string desc, int32_t pri, std::vector<TVariabile> vars = {}, int32_t state = 0, int32_t ident = 0) {
    TNodo n;
    n.Enable = 1;
    n.MBus_Type = 1;
    n.Description = std::move(desc);
    n.Node_Pri = pri;
    n.Node_Sec = 1;
    n.Node_State = state;
    n.Ident_Num = ident;
    n.Var_List = std::move(vars);
    return n;
}

// Defaults: no node or variable selected (-1), profile 1, the English table and device variant 0.
// A test that needs another table builds a RuleContext itself.
RuleContext context(const Network& net, int32_t ind_nodo = -1, int32_t ind_var = -1, int profile = 1,
                    int device_variant = 0) {
    return RuleContext{net, ind_nodo, ind_var, profile, english(), device_variant};
}

// A variable page that passes every range check: value register 300, no
// scale, no time point block.
VariablePage good_var_page() {
    VariablePage p;
    p.E_Var_MR = "300";
    p.E_Scale_MB = "0";
    p.E_Sto_Num = "0";
    p.E_Tariff = "0";
    p.E_Length = "0";
    // The year is read only when data type 20 and the time point box are both set, so "1" here is
    // never checked by the plain page.
    p.E_TP_Year = "1";
    p.E_Position = "1";
    return p;
}

// One table row: edit changes a fresh copy of the good page, and expected lists the text numbers
// in the order they are reported.
struct VarCase {
    const char* name;
    std::function<void(VariablePage&)> edit;
    std::vector<int> expected;  // empty: accepted
};

TEST(VariablePage, RangesAndOrderOfChecks) {
    // Both the data type 20 and the CB_TP_MR box are needed. The cases without one of them show
    // that the year is then left unchecked, even when it is not a number.
    const auto time_point = [](VariablePage& p, const char* year) {
        p.CB_Var_ToD = 20;
        p.CB_TP_MR = true;
        p.E_TP_Year = year;
    };
    // Bounds taken from the rows: value register 1 to 59999, storage up to 4294967295, tariff up
    // to 1048575, and length up to 191 only for CB_Var_Dim 7. The highest year is 59995 and the
    // position runs from 1 to 512. A block at 100 covers 100 to 105, so value 105 gets 226 and 106
    // passes. The last row has two failures, but only the first is reported.
    const VarCase cases[] = {
        {"valid", [](VariablePage&) {}, {}},
        {"value register 59999", [](VariablePage& p) { p.E_Var_MR = "59999"; }, {}},
        {"value register 60000", [](VariablePage& p) { p.E_Var_MR = "60000"; }, {219}},
        {"value register 0", [](VariablePage& p) { p.E_Var_MR = "0"; }, {219}},
        {"value register text", [](VariablePage& p) { p.E_Var_MR = "abc"; }, {219}},
        {"value register hex", [](VariablePage& p) { p.E_Var_MR = "$12C"; }, {}},
        {"empty scale", [](VariablePage& p) { p.E_Scale_MB = ""; }, {220}},
        {"scale 60000", [](VariablePage& p) { p.E_Scale_MB = "60000"; }, {220}},
        {"scale equals value", [](VariablePage& p) { p.E_Scale_MB = "300"; }, {221}},
        {"storage 4294967295", [](VariablePage& p) { p.E_Sto_Num = "4294967295"; }, {}},
        {"storage 4294967296", [](VariablePage& p) { p.E_Sto_Num = "4294967296"; }, {222}},
        {"storage negative", [](VariablePage& p) { p.E_Sto_Num = "-1"; }, {222}},
        {"tariff 1048575", [](VariablePage& p) { p.E_Tariff = "1048575"; }, {}},
        {"tariff 1048576", [](VariablePage& p) { p.E_Tariff = "1048576"; }, {223}},
        {"variable length 191", [](VariablePage& p) { p.CB_Var_Dim = 7; p.E_Length = "191"; }, {}},
        {"variable length 192", [](VariablePage& p) { p.CB_Var_Dim = 7; p.E_Length = "192"; }, {224}},
        {"length unchecked for 32 bit", [](VariablePage& p) { p.CB_Var_Dim = 2; p.E_Length = "x"; }, {}},
        {"year 59995", [&](VariablePage& p) { time_point(p, "59995"); }, {}},
        {"year 59996", [&](VariablePage& p) { time_point(p, "59996"); }, {225}},
        {"year 0", [&](VariablePage& p) { time_point(p, "0"); }, {225}},
        {"year unchecked without box", [](VariablePage& p) { p.CB_Var_ToD = 20; p.E_TP_Year = "x"; }, {}},
        {"year unchecked for other type", [](VariablePage& p) { p.CB_TP_MR = true; p.E_TP_Year = "x"; }, {}},
        {"value register in own block", [&](VariablePage& p) { time_point(p, "100"); p.E_Var_MR = "105"; }, {226}},
        {"value register after own block", [&](VariablePage& p) { time_point(p, "100"); p.E_Var_MR = "106"; }, {}},
        {"scale in own block", [&](VariablePage& p) { time_point(p, "100"); p.E_Scale_MB = "105"; }, {227}},
        {"position 512", [](VariablePage& p) { p.E_Position = "512"; }, {}},
        {"position 0", [](VariablePage& p) { p.E_Position = "0"; }, {228}},
        {"position 513", [](VariablePage& p) { p.E_Position = "513"; }, {228}},
        {"first failure only", [](VariablePage& p) { p.E_Var_MR = "0"; p.E_Position = "0"; }, {219}},
    };
    // With no nodes, only the range checks can fail, so every expected number here comes from the
    // page itself.
    const Network empty;
    for (const VarCase& c : cases) {
        VariablePage p = good_var_page();
        c.edit(p);
        // The true flag checks the page as a new variable, so no existing variable is skipped in
        // the search.
        EXPECT_EQ(texts_of(Controllo_Dati_New_Var(p, true, context(empty))), c.expected) << c.name;
    }
}

// Conflicts of a new variable (value register R, scale S, time point block Y)
// with node 0 "Heat meter": node state 10, identification number 11, a plain
// variable "Energy" at 20 with scale 21, and "Date" with a block at 100.
TEST(VariablePage, RegisterConflictsWithTheirWindows) {
    // Date's value register 400 is far from every case. Only its block at 100 matters.
    const Network net = {node("Heat meter", 5, {var("Energy", 20, 21), var("Date", 400, 0, 100)}, 10, 11)};
    // Windows taken from the rows. A new value register clashes with the other's block at 100 to
    // 105, but a new scale only with 100 to 104. A new block starting at Y reaches the other's
    // value and scale over Y to Y+4 (16 reaches 20, 15 does not). Two blocks clash when their
    // starts are at most four apart: 96 and 104 clash with 100, but 95 and 105 do not.
    struct Case {
        const char* name;
        const char* R;
        const char* S;
        const char* Y;  // "" for no time point block
        std::vector<int> expected;
    } cases[] = {
        {"free", "300", "0", "", {}},
        {"N1 node state", "10", "0", "", {177}},
        {"N2 identification", "11", "0", "", {179}},
        {"N4 scale on node state", "300", "10", "", {181}},
        {"N5 scale on identification", "300", "11", "", {183}},
        {"N7 block over node state", "300", "0", "6", {185}},
        {"N8 block over identification", "300", "0", "11", {187}},
        {"V1 value register", "20", "0", "", {189}},
        {"V2 on other's scale", "21", "0", "", {192}},
        {"V3 in other's block, six registers", "105", "0", "", {195}},
        {"V3 after other's block", "106", "0", "", {}},
        {"V4 scale on other's value", "300", "20", "", {198}},
        {"V5 scale on other's scale", "300", "21", "", {201}},
        {"V6 scale at block + 4", "300", "104", "", {204}},
        {"V6 covers five registers only", "300", "105", "", {}},
        {"V7 other's value in new block", "300", "0", "16", {207}},
        {"V7 five registers only", "300", "0", "15", {}},
        {"V8 other's scale in new block", "300", "0", "21", {210}},
        {"V9 new block at 96", "300", "0", "96", {213}},
        {"V10 new block at 104", "300", "0", "104", {216}},
        {"block at 95", "300", "0", "95", {}},
        {"block at 105", "300", "0", "105", {}},
    };
    for (const Case& c : cases) {
        VariablePage p = good_var_page();
        p.E_Var_MR = c.R;
        p.E_Scale_MB = c.S;
        // An empty Y keeps the plain page, so E_TP_Year is not read.
        if (*c.Y) {
            p.CB_Var_ToD = 20;
            p.CB_TP_MR = true;
            p.E_TP_Year = c.Y;
        }
        // Node 0 is selected with no variable, and the flag is true, so the page is treated as a
        // new variable and none of node 0's registers are excluded.
        EXPECT_EQ(texts_of(Controllo_Dati_New_Var(p, true, context(net, 0, -1))), c.expected) << c.name;
    }
}

TEST(VariablePage, ConflictWordingJoinsTextsAndDescriptions) {
    // The description's own quotes go into the wording as they are, with no escaping, which the
    // expected text below shows.
    const Network net = {node("Heat \"A\"", 5, {var("Energy", 20)}, 10)};
    VariablePage p = good_var_page();
    p.E_Var_MR = "20";
    Verdict v = Controllo_Dati_New_Var(p, true, context(net));
    ASSERT_EQ(v.messages.size(), 1u);
    // One message carries three text numbers: the text pieces set around the node and variable
    // descriptions.
    EXPECT_EQ(v.messages[0].text_numbers, (std::vector<int>{189, 190, 191}));
    EXPECT_EQ(v.messages[0].wording,
              "Error!! ModBus Register already use in the Node \"Heat \"A\"\", Variable \"Energy\" (Modbus Register)");
    // Register 10 is the node state, so the message names only the node, followed by the kind of
    // register.
    p.E_Var_MR = "10";
    v = Controllo_Dati_New_Var(p, true, context(net));
    EXPECT_EQ(v.messages.at(0).wording, "Error!! ModBus Register already use in the Node \"Heat \"A\"\" (Node State)");

    // The wording follows the loaded language.
    TextTable german;
    // A table with only text 219 set. It is passed straight into RuleContext because context()
    // always uses english().
    german.set(219, "Fehler: Register 1 bis 59999");
    p.E_Var_MR = "0";
    v = Controllo_Dati_New_Var(p, true, RuleContext{net, -1, -1, 1, german, 0});
    EXPECT_EQ(v.messages.at(0).wording, "Fehler: Register 1 bis 59999");
}

TEST(VariablePage, ScopeOfTheConflictSearch) {
    TNodo disabled = node("Off", 1, {var("X", 10)}, 10);
    disabled.Enable = 2;  // only 1 enables
    TNodo with_disabled_var = node("On", 2, {var("Y", 20)});
    with_disabled_var.Var_List[0].Enable = false;
    // Node 0 is disabled and holds register 10. Node 1's only variable, at 20, is disabled. Node 2
    // holds A at 30 and B at 31.
    const Network net = {disabled, with_disabled_var, node("Two", 3, {var("A", 30), var("B", 31)})};

    VariablePage p = good_var_page();
    // Both registers are free: the register search leaves out nodes whose Enable is not 1 and
    // variables that are disabled. The address search in the wired node test still counts a
    // disabled node.
    for (const char* reg : {"10", "20"}) {
        p.E_Var_MR = reg;
        EXPECT_TRUE(Controllo_Dati_New_Var(p, true, context(net)).accepted()) << reg;
    }
    // Modifying "A" of node 2 without changing its register finds nothing;
    // taking the register of "B" does.
    p.E_Var_MR = "30";
    // With the false flag and node 2, variable 0 selected, the page modifies A, so A's own
    // register 30 is skipped. With the true flag it is a new variable, and A then clashes.
    EXPECT_TRUE(Controllo_Dati_New_Var(p, false, context(net, 2, 0)).accepted());
    EXPECT_EQ(texts_of(Controllo_Dati_New_Var(p, true, context(net, 2, 0))), std::vector<int>{189});
    p.E_Var_MR = "31";
    // Modifying A skips only A, so B's register still clashes.
    EXPECT_EQ(texts_of(Controllo_Dati_New_Var(p, false, context(net, 2, 0))), std::vector<int>{189});
}

TEST(VariablePage, RssiCountsOnlyForWirelessNodes) {
    TNodo radio = node("Radio", 1, {}, 0, 0);
    radio.MBus_Type = 0;
    radio.RSSI = 50;
    const Network net = {radio};
    // The arguments are value register, scale, block year and the new flag. In wireless profile 6
    // the wireless node's RSSI register 50 counts, and it has its own texts for value, scale and
    // block.
    EXPECT_EQ(Check_Registers(50, 0, 0, true, context(net, -1, -1, 6))->text(), 370);
    EXPECT_EQ(Check_Registers(300, 50, 0, true, context(net, -1, -1, 6))->text(), 372);
    // A block at 45 reaches 50 and reports two text numbers. A block at 44 stops short of it.
    EXPECT_EQ(Check_Registers(300, 0, 45, true, context(net, -1, -1, 6))->text_numbers, (std::vector<int>{374, 375}));
    EXPECT_FALSE(Check_Registers(300, 0, 44, true, context(net, -1, -1, 6)));
    // Outside the wireless profiles the node is a wired one whatever MBus_Type says.
    EXPECT_FALSE(Check_Registers(50, 0, 0, true, context(net, -1, -1, 1)));
    radio.MBus_Type = 1;
    // The network is rebuilt from the edited copy, because net still holds the wireless one.
    EXPECT_FALSE(Check_Registers(50, 0, 0, true, context({radio}, -1, -1, 6)));
}

// A wired node page that passes every check (primary 5, state 1, ident 2,
// manufacturer data and access number off).
NodePage good_node_page() {
    NodePage p;
    p.E_New_Node_ID_Pri = "5";
    p.E_New_Node_ID_Sec = "1";
    p.E_Node_State = "1";
    p.E_Iden = "2";
    // Manufacturer data 0 means off. The "data off, length 0" case shows that the length is then
    // not checked.
    p.E_Manu_Spec_Data = "0";
    p.E_MSD_Length = "1";
    p.E_MSD_Offset = "0";
    p.E_Access_Number = "0";
    return p;
}

// Same row shape as VarCase, for the node page.
struct NodeCase {
    const char* name;
    std::function<void(NodePage&)> edit;
    std::vector<int> expected;
};

// Every row edits its own copy of base, and all rows share one context, so the same table can be
// run under several contexts.
void run_node_cases(const std::vector<NodeCase>& cases, const NodePage& base, const RuleContext& ctx) {
    for (const NodeCase& c : cases) {
        NodePage p = base;
        c.edit(p);
        EXPECT_EQ(texts_of(Controllo_Dati_New_Nodo(p, ctx)), c.expected) << c.name;
    }
}

TEST(NodePage, WiredNode) {
    TNodo off = node("Off", 5);
    // Enable 0 still holds the address. The untouched page at primary 5 gets 242, while the
    // register search skips such nodes.
    off.Enable = 0;
    const Network net = {off};
    // Choosing the secondary address makes it the only address checked against the network. The
    // primary field is then ignored, even when it is not a number.
    const auto secondary = [](NodePage& p, const char* id) {
        p.RB_ID_Secondary = true;
        p.E_New_Node_ID_Sec = id;
    };
    // An address clash does not stop the checks: 242 is followed by the state range failure (231)
    // or the equal registers failure (233). Primary runs up to 255 and secondary up to 99999999.
    // State and identification both at 0 are not taken as equal. The manufacturer fields are
    // ignored here because profile 1 with variant 0 hides them.
    run_node_cases(
        {
            {"free address", [](NodePage& p) { p.E_New_Node_ID_Pri = "6"; }, {}},
            {"disabled node holds it", [](NodePage&) {}, {242}},
            {"primary 255", [](NodePage& p) { p.E_New_Node_ID_Pri = "255"; }, {}},
            {"primary 256", [](NodePage& p) { p.E_New_Node_ID_Pri = "256"; }, {229}},
            {"primary empty", [](NodePage& p) { p.E_New_Node_ID_Pri = ""; }, {229}},
            {"secondary 5 beside primary 5", [&](NodePage& p) { secondary(p, "5"); }, {}},
            {"secondary 99999999", [&](NodePage& p) { secondary(p, "99999999"); }, {}},
            {"secondary 100000000", [&](NodePage& p) { secondary(p, "100000000"); }, {230}},
            {"only the chosen address", [&](NodePage& p) { secondary(p, "7"); p.E_New_Node_ID_Pri = "x"; }, {}},
            {"clash then state range", [](NodePage& p) { p.E_Node_State = "60000"; }, {242, 231}},
            {"clash then equal registers", [](NodePage& p) { p.E_Node_State = "7"; p.E_Iden = "7"; }, {242, 233}},
            {"ident range", [](NodePage& p) { p.E_New_Node_ID_Pri = "6"; p.E_Iden = "-1"; }, {232}},
            {"state and ident 0", [](NodePage& p) { p.E_New_Node_ID_Pri = "6"; p.E_Node_State = "0"; p.E_Iden = "0"; }, {}},
            {"extended options hidden", [](NodePage& p) { p.E_New_Node_ID_Pri = "6"; p.E_Manu_Spec_Data = "x"; p.E_Access_Number = "x"; }, {}},
        },
        good_node_page(), context(net));
}

TEST(NodePage, ExtendedOptions) {
    NodePage base = good_node_page();
    // Manufacturer data must not sit on the identification number 2 or the state 1. Length plus
    // offset may reach 241 (200 + 41) but not 242. An offset of 241 is refused with its own text
    // 238 before any sum is reported. The access number is compared against identification, state
    // and manufacturer data.
    const std::vector<NodeCase> cases = {
        {"data off, length 0", [](NodePage& p) { p.E_MSD_Length = "0"; }, {}},
        {"data 60000", [](NodePage& p) { p.E_Manu_Spec_Data = "60000"; }, {234}},
        {"data on ident", [](NodePage& p) { p.E_Manu_Spec_Data = "2"; }, {235}},
        {"data on state", [](NodePage& p) { p.E_Manu_Spec_Data = "1"; }, {236}},
        {"200 + 41", [](NodePage& p) { p.E_Manu_Spec_Data = "9"; p.E_MSD_Length = "200"; p.E_MSD_Offset = "41"; }, {}},
        {"200 + 42", [](NodePage& p) { p.E_Manu_Spec_Data = "9"; p.E_MSD_Length = "200"; p.E_MSD_Offset = "42"; }, {239}},
        {"length 0", [](NodePage& p) { p.E_Manu_Spec_Data = "9"; p.E_MSD_Length = "0"; }, {237}},
        {"offset 241", [](NodePage& p) { p.E_Manu_Spec_Data = "9"; p.E_MSD_Offset = "241"; }, {238}},
        {"access 60000", [](NodePage& p) { p.E_Access_Number = "60000"; }, {384}},
        {"access on ident", [](NodePage& p) { p.E_Access_Number = "2"; }, {385}},
        {"access on state", [](NodePage& p) { p.E_Access_Number = "1"; }, {386}},
        {"access on data", [](NodePage& p) { p.E_Manu_Spec_Data = "9"; p.E_Access_Number = "9"; }, {387}},
        {"access beside state 0", [](NodePage& p) { p.E_Node_State = "0"; p.E_Access_Number = "3"; }, {}},
    };
    const Network empty;
    // The same rows must pass under both contexts. The extended fields are checked whenever they
    // are shown, whether through the device variant or the profile.
    run_node_cases(cases, base, context(empty, -1, -1, 1, 1));  // device variant 1
    run_node_cases(cases, base, context(empty, -1, -1, 2, 0));  // profile 2 always shows them
    // Profiles 1 and 4 with variant 0 hide them, which is why the wired node test can leave them
    // unparsable.
    EXPECT_FALSE(extended_node_options_shown(1, 0));
    EXPECT_FALSE(extended_node_options_shown(4, 0));
    // In profile 6 the last argument decides: 1 shows the access number field and 0 hides it.
    EXPECT_TRUE(node_access_number_shown(6, 0, 1));
    EXPECT_FALSE(node_access_number_shown(6, 0, 0));
}

TEST(NodePage, WirelessNode) {
    NodePage base = good_node_page();
    base.CB_MBus_Type = 0;
    base.E_wMBus_ManID = "0";
    base.E_wMBus_Add = "0";
    base.E_wMBus_Ver = "0";
    base.E_wMBus_DevType = "0";
    base.E_wMBus_NodeState = "0";
    base.E_wMBus_Ident = "0";
    base.E_wMBus_RSSI = "0";
    base.E_wMBus_Access_Number = "0";
    base.E_Access_Number = "x";  // the node page's own field is hidden for a wireless node
    // Returns an edit that sets the four wireless registers. It is used directly as a row's edit
    // or called inside a larger one.
    const auto regs = [](const char* state, const char* ident, const char* rssi, const char* access) {
        return [=](NodePage& p) {
            p.E_wMBus_NodeState = state;
            p.E_wMBus_Ident = ident;
            p.E_wMBus_RSSI = rssi;
            p.E_wMBus_Access_Number = access;
        };
    };
    const Network net = {node("Wired", 5)};  // no identifier check for wireless nodes
    // The manufacturer runs up to 65535 and the address up to 4294967295, and version 256 is
    // refused. Key bytes are checked only with CB_wMBus_EnKey set, and each byte has its own text:
    // index 2 gives 328, index 15 gives 341. Each of the six pairs of wireless registers has its
    // own equality text. Manufacturer data is compared with the wireless identification number.
    run_node_cases(
        {
            {"valid", [](NodePage&) {}, {}},
            {"manufacturer 65535", [](NodePage& p) { p.E_wMBus_ManID = "65535"; }, {}},
            {"manufacturer 65536", [](NodePage& p) { p.E_wMBus_ManID = "65536"; }, {322}},
            {"address 4294967295", [](NodePage& p) { p.E_wMBus_Add = "4294967295"; }, {}},
            {"address 4294967296", [](NodePage& p) { p.E_wMBus_Add = "4294967296"; }, {323}},
            {"version 256", [](NodePage& p) { p.E_wMBus_Ver = "256"; }, {324}},
            {"device type empty", [](NodePage& p) { p.E_wMBus_DevType = ""; }, {325}},
            {"key off, bytes unchecked", [](NodePage& p) { p.E_wMBus_K[2] = "999"; }, {}},
            {"key byte 3", [](NodePage& p) { p.CB_wMBus_EnKey = true; p.E_wMBus_K.fill("255"); p.E_wMBus_K[2] = "256"; }, {328}},
            {"key byte 16", [](NodePage& p) { p.CB_wMBus_EnKey = true; p.E_wMBus_K.fill("0"); p.E_wMBus_K[15] = ""; }, {341}},
            {"state range", regs("60000", "0", "0", "0"), {231}},
            {"ident range", regs("0", "60000", "0", "0"), {232}},
            {"rssi range", regs("0", "0", "60000", "0"), {367}},
            {"access range", regs("0", "0", "0", "60000"), {380}},
            {"ident = state", regs("1", "1", "0", "0"), {233}},
            {"ident = rssi", regs("0", "1", "1", "0"), {368}},
            {"ident = access", regs("0", "1", "0", "1"), {381}},
            {"state = rssi", regs("1", "0", "1", "0"), {369}},
            {"state = access", regs("1", "0", "0", "1"), {382}},
            {"rssi = access", regs("0", "0", "1", "1"), {383}},
            {"all different", regs("1", "2", "3", "4"), {}},
            {"data on wireless ident", [&](NodePage& p) { regs("0", "2", "0", "0")(p); p.E_Manu_Spec_Data = "2"; }, {235}},
        },
        base, context(net, -1, -1, 6));
}

TEST(NodeIdentifier, SelectionAndWirelessNodesInTheSearch) {
    // Node 1 is wireless at primary 8. Node 2 is identified by its secondary address 12345678
    // (Node_ID_Type 1).
    TNodo radio = node("Radio", 8);
    radio.MBus_Type = 0;
    TNodo by_secondary = node("Sec", 1);
    by_secondary.Node_ID_Type = 1;
    by_secondary.Node_Sec = 12345678;
    const Network net = {node("A", 5), radio, by_secondary};

    // Node 0 being modified keeps its own address; with one of its variables
    // selected a new node may not take it.
    EXPECT_FALSE(Check_Node_ID(5, 0, context(net, 0, -1)));
    // The second argument picks the address kind: 0 compares primary addresses, 1 secondary. With
    // a variable of node 0 selected, the page adds a new node and gets 241. Modifying node 2 at
    // address 5 meets node 0 and gets 242.
    EXPECT_EQ(Check_Node_ID(5, 0, context(net, 0, 0))->text(), 241);
    EXPECT_EQ(Check_Node_ID(5, 0, context(net, 2, -1))->text(), 242);
    EXPECT_EQ(Check_Node_ID(12345678, 1, context(net))->text(), 242);
    // Only node 2 is identified by secondary, so 12345678 as a primary address is free.
    EXPECT_FALSE(Check_Node_ID(12345678, 0, context(net)));
    // Wireless nodes hold no wired address in the wireless profiles only.
    EXPECT_FALSE(Check_Node_ID(8, 0, context(net, -1, -1, 6)));
    EXPECT_EQ(Check_Node_ID(8, 0, context(net, -1, -1, 1))->text(), 242);
    // The paste dialog's search skips nothing.
    EXPECT_EQ(Check_Node_ID2(5, 0, context(net, 0, -1))->text(), 240);
    EXPECT_EQ(Check_Node_ID2(8, 0, context(net, -1, -1, 6))->text(), 240);
}

TEST(PasteDialog, IdentifierAndRegisterBlocks) {
    // The copied node is still in the network: address 5, "Energy" at 10.
    const Network net = {node("Copied", 5, {var("Energy", 10), var("Flow", 102)}, 0, 0)};
    // The grid holds three cells per variable: register, scale, year. The first page field is 1
    // for the identifier checks, 2 to skip them as the variable rows do, and 3 for the wireless
    // address.
    struct Case {
        const char* name;
        PastePage page;
        std::vector<int> expected;
    } cases[] = {
        {"node unchanged", {1, false, "5", "1", "", {"10", "0", "0"}}, {240, 189}},
        {"new address, old registers", {1, false, "6", "1", "", {"10", "0", "0"}}, {189}},
        {"new address and registers", {1, false, "6", "1", "", {"20", "0", "0", "21", "0", "0"}}, {}},
        {"every block is checked", {1, false, "6", "1", "", {"10", "0", "0", "102", "0", "0"}}, {189, 189}},
        {"range failure ends the checks", {1, false, "6", "1", "", {"0", "0", "0", "10", "0", "0"}}, {270}},
        {"scale range", {2, false, "", "", "", {"20", "60000", "0"}}, {271}},
        {"year 59995", {2, false, "", "", "", {"20", "0", "59995"}}, {}},
        {"year 59996", {2, false, "", "", "", {"20", "0", "59996"}}, {272}},
        {"year counts without time point", {2, false, "", "", "", {"20", "0", "100"}}, {207}},
        {"primary 256", {1, false, "256", "1", "", {"20", "0", "0"}}, {268}},
        {"secondary out of range", {1, true, "5", "100000000", "", {"20", "0", "0"}}, {269}},
        {"secondary 5 is free", {1, true, "x", "5", "", {"20", "0", "0"}}, {}},
        {"node without variables", {1, false, "6", "1", "", {""}}, {}},
        {"variable: no identifier check", {2, false, "x", "x", "", {"20", "0", "0"}}, {}},
        {"wireless address 4294967295", {3, false, "", "", "4294967295", {"20", "0", "0"}}, {}},
        {"wireless address 4294967296", {3, false, "", "", "4294967296", {"20", "0", "0"}}, {343}},
    };
    // An unchanged node gets 240 and then 189, so an identifier clash does not stop the block
    // checks. A range failure (270) stops all later blocks. Year 100 is checked without any time
    // point flag and reaches Flow at 102 (207). A single empty cell counts as no variables.
    for (const Case& c : cases) {
        EXPECT_EQ(texts_of(check_paste_dialog(c.page, context(net))), c.expected) << c.name;
    }
    // Once the original is deleted the unchanged copy is accepted.
    const Network empty;
    // With no nodes, neither the address nor the registers can clash.
    EXPECT_TRUE(check_paste_dialog({1, false, "5", "1", "", {"10", "0", "0"}}, context(empty)).accepted());
}

}  // namespace
}  // namespace gatecraft
