// The gateway against the project: a compiled project changed in known places
// is compared with the images compiled before the changes, and the comparison
// names exactly those changes, worded as the user reads them.
#include "compiler/project_diff.h"

#include <gtest/gtest.h>

#include "compiler_fixture.h"

namespace gatecraft::compiler::test {
namespace {

// Pairs each requested name with the bytes that `image` returns for it from the compiled set,
// keeping the order of `names`, so a test can hand the comparison only some of the files a compile
// wrote.
std::vector<ImageFile> files_of(const CompiledImages& c, std::initializer_list<std::string_view> names) {
    std::vector<ImageFile> files;
    for (std::string_view name : names) files.push_back({std::string(name), image(c, name)});
    return files;
}

// Keeps the differences in the order the comparison returned them, so the EXPECT_EQ on the result
// checks both the wording and the order.
std::vector<std::string> texts(const std::vector<Difference>& differences) {
    std::vector<std::string> out;
    for (const Difference& d : differences) out.push_back(d.text());
    return out;
}

// `more` is applied after the two defaults, so an entry there named ID_Primary or Descrizione
// replaces the address or description given in the arguments.
std::string meter(int address, const char* description, const std::string& vars, const Attrs& more = {}) {
    Attrs a{{"ID_Primary", std::to_string(address)}, {"Descrizione", description}};
    for (const auto& [k, v] : more) a[k] = v;
    return node(a, vars);
}

// Every volume variable differs only by the register given; Desc is what the expected texts quote
// as "Volume".
std::string volume(const char* modreg) { return var({{"Desc", "Volume"}, {"ModReg", modreg}, {"Type", "1"}}); }

TEST(ProjectDiff, NamesExactlyTheChangesMadeToTheCompiledProject) {
    // What the gateway holds: compiled before the changes.
    Project gateway;
    // Baud code 5 here and 3 in the project; the expected text shows them as 9600 and 2400, so the
    // comparison words general parameters as the user reads them, not as stored codes.
    gateway.pargen({{"Meter_Baud", "5"}});
    // Meter 5 exists only on this side, and meter 4 has a second variable that the project drops.
    gateway.mbus(meter(1, "Heat meter - flat 1", var({{"ModReg", "100"}})) +
                 meter(2, "Spare", var({{"ModReg", "105"}}), {{"Node_Enable", "0"}}) +
                 meter(3, "Water meter - flat 3", var({{"ModReg", "110"}}) + volume("121"), {{"Node_State", "900"}}) +
                 meter(4, "Gas meter", var({{"ModReg", "130"}}) + volume("140")) +
                 meter(5, "Heat meter - flat 5", var({{"ModReg", "150"}})));
    // Compiled with profile 1, the same profile passed to the comparison below.
    const CompiledImages held = gateway.compile(1, 0);

    // The project on the laptop: the same with five changes.
    Project project;
    project.pargen({{"Meter_Baud", "3"}});
    // The renamed description of meter 1 has no line in the expected list; the changes that are
    // expected are Node_State 900→901, volume register 121→101, meter 4's volume removed and meter
    // 5 removed, plus the baud code.
    project.mbus(meter(1, "Heat meter - flat 1 (renamed)", var({{"ModReg", "100"}})) +
                 meter(2, "Spare", var({{"ModReg", "105"}}), {{"Node_Enable", "0"}}) +
                 meter(3, "Water meter - flat 3", var({{"ModReg", "110"}}) + volume("101"), {{"Node_State", "901"}}) +
                 meter(4, "Gas meter", var({{"ModReg", "130"}})));

    // Only bank1.bin and bank2.bin of the held compile are passed; the expected order is general
    // parameters first, then nodes by position, with a node's own fields before its variables and
    // removed items after changed ones.
    const auto differences = compare_project_with_images(project.dir, files_of(held, {"bank1.bin", "bank2.bin"}), 1);
    EXPECT_EQ(texts(differences), (std::vector<std::string>{
                                      "general parameter Meter_Baud: 2400 in the project, 9600 in the gateway",
                                      "node 3 \"Water meter - flat 3\": Node_State 901 in the project, 900 in the gateway",
                                      "node 3 \"Water meter - flat 3\": variable 2 \"Volume\": ModReg 101 in the "
                                      "project, 121 in the gateway",
                                      "node 4 \"Gas meter\": variable 2 only in the gateway",
                                      "node 5 only in the gateway",
                                  }));
    // Asserting the count first keeps the indexed checks below from reading past the end when the
    // list is shorter.
    ASSERT_EQ(differences.size(), 5u);
    // Besides its text, a difference carries its kind, the element name and both sides' values as
    // strings, here for the third expected line.
    EXPECT_EQ(differences[2].kind, DifferenceKind::VariableField);
    EXPECT_EQ(differences[2].element, "ModReg");
    EXPECT_EQ(differences[2].project, "101");
    EXPECT_EQ(differences[2].gateway, "121");

    // bank.bin alone carries no general parameters the project's bank.bin does not.
    EXPECT_EQ(texts(compare_project_with_images(gateway.dir, files_of(held, {"bank.bin"}), 1)),
              std::vector<std::string>{});
}

// A project compared with its own images has no difference, in every profile;
// a meter in the middle removed is one difference, not a shift of all after it.
TEST(ProjectDiff, TheProjectsOwnImagesAreEqualAndAMissingMeterIsOneDifference) {
    // Each profile compiles and compares with the same profile number, so every family's image
    // layout is read back at least once.
    for (int profile : {1, 2, 3, 4, 5, 6, 7, 1001, 1007}) {
        SCOPED_TRACE("profile " + std::to_string(profile));
        Project p;
        p.pargen();
        // The three node strings are kept so that later `mbus` calls rewrite M_Bus.xml with
        // byte-identical nodes, leaving removal or addition as the only change.
        const std::string a = meter(1, "A", var({{"ModReg", "100"}})), b = meter(2, "B", var({{"ModReg", "110"}})),
                          c = meter(3, "C", var({{"ModReg", "120"}}));
        p.mbus(a + b + c);
        const CompiledImages all = p.compile(profile, 0);
        std::vector<ImageFile> files;
        // All images the profile wrote are passed, whatever their names, so the loop need not know
        // which files each profile produces.
        for (const Image& i : all.images) files.push_back({i.name, i.bytes});
        EXPECT_EQ(texts(compare_project_with_images(p.dir, files, profile)), std::vector<std::string>{});
        // With B removed, C becomes the project's second node yet is paired with the gateway's
        // third, so only B is reported rather than B and C both changed.
        p.mbus(a + c);
        EXPECT_EQ(texts(compare_project_with_images(p.dir, files, profile)),
                  std::vector<std::string>{"node 2 only in the gateway"});
        // The added meter has address 9 but is named "node 4", its position, followed by its
        // description.
        p.mbus(a + b + c + meter(9, "D", var({{"ModReg", "130"}})));
        EXPECT_EQ(texts(compare_project_with_images(p.dir, files, profile)),
                  std::vector<std::string>{"node 4 \"D\" only in the project"});
    }
}

// A wireless meter's key that differs is named, never shown.
TEST(ProjectDiff, AKeyThatDiffersIsNamedButNotShown) {
    // All sixteen key bytes are 17 except byte 7, which is the only thing that differs between two
    // calls.
    auto wireless = [](const char* key_byte) {
        Attrs a{{"MBus_Type", "0"}, {"wMBus_ManID", "11640"}, {"wMBus_Add", "12345678"}, {"wMBus_En_Key", "1"}};
        for (int k = 1; k <= 16; ++k) a["wMBus_Key_" + std::to_string(k)] = "17";
        a["wMBus_Key_7"] = key_byte;
        return meter(1, "Radio meter", var({{"ModReg", "100"}}), a);
    };
    Project p;
    p.pargen();
    p.mbus(wireless("201"));
    const CompiledImages held = p.compile(7, 0);
    // The project is rewritten after compiling, so the held images carry byte 201 and the project
    // carries 202.
    p.mbus(wireless("202"));
    std::vector<ImageFile> files;
    for (const Image& i : held.images) files.push_back({i.name, i.bytes});
    const auto differences = compare_project_with_images(p.dir, files, 7);
    // The difference names the key as one element, wMBus_Key, not the single byte wMBus_Key_7 that
    // changed.
    EXPECT_EQ(texts(differences), std::vector<std::string>{"node 1 \"Radio meter\": wMBus_Key differs (not shown)"});
    ASSERT_EQ(differences.size(), 1u);
    // Neither side's value is carried, so no key byte reaches the text or the structured fields.
    EXPECT_FALSE(differences[0].project || differences[0].gateway);
}

}  // namespace
}  // namespace gatecraft::compiler::test
