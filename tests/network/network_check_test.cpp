// The whole-network check: register widths as the device serves them, rule
// findings of stored values, overlaps and ranges beyond the last register, and
// gatecraft-cli check end to end on two small projects.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "../support/program_run.h"
#include "../support/temp_folder.h"

#include "localisation/text_table.h"
#include "network/network_check.h"

namespace gatecraft {
namespace {

namespace fs = std::filesystem;

// Builds an enabled variable with only description, register and dimension chosen and Position 1;
// each test then overrides the fields it is about, so every other field keeps its default.
TVariabile value(std::string desc, int32_t reg, int32_t dim) {
    TVariabile v;
    v.Enable = true;
    v.Description = std::move(desc);
    v.Modbus_Register = reg;
    v.Dimension = dim;
    v.Position = 1;
    return v;
}

// Builds an enabled node whose primary address is pri; node Enable is an integer set to 1, unlike
// the variable's boolean flag.
TNodo meter(std::string desc, int32_t pri, std::vector<TVariabile> vars) {
    TNodo n;
    n.Enable = 1;
    n.Description = std::move(desc);
    n.Node_Pri = pri;
    n.Var_List = std::move(vars);
    return n;
}

// Keeps only the text of each finding, in the order check_network returned them, so a whole
// expected list, order included, can be compared with one EXPECT_EQ.
std::vector<std::string> lines(const std::vector<NetworkFinding>& findings) {
    std::vector<std::string> out;
    for (const auto& f : findings) out.push_back(f.line);
    return out;
}

// Each row sets one variable's dimension, length, flags and layout and gives the first register
// and register count expected back; the first register is the variable's own 100 except for time
// points.
TEST(NetworkCheck, RegistersServedPerVariable) {
    struct Case {
        const char* name;
        int32_t dim, length;
        bool conv_float, force_int32, time_point;
        bool extended;
        int64_t first, count;
    } cases[] = {
        {"8 bit", 0, 0, false, false, false, false, 100, 1},
        {"16 bit", 1, 0, false, false, false, false, 100, 1},
        {"32 bit", 2, 0, false, false, false, false, 100, 2},
        {"64 bit", 3, 0, false, false, false, false, 100, 4},
        {"24 bit", 4, 0, false, false, false, false, 100, 2},
        {"48 bit", 5, 0, false, false, false, false, 100, 3},
        {"32 Real", 6, 0, false, false, false, false, 100, 2},
        {"variable length 6", 7, 6, false, false, false, false, 100, 3},
        {"variable length 7", 7, 7, false, false, false, false, 100, 4},
        {"variable length 8", 7, 8, false, false, false, false, 100, 4},
        {"float of 64 bit", 3, 0, true, false, false, false, 100, 2},
        {"force int32, basic layout", 0, 0, false, true, false, false, 100, 1},
        {"force int32, extended layout", 0, 0, false, true, false, true, 100, 2},
        {"time point, basic layout", 2, 0, false, false, true, false, 200, 5},
        {"time point, extended layout", 2, 0, true, false, true, true, 200, 6},
    };
    // The same helper variable is reused with one field changed per row, so a row failing names
    // only that case through c.name.
    for (const Case& c : cases) {
        TVariabile v = value("v", 100, c.dim);
        v.Length = c.length;
        v.Conv_Float = c.conv_float;
        v.Force_Int32 = c.force_int32;
        // Type 20 with TP_Mod_Regs set makes the span start at TP_Mod_Year (200) rather than at
        // Modbus_Register (100), as the two time-point rows expect.
        if (c.time_point) {
            v.Type_Of_Data = 20;
            v.TP_Mod_Regs = true;
            v.TP_Mod_Year = 200;
        }
        // Worked numbers from the table: variable lengths 6, 7 and 8 give 3, 4 and 4 registers,
        // bytes rounded up to 16-bit registers; Conv_Float turns a 64-bit value's 4 registers into
        // 2, and Force_Int32 turns an 8-bit value's 1 register into 2 only in the extended layout.
        const RegisterSpan span = variable_register_span(v, c.extended);
        EXPECT_EQ(span.first, c.first) << c.name;
        EXPECT_EQ(span.count, c.count) << c.name;
    }
    // Only the pair (1, 0) gives the basic layout here; raising either argument, as (1, 1) or (7,
    // 0), switches to the extended one.
    EXPECT_FALSE(uses_extended_layout(1, 0));
    EXPECT_TRUE(uses_extended_layout(1, 1));
    EXPECT_TRUE(uses_extended_layout(7, 0));
}

// Node A packs every kind of finding: E spans 10-11 and F sits at 11, G at 59999 with two
// registers runs one past the end, and H at 70000 breaks the register rule; B shares A's primary
// address 1 and E's register 10.
TEST(NetworkCheck, FindingsOfAStoredNetwork) {
    TNodo a = meter("A", 1, {value("E", 10, 2), value("F", 11, 1), value("G", 59999, 2), value("H", 70000, 1)});
    a.Node_State = 20;
    a.Ident_Num = 19;  // 19-20: the node state lies inside it
    TNodo b = meter("B", 1, {value("E", 10, 1)});
    // The disabled node's 64-bit value at 10 would cover 10-13 and clash with both E variables;
    // the expected list shows that disabled nodes take no part in any check.
    TNodo off = meter("Off", 9, {value("X", 10, 3)});
    off.Enable = 0;
    const Network net = {a, b, off};
    // A default TextTable is enough; the rule messages in the expected lines each end with a
    // bracketed text number.
    const TextTable texts;
    const std::vector<std::string> expected = {
        // Rules: a modified "H" is refused, "A"'s address is taken by "B" and the other way round,
        // and each "E" finds the other.
        "Node 1 \"A\": Error!! ID Node is already used [text 242]",
        "Node 1 \"A\", variable 1 \"E\": Error!! ModBus Register already use in the Node \"B\", Variable \"E\" "
        "(Modbus Register) [text 189]",
        "Node 1 \"A\", variable 4 \"H\": Error!! ModBus Register must be between 1 and 59999 [text 219]",
        "Node 2 \"B\": Error!! ID Node is already used [text 242]",
        "Node 2 \"B\", variable 1 \"E\": Error!! ModBus Register already use in the Node \"A\", Variable \"E\" "
        "(Modbus Register) [text 189]",
        // Ranges beyond the last register.
        "Node 1 \"A\", variable 3 \"G\" registers 59999-60000 (value) ends above register 59999",
        "Node 1 \"A\", variable 4 \"H\" register 70000 (value) ends above register 59999",
        // Overlaps, by first register; the disabled node's 64-bit value at 10 is not served.
        "Node 1 \"A\", variable 1 \"E\" registers 10-11 (value) overlaps node 2 \"B\", variable 1 \"E\" register 10 (value)",
        "Node 1 \"A\", variable 1 \"E\" registers 10-11 (value) overlaps node 1 \"A\", variable 2 \"F\" register 11 (value)",
        "Node 1 \"A\" registers 19-20 (identification number) overlaps node 1 \"A\" register 20 (node state)",
    };
    // The expected order is rule findings node by node, then ranges past the end, then overlaps
    // sorted by first register; the arguments 1 and 0 are the same pair uses_extended_layout
    // reports as basic.
    EXPECT_EQ(lines(check_network(net, 1, 0, texts)), expected);
}

// Many copies of one meter: each range clashing with earlier ones is one line,
// and each kind of finding stops at the cap with a count of the rest.
TEST(NetworkCheck, ClashesAreGroupedAndCapped) {
    // Distinct addresses 1, 2 and 3 keep rule findings out, so filtering by kind leaves only the
    // overlaps of A's 10-11, B's 10-11 and C's 11.
    const Network three = {meter("A", 1, {value("E", 10, 2)}), meter("B", 2, {value("E", 10, 2)}),
                           meter("C", 3, {value("E", 11, 1)})};
    std::vector<std::string> overlaps;
    // Only Overlap findings are kept; the other kinds are ignored by this first check.
    for (const auto& f : check_network(three, 1, 0, TextTable())) {
        if (f.kind == FindingKind::Overlap) overlaps.push_back(f.line);
    }
    // "C" lies inside both "A" and "B": one line, against the range reaching furthest.
    EXPECT_EQ(overlaps, (std::vector<std::string>{
                            "Node 1 \"A\", variable 1 \"E\" registers 10-11 (value) overlaps node 2 \"B\", "
                            "variable 1 \"E\" registers 10-11 (value)",
                            "Node 1 \"A\", variable 1 \"E\" registers 10-11 (value) overlaps node 3 \"C\", "
                            "variable 1 \"E\" register 11 (value)",
                        }));

    // Worked numbers: every copy covers registers 10-11, so with a cap of 100 there are 151
    // copies, 150 ranges starting inside an earlier one, 100 lines shown and a summary counting
    // the remaining 50.
    const int copies = static_cast<int>(kFindingsShownPerKind) + 51;
    Network many;
    // Addresses cycle through 1 to 250, and every copy shares register 10, so each later copy
    // clashes with the first.
    for (int i = 0; i < copies; ++i) many.push_back(meter("M", 1 + i % 250, {value("E", 10, 2)}));
    const auto findings = check_network(many, 1, 0, TextTable());
    size_t overlap_lines = 0;
    // Summing the boolean counts Overlap findings alone, the cap's lines plus one summary line.
    for (const auto& f : findings) overlap_lines += f.kind == FindingKind::Overlap;
    EXPECT_EQ(overlap_lines, kFindingsShownPerKind + 1);
    // copies - 1 ranges start inside an earlier one; the cap shows 100 of them.
    EXPECT_EQ(findings.back().line, "\u2026 and 50 more overlapping ranges");
    // The summary line belongs to no node, so node is -1; it comes last because overlaps are the
    // last kind reported.
    EXPECT_EQ(findings.back().node, -1);
}

using gatecraft::testing::ProgramRun;

// Runs the command-line program with "check " in front of the given arguments; ProgramRun carries
// the exit code and the captured output.
ProgramRun run_check(const std::string& args) { return gatecraft::testing::run_cli("check " + args); }

// GATECRAFT_TEST_DATA comes from the build; the trailing slash lets a project folder name be
// appended directly.
const std::string kProjects = std::string(GATECRAFT_TEST_DATA) + "/network/";

// A project without findings must print nothing at all and exit with 0.
TEST(CheckCommand, CleanProjectIsSilent) {
    const ProgramRun r = run_check(kProjects + "check_clean");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output, "");
}

// A single overlap exits with 1 and prints exactly that one line, newline included, with nothing
// before or after it.
TEST(CheckCommand, ReportsTheOneOverlappingPair) {
    const ProgramRun r = run_check(kProjects + "check_overlap");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output,
              "Node 1 \"Heat meter\", variable 1 \"Energy\" registers 10-11 (value) overlaps node 1 \"Heat meter\", "
              "variable 2 \"Volume\" register 11 (value)\n");
}

