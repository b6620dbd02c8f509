// The register map: ranges from the compiled records, in register order,
// overlaps flagged; and the command line end to end.
#include <gtest/gtest.h>


#include "../support/program_run.h"
#include "compiler/register_map.h"
#include "compiler_fixture.h"

namespace gatecraft::compiler::test {
namespace {

// One node with all of its meter registers set and three variables declared out of register order,
// to show the map sorts by register and not by declaration.
TEST(RegisterMap, RangesOfValuesAndMeterRegistersInRegisterOrder) {
    Project p;
    p.pargen({{"Sel_Dev", "1"}});
    p.mbus(node({{"Node_State", "50"}, {"Ident_Num", "51"}, {"Access_Number", "53"},
                 {"Manufacturer_Specific_Data", "60"}, {"MSD_Length", "5"}},
                var({{"Desc", "Energy"}, {"ModReg", "10"}, {"Dim", "3"}, {"ModScale", "40"}}) +
                    var({{"Desc", "Time"}, {"Type", "20"}, {"TP_Mod_Regs", "1"}, {"TP_Mod_Year", "20"}}) +
                    var({{"Desc", "Flow"}, {"ModReg", "1"}, {"Conv_Float", "1"}, {"ModScale", "41"}})));
    const auto map = build_register_map(p.compile(1));
    struct Expected {
        uint32_t first, last;
        RegisterKind kind;
        const char* variable;
    };
    // Flow is declared last but comes first because it starts at register 1; its ModScale 41
    // appears nowhere, while Energy's scale 40 is a range of its own; 5 bytes of manufacturer data
    // need 3 two-byte registers, 60 to 62.
    const Expected expected[] = {
        {1, 2, RegisterKind::Value, "Flow"},      // float: 2 registers, scale not published
        {10, 13, RegisterKind::Value, "Energy"},  // 64 bit
        {20, 25, RegisterKind::Value, "Time"},    // split time point, extended: 6 registers
        {40, 40, RegisterKind::Scale, "Energy"},
        {50, 50, RegisterKind::NodeState, ""},
        {51, 52, RegisterKind::IdentificationNumber, ""},
        {53, 53, RegisterKind::AccessNumber, ""},
        {60, 62, RegisterKind::ManufacturerData, ""},  // 5 bytes in 3 registers
    };
    // Asserting the size first keeps the indexed loop from reading past either array.
    ASSERT_EQ(map.size(), std::size(expected));
    for (size_t i = 0; i < map.size(); ++i) {
        EXPECT_EQ(map[i].first, expected[i].first) << i;
        EXPECT_EQ(map[i].last, expected[i].last) << i;
        EXPECT_EQ(map[i].kind, expected[i].kind) << i;
        EXPECT_EQ(map[i].variable_description, expected[i].variable) << i;
        EXPECT_TRUE(map[i].overlaps.empty()) << i;
        // A node given no ID_Primary is identified as primary 5, so every range carries that
        // identifier.
        EXPECT_EQ(map[i].identifier, "primary 5");
    }
    EXPECT_EQ(map[0].options, "float");
    EXPECT_EQ(map[2].options, "time point");
    // Where the PLC finds each value's decimal exponent.
    EXPECT_EQ(map[0].exponent, ExponentPublication::Applied);
    EXPECT_EQ(map[1].exponent, ExponentPublication::ScaleRegister);
    EXPECT_EQ(map[2].exponent, ExponentPublication::NotNeeded);
    EXPECT_EQ(map[3].exponent, ExponentPublication::NotNeeded);  // the scale register itself
}

TEST(RegisterMap, OverlappingRangesAreFlaggedOnBothSides) {
    Project p;
    // The first node's A spans 10-11 and its node state sits at 11; the second node's C at 10
    // collides with A across nodes.
    p.mbus(node({{"Node_State", "11"}}, var({{"Desc", "A"}, {"ModReg", "10"}, {"Dim", "2"}}) +
                                            var({{"Desc", "B"}, {"ModReg", "12"}})) +
           node({{"ID_Primary", "6"}, {"Node_ID_Type", "1"}, {"ID_Secondary", "1234"}},
                var({{"Desc", "C"}, {"ModReg", "10"}})));
    const auto map = build_register_map(p.compile(1));
    ASSERT_EQ(map.size(), 4u);
    // 10-11 A, 10-10 C, 11 node state, 12 B
    EXPECT_EQ(map[0].variable_description, "C");
    // The secondary address is written as eight digits with leading zeros: 1234 becomes 00001234.
    EXPECT_EQ(map[0].identifier, "secondary 00001234");
    EXPECT_EQ(map[0].overlaps, (std::vector<std::string>{"10-11"}));
    EXPECT_EQ(map[1].variable_description, "A");
    // A lists every range it collides with, C's 10-10 and the node state's 11-11, and each of them
    // lists A back.
    EXPECT_EQ(map[1].overlaps, (std::vector<std::string>{"10-10", "11-11"}));
    EXPECT_EQ(map[2].kind, RegisterKind::NodeState);
    EXPECT_EQ(map[2].overlaps, (std::vector<std::string>{"10-11"}));
    EXPECT_TRUE(map[3].overlaps.empty());
}

TEST(RegisterMap, CsvQuotesFieldsAndMarkdownEscapesBars) {
    Project p;
    // The description holds a comma, double quotes and a bar, one of each character that CSV or
    // Markdown must treat specially.
    p.mbus(node({{"Descrizione", "Meter, \"north\" | A"}}, var()));
    const auto map = build_register_map(p.compile(1));
    const std::string csv = register_map_csv(map);
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "first,last,kind,node,node description,identifier,variable,data type,unit,function,storage,tariff,"
              "size,registers,scale register,options,overlap,exponent");
    // The comma forces quoting and the inner quotes are doubled, while the bar passes through
    // unchanged; the node column shows position 1, not address 5, and the empty fields are scale
    // register, options and overlap.
    EXPECT_NE(csv.find("\r\n100,100,value,1,\"Meter, \"\"north\"\" | A\",primary 5,Energy,Energy (Wh),0,"
                       "Instantaneous,0,0,16,1,,,,NOT PUBLISHED\r\n"),
              std::string::npos)
        << csv;
    const std::string md = register_map_markdown(map);
    // Markdown escapes only the bar, which would otherwise split the table cell; the quotes and
    // the comma stay as they are.
    EXPECT_NE(md.find("| 100 | 100 | value | 1 | Meter, \"north\" \\| A | primary 5 |"), std::string::npos) << md;
}

// Hands back the output and reports the exit code through `status`, so each step can check both.
std::string run(const std::string& command, int& status) {
    const auto run = gatecraft::testing::run_program(command);
    status = run.exit_code;
    return run.output;
}

TEST(CommandLine, CompileWritesTheImagesAndRegmapPrintsTheMap) {
    const std::string cli = gatecraft::testing::cli_program().string();
    // Skips instead of failing when only the library tests were built.
    if (!fs::exists(cli)) GTEST_SKIP() << "gatecraft-cli not built at " << cli;
    Project p;
    p.pargen();
    // The first node takes the default variable and the second is set to register 100, so both
    // nodes publish the same register.
    p.mbus(node({}, var()) + node({{"ID_Primary", "6"}}, var({{"ModReg", "100"}})));
    int status = -1;
    std::string out = run(cli + " compile " + p.dir.string() + " --profile 1", status);
    EXPECT_EQ(status, 0) << out;
    // bank.bin: 12 + 2 nodes * 20 + 2 variables * 31 + 2 entries * 13 + 24
    for (const char* line : {"bank1.bin  3072 bytes", "bank.bin  164 bytes", "bank1_ESP32.bin  2048 bytes"}) {
        EXPECT_NE(out.find(line), std::string::npos) << out;
    }
    EXPECT_TRUE(fs::exists(p.dir / "bin" / "bank2_ESP32.bin"));

    // With --out, profile 6 writes into the folder given and produces bank2.bin but no bank.bin.
    out = run(cli + " compile " + p.dir.string() + " --profile 6 --out " + (p.dir / "out6").string(), status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(fs::exists(p.dir / "out6" / "bank2.bin"));
    EXPECT_FALSE(fs::exists(p.dir / "out6" / "bank.bin"));

    out = run(cli + " regmap " + p.dir.string(), status);
    EXPECT_EQ(status, 1) << out;  // both meters publish register 100
    EXPECT_NE(out.find("OVERLAPS 100-100"), std::string::npos) << out;

    // A register that is not a number stops the compile with 2, and the message quotes both the
    // attribute and the value.
    p.mbus(node({}, var({{"ModReg", "one"}})));
    out = run(cli + " compile " + p.dir.string(), status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("\"ModReg\" holds \"one\""), std::string::npos) << out;
}

// The CSV is "\r\n"-terminated by design; sent to standard output it keeps
// exactly those bytes on every system (no text-mode "\r\r\n" on Windows).
TEST(CommandLine, RegmapCsvKeepsItsBytesOnStandardOutput) {
    if (!fs::exists(gatecraft::testing::cli_program())) GTEST_SKIP() << "gatecraft-cli not built";
    Project p;
    p.pargen();
    p.mbus(node({}, var()));
    const auto run = gatecraft::testing::run_cli(
        std::vector<std::string>{"regmap", p.dir.string(), "--profile", "1", "--format", "csv"}, false);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("\r\n"), std::string::npos) << run.output;
    // A text-mode stream would turn each "\r\n" into "\r\r\n", which shows up as "\r\r".
    EXPECT_EQ(run.output.find("\r\r"), std::string::npos) << run.output;
    size_t lines = 0, crlf = 0;
    // Counts every line feed and how many follow a carriage return; the earlier check that "\r\n"
    // is present keeps an empty output from passing with both counts at zero.
    for (size_t i = 0; i < run.output.size(); ++i) {
        if (run.output[i] != '\n') continue;
        ++lines;
        if (i > 0 && run.output[i - 1] == '\r') ++crlf;
    }
    EXPECT_EQ(crlf, lines);
}

}  // namespace
}  // namespace gatecraft::compiler::test
