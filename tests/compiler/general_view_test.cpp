// ParGen.xml as the compiler reads it: which elements the file holds (an
// element left out is not one present with an empty text), and the reading of
// the file's bytes in memory matching the reading of the file.
#include <gtest/gtest.h>

#include "common/atomic_file.h"
#include "common/error.h"
#include "compiler_fixture.h"
#include "parameters/pargen.h"

namespace gatecraft::compiler::test {
namespace {

TEST(GeneralParametersPresence, HasTellsWhatTheFileHeld) {
    struct Case {
        int profile;
        std::string body;  // inside <GeneralParameter>
        std::string element;
        bool has;
        std::string value;
    };
    const Case cases[] = {
        {1, "<IP_1>10</IP_1>", "IP_1", true, "10"},
        {1, "<IP_1>10</IP_1>", "IP_2", false, "168"},                // the default text
        {1, "<IP_1/>", "IP_1", true, ""},                            // present, empty
        {1, "<IP_1>7</IP_1><IP_1>8</IP_1>", "IP_1", true, "7"},      // the first one counts
        {1, "<Mod_Id>9</Mod_Id>", "Mod_Id", false, "1"},             // not an element of profile 1
        {4, "<Mod_Id>9</Mod_Id>", "Mod_Id", true, "9"},
        {1, "<Group><IP_1>5</IP_1></Group>", "IP_1", false, "192"},  // only the root's own elements
    };
    for (const auto& c : cases) {
        Project p;
        const std::string xml = "<GeneralParameter>" + c.body + "</GeneralParameter><!--SW_VERSION = 2.407-->";
        p.write("ParGen.xml", xml);
        const GeneralParameters loaded = load_general_parameters(p.dir / "ParGen.xml", c.profile);
        EXPECT_EQ(loaded.has(c.element), c.has) << c.body << " " << c.element;
        EXPECT_EQ(loaded.value(c.element), c.value) << c.body << " " << c.element;

        const GeneralParameters parsed = parse_general_parameters(xml, p.dir / "ParGen.xml", c.profile);
        EXPECT_EQ(parsed, loaded) << c.body;
        for (const ParamDef& d : general_parameter_defs()) {
            EXPECT_EQ(parsed.has(d.element), loaded.has(d.element)) << c.body << " " << d.element;
        }
    }
    // Parameters not read from a file hold nothing; presence is not part of the values.
    EXPECT_FALSE(default_general_parameters(1).has("IP_1"));
    EXPECT_EQ(load_general_parameters(Project().dir / "none.xml", 1), default_general_parameters(1));
    EXPECT_THROW(default_general_parameters(1).has("IP_5"), Error);
    EXPECT_THROW(parse_general_parameters("<GeneralParameter>", "ParGen.xml", 1), Error);
}

TEST(GeneralParametersPresence, AnEmptyRequiredElementIsNotANumberRatherThanMissing) {
    Project p;
    p.mbus(node({}, var()));
    p.write("ParGen.xml", "<GeneralParameter><Sel_Dev>0</Sel_Dev><IP_1/></GeneralParameter>");
    const std::string m = testing::error_message([&] { p.compile(1); });
    EXPECT_NE(m.find("\"IP_1\" holds \"\", which is not a number"), std::string::npos) << m;
}

}  // namespace
}  // namespace gatecraft::compiler::test