// Networks the editor's rules accept but the compilation refuses: check says so.
std::string wireless_meters(int count) {
    // Each meter has MBus_Type 0 and wMBus_Add i+1, and one 32-bit value at register 1+2i, so the
    // values sit at 1-2, 3-4, and so on, never overlap, and the only thing compilation can refuse
    // is the number of meters.
    std::string xml = "<M-Bus_Network>";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i + 1);
        xml += "<Nodo Descrizione=\"W" + n + "\" MBus_Type=\"0\" wMBus_Add=\"" + n +
               "\"><Variabile Enable=\"1\" Desc=\"E\" Type=\"0\" Fun_Field=\"0\" Dim=\"2\" ModReg=\"" +
               std::to_string(1 + 2 * i) + "\" ModScale=\"0\"/></Nodo>";
    }
    return xml + "</M-Bus_Network>";
}

// Each row is a network that passes the editor's rules, with the profile to check it under and the
// refusal text expected after the file path.
TEST(CheckCommand, ReportsWhatCompileWouldRefuse) {
    const struct {
        const char* what;
        std::string mbus;
        const char* profile;
        const char* refusal;
    } rows[] = {
        {"no scale register",
         "<M-Bus_Network><Nodo Descrizione=\"A\" ID_Primary=\"1\"><Variabile Enable=\"1\" Desc=\"E\" "
         "Type=\"0\" Fun_Field=\"0\" Dim=\"2\" ModReg=\"1\"/></Nodo></M-Bus_Network>",
         "1", "node 1 \"A\", variable 1 \"E\": attribute \"ModScale\" is missing"},
        {"33rd wireless meter", wireless_meters(33), "6",
         "node 33 \"W33\": the gateway holds at most 32 wireless meters; this is wireless meter 33"},
    };
    // A fresh temporary folder per row keeps one row's M_Bus.xml from being read in the next.
    for (const auto& row : rows) {
        const testing::TempFolder dir("gc_network_check_compile");
        dir.write("M_Bus.xml", row.mbus);
        // The profile is passed on the command line; the 33-meter row needs profile 6 to be read
        // as wireless.
        const ProgramRun r = run_check(dir.path().string() + " --profile " + row.profile);
        EXPECT_EQ(r.exit_code, 1) << row.what << "\n" << r.output;
        // The message must contain the full path of the refused file followed by the refusal, so
        // the path check also fixes where the file was read from.
        EXPECT_NE(r.output.find(std::string("Compilation refused: ") + (dir.path() / "M_Bus.xml").string() + ": " +
                                row.refusal),
                  std::string::npos)
            << row.what << "\n" << r.output;
    }
    // 32 wireless meters fit.
    const testing::TempFolder dir("gc_network_check_compile");
    // The boundary case: 32 meters give no refusal; only the output is checked here, not the exit
    // code.
    dir.write("M_Bus.xml", wireless_meters(32));
    const ProgramRun r = run_check(dir.path().string() + " --profile 6");
    EXPECT_EQ(r.output.find("Compilation refused"), std::string::npos) << r.output;
}

// Truncated XML and a path that does not exist both exit with 2, which tells unreadable input
// apart from findings, which exit with 1.
TEST(CheckCommand, UnreadableFilesExitWithTwo) {
    const testing::TempFolder dir("gc_network_check_bad");
    dir.write("M_Bus.xml", "<M-Bus_Network><Nodo Descrizione=\"A\">");
    ProgramRun r = run_check(dir.path().string());
    EXPECT_EQ(r.exit_code, 2);
    // The failure message must name the file it could not read.
    EXPECT_NE(r.output.find("M_Bus.xml"), std::string::npos) << r.output;
    r = run_check((dir / "missing").string());
    EXPECT_EQ(r.exit_code, 2);
}

// A quantity with a unit published as a bare integer: one warning per node
// naming those variables; a float, a scale register, a count without a unit,
// a disabled variable or node are no concern. Warnings leave the exit code.
TEST(CheckCommand, WarnsOncePerNodeAboutValuesWithoutTheirExponent) {
    // Only the first two variables should be reported: a quantity with a unit, no scale register
    // and no float conversion; the others each have one of the exemptions named above.
    TVariabile temperature = value("Flow temperature", 10, 1);
    temperature.Type_Of_Data = 12;  // Flow Temperature (°C)
    TVariabile energy = value("Energy", 11, 2);  // Energy (Wh)
    TVariabile scaled = value("Volume", 13, 2);
    scaled.Type_Of_Data = 2;
    scaled.Modbus_Scale = 15;
    TVariabile as_float = value("Power", 16, 2);
    as_float.Type_Of_Data = 6;
    as_float.Conv_Float = true;
    TVariabile count = value("Fabrication", 18, 2);
    count.Type_Of_Data = 23;  // Fabrication No
    TVariabile off = energy;
    off.Enable = false;
    // The disabled node holds the same Energy variable that is reported for Heat, yet it yields no
    // warning.
    TNodo disabled = meter("Old", 7, {energy});
    disabled.Enable = 0;
    const Network net{meter("Heat", 5, {temperature, energy, scaled, as_float, count, off}),
                      meter("Water", 6, {scaled}), disabled};
    // One warning covers the whole Heat node; the Water node's scaled Volume adds none, and the
    // node number 1 is the node's place in the network, not its address 5.
    EXPECT_EQ(unscaled_value_warnings(net),
              (std::vector<std::string>{"Warning: node 1 \"Heat\": 2 variables publish the meter's integer without its "
                                        "decimal exponent: \"Flow temperature\" (\u00B0C), \"Energy\" (Wh); a scale "
                                        "register (ModScale) or float conversion in the network editor publishes it"}));

    const testing::TempFolder dir("gc_network_check_unscaled");
    // Read from a file, a ModScale of "0" counts as having no scale register, so the lone Type 12
    // variable is reported.
    dir.write("M_Bus.xml", "<M-Bus_Network><Nodo Descrizione=\"Heat\" ID_Primary=\"5\">"
                           "<Variabile Enable=\"1\" Desc=\"T\" Type=\"12\" Fun_Field=\"0\" Dim=\"1\" ModReg=\"10\" ModScale=\"0\"/>"
                           "</Nodo></M-Bus_Network>");
    // Warnings alone keep exit code 0 and use the singular wording for one variable.
    const ProgramRun r = run_check(dir.path().string());
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Warning: node 1 \"Heat\": 1 variable publishes"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace gatecraft
