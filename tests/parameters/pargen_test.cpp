// The general parameters file: what each profile writes, how each element is
// read back, and the settings window's data check.
#include "parameters/pargen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "common/atomic_file.h"
#include "common/error.h"
#include "../support/error_message.h"
#include "../support/temp_folder.h"

namespace gatecraft {
namespace {

namespace fs = std::filesystem;

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// Elements of the written document in order, as "name=value".
std::vector<std::string> written_elements(const std::string& xml) {
    // Collects one "name=value" string per child element of the root, taking each value as the raw
    // text between its tags.
    std::vector<std::string> out;
    const std::string open = "<GeneralParameter>";
    size_t pos = xml.find(open);
    // The root must open at offset 0. A declaration, comment or leading whitespace yields a single
    // failing element instead of a parse, which then fails the comparison.
    if (pos != 0) return {"document does not start with the root"};
    pos += open.size();
    // Walks sibling elements until the first "</", which is taken as the root's closing tag. Each
    // child is expected to hold only text.
    while (pos < xml.size() && xml.compare(pos, 2, "</") != 0) {
        const size_t name_end = xml.find('>', pos);
        const std::string name = xml.substr(pos + 1, name_end - pos - 1);
        // A name ending in '/' is a self-closing tag such as <TCP_Port/>. It is recorded as
        // "TCP_Port=", the same as an element with empty text.
        if (name.back() == '/') {  // empty element
            out.push_back(name.substr(0, name.size() - 1) + "=");
            pos = name_end + 1;
            continue;
        }
        // The value is the raw text up to the matching close tag, with no unescaping, so an
        // escaped character appears here as written in the file.
        const size_t close = xml.find("</" + name + ">", name_end);
        out.push_back(name + "=" + xml.substr(name_end + 1, close - name_end - 1));
        // Skips "</", the name and ">", which is name.size() + 3 characters; for "</IP_1>" that is
        // 4 + 3 = 7.
        pos = close + name.size() + 3;
    }
    return out;
}

// The in-memory document and the saved file are compared with the same example, so both paths must
// give identical bytes. The assertion stops the test if the example was not read.
TEST(ParGenWrite, ProfileOneDefaultsGiveTheExampleDocument) {
    const std::string expected = read_file(GATECRAFT_TEST_DATA "/parameters/profile1_defaults.xml");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(general_parameters_xml(default_general_parameters(1), 1), expected);

    TempFolder dir("gc_pargen");
    const fs::path file = dir / "ParGen.xml";
    save_general_parameters(default_general_parameters(1), file, 1);
    EXPECT_EQ(read_file(file), expected);
}

// Defaults of every profile: the elements in the written order, forced values
// included, and the version comment. Written out from the element tables by hand.
TEST(ParGenWrite, EachProfileWritesItsElementsInOrder) {
    // The address block shared by every profile that writes the address section, in the same
    // element order each time.
    const std::string addr =
        "IP_1=192 IP_2=168 IP_3=0 IP_4=10 SM_1=255 SM_2=255 SM_3=255 SM_4=0 GA_1=192 GA_2=168 GA_3=0 "
        "GA_4=1 Gat_Enable=0";
    const std::string p1 =
        "Sel_Dev=0 Eth_Conn_DHCP_Cable=0 " + addr +
        " TCP_Port=502 TCP_Conn_TimeOut=2 Reset_24H=0 Meter_Baud=3 Meter_Par=1 Meter_Req_Type=1 "
        "Meter_Req_Delay=100 Node_State=0xFF Enable_Use_Fix_C_Field=0 Use_Fix_C_Field_Value=0 "
        "Reply_Exception_Until_First_Read=0 MBus_Convert_Float_Option_Words_Order=0 "
        "Meter_Extention_TimeOut=0";
    // Profiles 2 and 3 share this head, where Sel_Dev_MBus_Present is written as 1 even in the
    // defaults.
    const std::string p23_head =
        "Sel_Dev=0 Sel_Dev_MBus_Present=1 Mod_Ser=1 Mod_Baud=7 Mod_Par=0 Mod_Id=1 Mod_StopBit=0 "
        "Mod_Protocol=0 Meter_Baud=3 Meter_Par=1 Meter_Req_Type=1 Meter_Req_Delay=100 Node_State=0xFF";
    // Profile 2 writes the fix C field, float word order and extension time-out elements before
    // the address block. Profile 3 goes straight to the address block.
    const std::string p2 = p23_head +
                           " Enable_Use_Fix_C_Field=0 Use_Fix_C_Field_Value=0 "
                           "MBus_Convert_Float_Option_Words_Order=0 Meter_Extention_TimeOut=0 " +
                           addr + " Reset_24H=0";
    const std::string p3 = p23_head + " " + addr + " Reset_24H=0";
    const std::string p5 =
        "Mod_Ser=1 Mod_Baud=7 Mod_Par=0 Mod_Id=1 Mod_StopBit=0 Mod_Protocol=0 Meter_Baud=3 "
        "Meter_Par=1 Meter_Req_Type=1 Meter_Req_Delay=100 Node_State=0xFF";
    // Profile 4 writes profile 5's elements plus MBUS_Ser at the end.
    const std::string p4 = p5 + " MBUS_Ser=1";
    const std::string p6 =
        "Sel_Dev_MBus_Present=0 Mod_Ser=1 Mod_Baud=7 Mod_Par=0 Mod_Id=1 Mod_StopBit=0 wMBus_Mode=0 "
        "wMBus_Radio_Channel=0 MBus_Convert_Float_Option_Words_Order=0 Meter_Extention_TimeOut=0 "
        "Meter_Baud=3 Meter_Par=1 Meter_Req_Type=0 Meter_Req_Delay=100 Node_State=0xFF " +
        addr + " Reset_24H=0";
    // Profiles 6 and 7 write Meter_Req_Type=0 by default, where profiles 1 to 5 write 1.
    const std::string p7 =
        "Sel_Dev_MBus_Present=0 " + addr +
        " TCP_Port=502 TCP_Conn_TimeOut=2 Reset_24H=0 wMBus_Mode=0 wMBus_Radio_Channel=0 "
        "MBus_Convert_Float_Option_Words_Order=0 Meter_Extention_TimeOut=0 Meter_Baud=3 Meter_Par=1 "
        "Meter_Req_Type=0 Meter_Req_Delay=100 Node_State=0xFF";

    // Profiles 1001 and 1007 must give exactly the elements and version comment of profiles 1 and
    // 7.
    const struct {
        int profile;
        std::string elements;
        std::string version;
    } cases[] = {
        {1, p1, "2.407"}, {1001, p1, "2.407"}, {2, p2, "3.215"}, {3, p3, "2.012"},  {4, p4, "3.000"},
        {5, p5, "3.000"}, {6, p6, "1.522"},    {7, p7, "1.522"}, {1007, p7, "1.522"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("profile " + std::to_string(c.profile));
        const std::string xml = general_parameters_xml(default_general_parameters(c.profile), c.profile);
        std::string joined;
        // The elements are joined with spaces so that one comparison shows the whole order when it
        // differs.
        for (const auto& e : written_elements(xml)) joined += (joined.empty() ? "" : " ") + e;
        EXPECT_EQ(joined, c.elements);
        // The root close must be followed at once by the version comment. No XML declaration and
        // no newline may appear anywhere in the document.
        EXPECT_TRUE(xml.ends_with("</GeneralParameter><!--SW_VERSION = " + c.version + "-->")) << xml;
        EXPECT_EQ(xml.find("<?xml"), std::string::npos);
        EXPECT_EQ(xml.find('\n'), std::string::npos);
    }
}

// Every element a profile writes is moved off its default, then saved and loaded again. Each
// element's encoded text must match, and writing the loaded object must reproduce the file's
// bytes.
TEST(ParGenWrite, RoundTripKeepsEveryValueOfEachProfile) {
    TempFolder dir("gc_pargen");
    for (int profile : {1, 2, 3, 4, 5, 6, 7, 1001, 1007}) {
        SCOPED_TRACE("profile " + std::to_string(profile));
        GeneralParameters p = default_general_parameters(profile);
        // A value off the default in every element the profile writes.
        for (std::string_view e : profile_elements(profile)) {
            const ParamDef* def = find_param_def(e);
            ASSERT_NE(def, nullptr) << e;
            switch (def->kind) {
                // A flag is inverted, so it differs from whatever the default was.
                case ParamKind::Flag: p.set_flag(e, !p.flag(e)); break;
                // Picking 0 when the index is 1 and 1 otherwise always differs from the current
                // index.
                case ParamKind::ListIndex: p.set_list_index(e, p.list_index(e) == 1 ? 0 : 1); break;
                // The number text gets a leading blank and the element's first letter, e.g. "
                // 0x1I" for IP_1. The round trip therefore requires number text to be kept
                // unparsed, blank included.
                case ParamKind::NumberText: p.set_value(e, " 0x1" + std::string(e.substr(0, 1))); break;
                // The request code is set through the typed setter, which takes a mode rather than
                // raw text.
                case ParamKind::RequestCode: p.set_meter_request(MeterRequest::Cyclic); break;
            }
        }
        // This must come after the loop, which would otherwise replace it. The quote, angle
        // brackets and ampersand survive only if the writer escapes them and the reader unescapes
        // them.
        p.set_value("Node_State", "a<b&c>\"");  // markup characters survive the file
        // One file per profile in a single folder, so no profile reads another's output.
        const fs::path file = dir / ("ParGen_" + std::to_string(profile) + ".xml");
        save_general_parameters(p, file, profile);
        const GeneralParameters back = load_general_parameters(file, profile);
        for (std::string_view e : profile_elements(profile)) {
            // Compares the encoded text of each element rather than typed getters, which covers
            // every element kind the same way.
            EXPECT_EQ(back.encoded(e), p.encoded(e)) << e;
        }
        // Writing what was read gives the same bytes.
        EXPECT_EQ(general_parameters_xml(back, profile), read_file(file));
    }
}

// The held value is what the object stores; the written value is what must appear in the document.
// Profile 4's Mod_Ser case shows that an element with no forced value is written as held.
TEST(ParGenWrite, ForcedValuesOverrideTheHeldOnes) {
    const struct {
        int profile;
        std::string element;
        std::string held;
        std::string written;
    } cases[] = {
        {2, "Sel_Dev_MBus_Present", "0", "1"},
        {3, "Sel_Dev_MBus_Present", "0", "1"},
        {5, "Mod_Ser", "0", "1"},
        {6, "Meter_Req_Type", "1", "0"},
        {7, "Meter_Req_Type", "1", "0"},
        {1007, "Meter_Req_Type", "1", "0"},
        {4, "Mod_Ser", "0", "0"},  // not forced elsewhere
    };
    for (const auto& c : cases) {
        GeneralParameters p(c.profile);
        p.set_value(c.element, c.held);
        const auto written = written_elements(general_parameters_xml(p, c.profile));
        // Searching the whole element list keeps the check independent of where the element sits
        // in the order.
        EXPECT_NE(std::find(written.begin(), written.end(), c.element + "=" + c.written), written.end())
            << "profile " << c.profile << " " << c.element;
    }
}

// The old file is longer than the new document. Any leftover tail of 'x' characters would make the
// read bytes differ from the example.
TEST(ParGenWrite, ReplacesTheOldFile) {
    TempFolder dir("gc_pargen");
    const fs::path file = dir / "ParGen.xml";
    write_file(file, std::string(5000, 'x'));
    save_general_parameters(default_general_parameters(1), file, 1);
    EXPECT_EQ(read_file(file), read_file(GATECRAFT_TEST_DATA "/parameters/profile1_defaults.xml"));
}

// A missing file is not an error: loading gives an object equal to the profile's defaults.
TEST(ParGenRead, MissingFileGivesDefaults) {
    TempFolder dir("gc_pargen");
    EXPECT_EQ(load_general_parameters(dir / "none.xml", 1), default_general_parameters(1));
}

// The mismatched close tag makes the document malformed. The message thrown by the load must name
// the file.
TEST(ParGenRead, MalformedFileNamesTheFile) {
    TempFolder dir("gc_pargen");
    const fs::path file = dir / "Broken.xml";
    write_file(file, "<GeneralParameter><IP_1>1</IP_2>");
    const std::string m = testing::error_message([&] { load_general_parameters(file, 1); });
    EXPECT_NE(m.find("Broken.xml"), std::string::npos) << m;
}

// Each element is read on its own: an odd or missing value affects only that element. A
// declaration, a comment and any element order are all accepted.
TEST(ParGenRead, EachElementOnItsOwn) {
    TempFolder dir("gc_pargen");
    const fs::path file = dir / "ParGen.xml";
    // Declared, reordered, comment before the root, odd values.
    write_file(file,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- written elsewhere -->"
               "<GeneralParameter><Node_State>ff</Node_State><Gat_Enable>true</Gat_Enable>"
               "<Reset_24H>1</Reset_24H><Eth_Conn_DHCP_Cable>01</Eth_Conn_DHCP_Cable>"
               "<Meter_Baud>9</Meter_Baud><Meter_Par>x</Meter_Par><Use_Fix_C_Field_Value>$1</Use_Fix_C_Field_Value>"
               "<IP_1> 10</IP_1><TCP_Port></TCP_Port></GeneralParameter>");
    const GeneralParameters p = load_general_parameters(file, 1);
    EXPECT_EQ(p.value("Node_State"), "ff");     // number text unchanged
    // number() gives nothing for "ff" but 255 for the default "0xFF" and 10 for " 10". Hexadecimal
    // therefore needs the 0x prefix, while a leading blank is accepted.
    EXPECT_EQ(p.number("Node_State"), std::nullopt);
    EXPECT_EQ(p.number("IP_1"), 10);
    EXPECT_EQ(default_general_parameters(1).number("Node_State"), 255);  // "0xFF"
    EXPECT_EQ(p.value("IP_1"), " 10");
    EXPECT_EQ(p.value("TCP_Port"), "");         // present but empty: kept empty
    EXPECT_EQ(p.value("IP_2"), "168");          // missing: default
    EXPECT_FALSE(p.flag("Gat_Enable"));         // only "1" is set
    // "01" is not exactly "1", so the flag reads as clear.
    EXPECT_FALSE(p.flag("Eth_Conn_DHCP_Cable"));
    EXPECT_TRUE(p.flag("Reset_24H"));
    EXPECT_EQ(p.list_index("Meter_Baud"), 9);   // beyond the list: not corrected
    EXPECT_EQ(p.list_index("Meter_Par"), 1);    // not a number: default
    EXPECT_EQ(p.list_index("Use_Fix_C_Field_Value"), 1);  // integer text, "$" hexadecimal
    // Sel_Dev is absent from the file, so it keeps its default index.
    EXPECT_EQ(p.list_index("Sel_Dev"), 0);
}

// A file saved under profile 1 is loaded as profile 7. Shared elements keep the file's values, and
// elements only profile 7 writes take their defaults. The variant and the meter request follow
// profile 7's rules, whatever the file holds.
TEST(ParGenRead, ProfileOneFileUnderProfileSeven) {
    TempFolder dir("gc_pargen");
    const fs::path file = dir / "ParGen.xml";
    GeneralParameters p1(1);
    p1.set_list_index("Sel_Dev", 1);
    p1.set_value("IP_4", "77");
    p1.set_value("TCP_Port", "503");
    p1.set_value("Meter_Req_Delay", "5");
    // On request is written by profile 1, but under profile 7 it must still read back as cyclic.
    p1.set_meter_request(MeterRequest::OnRequest);
    save_general_parameters(p1, file, 1);

    const GeneralParameters p7 = load_general_parameters(file, 7);
    EXPECT_EQ(p7.value("IP_4"), "77");
    EXPECT_EQ(p7.value("TCP_Port"), "503");
    EXPECT_EQ(p7.value("Meter_Req_Delay"), "5");
    EXPECT_EQ(p7.list_index("Sel_Dev_MBus_Present"), 0);  // not in the file
    EXPECT_EQ(p7.list_index("wMBus_Radio_Channel"), 0);
    EXPECT_EQ(p7.device_variant(), 0);                     // no variant on this model
    EXPECT_EQ(p7.meter_request(), MeterRequest::Cyclic);   // always cyclic here
}

// The same code maps differently by profile. Profile 1 gives Cyclic for anything but "1",
// including "2" and non-numbers. Profile 3 gives Passive even for "7" and the empty text. Profile
// 4 reads "2" as Cyclic. Profiles 6 and 1007 give Cyclic for "1".
TEST(ParGenRead, MeterRequestCodeByProfile) {
    const struct {
        int profile;
        std::string code;
        MeterRequest expected;
    } cases[] = {
        {1, "1", MeterRequest::OnRequest}, {1, "0", MeterRequest::Cyclic},
        {1, "2", MeterRequest::Cyclic},    {1, "x", MeterRequest::Cyclic},
        {2, "0", MeterRequest::Cyclic},    {2, "2", MeterRequest::Passive},
        {3, "1", MeterRequest::OnRequest}, {3, "7", MeterRequest::Passive},
        {3, "", MeterRequest::Passive},    {4, "2", MeterRequest::Cyclic},
        {6, "1", MeterRequest::Cyclic},    {1007, "1", MeterRequest::Cyclic},
    };
    for (const auto& c : cases) {
        GeneralParameters p(c.profile);
        p.set_value("Meter_Req_Type", c.code);
        EXPECT_EQ(p.meter_request(), c.expected) << "profile " << c.profile << " code '" << c.code << "'";
    }
}

// Entry lists depend on the profile: Sel_Dev names differ per profile and are empty on 7.
// Meter_Req_Type has two entries on profile 1 and three on profile 3. Number-text elements such as
// IP_1 have no list.
TEST(ParGenLists, EntriesFollowTheProfile) {
    EXPECT_EQ(list_entries("Sel_Dev", 1)[1].text, "GW7410-B2");
    EXPECT_EQ(list_entries("Sel_Dev", 2)[0].text, "GW7420M");
    EXPECT_EQ(list_entries("Sel_Dev", 3)[1].text, "GW7430-B2 With Ethernet Port");
    EXPECT_TRUE(list_entries("Sel_Dev", 7).empty());
    EXPECT_EQ(list_entries("Meter_Req_Type", 1).size(), 2u);
    EXPECT_EQ(list_entries("Meter_Req_Type", 3).size(), 3u);
    EXPECT_EQ(list_entries("Meter_Req_Type", 3)[2].text_index, 276);
    EXPECT_EQ(list_entries("wMBus_Radio_Channel", 7)[6].text, "0 @ 19200 bps");
    EXPECT_EQ(list_entries("Mod_Baud", 4)[7].text, "115200");
    EXPECT_TRUE(list_entries("IP_1", 1).empty());
}

// ---- The data check ---------------------------------------------------------------

struct CheckCase {
    std::map<std::string, std::string> set;  // element -> text; the rest at defaults
    // nullopt means every check passed. Otherwise this is the text index of the first failing
    // check.
    std::optional<int> expected;
};

// Each case starts from a fresh object, so no value leaks between cases. set_value stores raw text
// even for list and flag elements, so "1" for Sel_Dev selects the second entry.
void run_checks(int profile, const std::vector<CheckCase>& cases) {
    for (size_t i = 0; i < cases.size(); ++i) {
        GeneralParameters p(profile);
        std::string desc;
        // The map iterates in key order, so the values are set alphabetically rather than in the
        // order written in the case.
        for (const auto& [e, v] : cases[i].set) {
            p.set_value(e, v);
            desc += e + "='" + v + "' ";
        }
        EXPECT_EQ(Controllo_Dati(p, profile), cases[i].expected)
            << "profile " << profile << " case " << i << ": " << desc;
    }
}

// Each check in turn, and that an earlier failure wins over a later one.
TEST(ControlloDati, ProfileOneOrderAndRanges) {
    // The limits these cases trace: TCP_Port passes 1 and 65535 but fails 0, 10000 and 65536. With
    // Sel_Dev 1, TCP_Conn_TimeOut passes 1440 but fails 0 and 1441. Meter_Req_Delay passes 864000,
    // Node_State passes 0xFF or 255 and fails 0x100, and Meter_Extention_TimeOut passes 5000.
    const std::vector<CheckCase> cases = {
        {{}, std::nullopt},
        {{{"IP_1", "256"}}, 110},
        {{{"IP_2", "-1"}}, 111},
        {{{"IP_3", "abc"}}, 112},
        {{{"IP_4", ""}}, 113},
        {{{"SM_1", "300"}}, 114},
        {{{"SM_4", "0x100"}}, 117},
        {{{"GA_1", "999"}}, std::nullopt},  // gateway not in use: not checked
        {{{"GA_1", "999"}, {"Gat_Enable", "1"}}, 118},
        {{{"GA_4", "x"}, {"Gat_Enable", "1"}}, 121},
        {{{"TCP_Port", "0"}}, 122},
        {{{"TCP_Port", "10000"}}, 122},
        {{{"TCP_Port", "65536"}}, 122},
        {{{"TCP_Port", "65535"}}, std::nullopt},
        {{{"TCP_Port", "1"}}, std::nullopt},
        {{{"TCP_Conn_TimeOut", "0"}}, std::nullopt},  // variant 0: not checked
        {{{"TCP_Conn_TimeOut", "0"}, {"Sel_Dev", "1"}}, 123},
        {{{"TCP_Conn_TimeOut", "1441"}, {"Sel_Dev", "1"}}, 123},
        {{{"TCP_Conn_TimeOut", "1440"}, {"Sel_Dev", "1"}}, std::nullopt},
        {{{"Meter_Req_Delay", "864001"}}, 124},
        {{{"Meter_Req_Delay", "864000"}}, std::nullopt},
        {{{"Node_State", "0xFF"}}, std::nullopt},
        {{{"Node_State", "255"}}, std::nullopt},
        {{{"Node_State", "0x100"}}, 125},
        {{{"Node_State", "ff"}}, 125},
        {{{"Meter_Extention_TimeOut", "5001"}}, 394},
        {{{"Meter_Extention_TimeOut", "5000"}}, std::nullopt},
        {{{"IP_1", " 192"}}, std::nullopt},  // leading blank passes
        {{{"IP_1", "192 "}}, 110},           // trailing blank fails
        // The address checks run with DHCP chosen too.
        {{{"IP_1", "300"}, {"Eth_Conn_DHCP_Cable", "1"}, {"Sel_Dev", "1"}}, 110},
        // First failure only.
        {{{"SM_2", "x"}, {"TCP_Port", "0"}, {"Node_State", "x"}}, 115},
        {{{"TCP_Port", "0"}, {"Meter_Req_Delay", "-5"}}, 122},
        {{{"Node_State", "-1"}, {"Meter_Extention_TimeOut", "-1"}}, 125},
    };
    run_checks(1, cases);
    // Profile 1001 must give exactly profile 1's results.
    run_checks(1001, cases);
}

TEST(ControlloDati, ProfileSevenOrderAndRanges) {
    // Profile 7 caps Meter_Req_Delay at 65535 rather than profile 1's 864000, and checks it only
    // when Sel_Dev_MBus_Present is 1. A TCP_Port failure is reported before a Node_State failure.
    const std::vector<CheckCase> cases = {
        {{}, std::nullopt},
        {{{"IP_1", "256"}}, 110},
        {{{"GA_3", "256"}, {"Gat_Enable", "1"}}, 120},
        {{{"TCP_Port", "10000"}}, 122},
        {{{"TCP_Conn_TimeOut", "0"}}, std::nullopt},   // never a variant 1 here
        {{{"Meter_Req_Delay", "65536"}}, std::nullopt}, // no wired M-Bus
        {{{"Meter_Req_Delay", "65536"}, {"Sel_Dev_MBus_Present", "1"}}, 124},
        {{{"Meter_Req_Delay", "65535"}, {"Sel_Dev_MBus_Present", "1"}}, std::nullopt},
        {{{"Node_State", "256"}}, 125},
        {{{"Meter_Extention_TimeOut", "x"}}, 394},
        {{{"Node_State", "256"}, {"TCP_Port", "0"}}, 122},
    };
    run_checks(7, cases);
    // Profile 1007 must give exactly profile 7's results.
    run_checks(1007, cases);
}

TEST(ControlloDati, SerialProfilesOrderAndRanges) {
    // Shared by profiles 2 to 5: Meter_Req_Delay is capped at 65535. Mod_StopBit 1 fails with
    // Mod_Par 1 or 2 but passes with 0. The delay check comes before the stop bit and parity
    // check.
    const std::vector<CheckCase> common = {
        {{}, std::nullopt},
        {{{"Meter_Req_Delay", "65536"}}, 124},
        {{{"Meter_Req_Delay", "65535"}}, std::nullopt},
        {{{"Mod_StopBit", "1"}, {"Mod_Par", "1"}}, 351},
        {{{"Mod_StopBit", "1"}, {"Mod_Par", "2"}}, 351},
        {{{"Mod_StopBit", "1"}, {"Mod_Par", "0"}}, std::nullopt},
        {{{"Mod_StopBit", "1"}, {"Mod_Par", "1"}, {"Meter_Req_Delay", "x"}}, 124},
        // Not validated on these models.
        {{{"Mod_Id", "0"}, {"Node_State", "x"}}, std::nullopt},
        // Extension time-out and address only with variant 1 of profiles 2 and 3.
        {{{"Meter_Extention_TimeOut", "9999"}, {"IP_1", "x"}}, std::nullopt},
    };
    for (int profile : {2, 3, 4, 5}) run_checks(profile, common);

    // Variant 1 on profiles 2 and 3 adds address checks with their own text indices. The gateway
    // is checked only with Gat_Enable set, and the extension time-out is checked before the
    // address.
    const std::vector<CheckCase> variant1 = {
        {{{"Sel_Dev", "1"}}, std::nullopt},
        {{{"Sel_Dev", "1"}, {"Meter_Extention_TimeOut", "5001"}}, 394},
        {{{"Sel_Dev", "1"}, {"IP_1", "256"}}, 355},
        {{{"Sel_Dev", "1"}, {"IP_4", "256"}}, 358},
        {{{"Sel_Dev", "1"}, {"SM_1", "256"}}, 359},
        {{{"Sel_Dev", "1"}, {"GA_1", "256"}}, std::nullopt},
        {{{"Sel_Dev", "1"}, {"GA_4", "256"}, {"Gat_Enable", "1"}}, 366},
        {{{"Sel_Dev", "1"}, {"IP_1", "256"}, {"Meter_Extention_TimeOut", "-1"}}, 394},
    };
    for (int profile : {2, 3}) run_checks(profile, variant1);
}

// Profile 6 checks Mod_Id first, accepting 1 to 247. The address checks use their own text
// indices, and Meter_Req_Delay is checked only with Sel_Dev_MBus_Present set.
TEST(ControlloDati, ProfileSixOrderAndRanges) {
    run_checks(6, {
                      {{}, std::nullopt},
                      {{{"Mod_Id", "0"}}, 285},
                      {{{"Mod_Id", "248"}}, 285},
                      {{{"Mod_Id", "247"}}, std::nullopt},
                      {{{"Mod_StopBit", "1"}, {"Mod_Par", "1"}}, 351},
                      {{{"Meter_Req_Delay", "70000"}}, std::nullopt},
                      {{{"Meter_Req_Delay", "70000"}, {"Sel_Dev_MBus_Present", "1"}}, 124},
                      {{{"Node_State", "0x100"}}, 125},
                      {{{"Meter_Extention_TimeOut", "5001"}}, 394},
                      {{{"IP_1", "256"}}, 286},
                      {{{"SM_4", "256"}}, 293},
                      {{{"GA_1", "256"}}, std::nullopt},
                      {{{"GA_1", "256"}, {"Gat_Enable", "1"}}, 294},
                      {{{"Mod_Id", "x"}, {"IP_1", "x"}}, 285},
                  });
}

// pargen_view reports which sections and controls the window shows or enables, given the profile
// and the current values.
TEST(ParGenView, ShownSectionsFollowProfileAndChoices) {
    GeneralParameters p1(1);
    ParGenView v = pargen_view(p1, 1);
    EXPECT_TRUE(v.select_device && v.address_section && v.port && v.mbus && v.node_state);
    EXPECT_FALSE(v.ethernet_connection || v.connection_timeout || v.mbus_serial || v.modbus_slave);
    EXPECT_FALSE(v.exception_until_first_read_enabled);  // on request by default

    // Variant 1 with DHCP ticked and cyclic requests shows the ethernet connection and time-out
    // and enables exception-until-first-read. It also disables the address edits.
    p1.set_list_index("Sel_Dev", 1);
    p1.set_flag("Eth_Conn_DHCP_Cable", true);
    p1.set_meter_request(MeterRequest::Cyclic);
    v = pargen_view(p1, 1);
    EXPECT_TRUE(v.ethernet_connection && v.connection_timeout && v.exception_until_first_read_enabled);
    EXPECT_FALSE(v.address_edits_enabled);

    // DHCP ticked but its section hidden (variant 0): the address stays editable.
    p1.set_list_index("Sel_Dev", 0);
    EXPECT_TRUE(pargen_view(p1, 1).address_edits_enabled);

    // Profile 2 shows the address section only for variant 1, with caption text 354 and without
    // port or time-out.
    GeneralParameters p2(2);
    EXPECT_FALSE(pargen_view(p2, 2).address_section);
    p2.set_list_index("Sel_Dev", 1);
    v = pargen_view(p2, 2);
    EXPECT_TRUE(v.address_section && v.fix_c_field && v.ext_timeout && v.reset_24h);
    EXPECT_EQ(v.address_caption, 354);
    EXPECT_FALSE(v.port || v.connection_timeout);
    GeneralParameters p3(3);
    p3.set_list_index("Sel_Dev", 1);
    // Profile 3's variant 1 hides the fix C field that profile 2 shows.
    EXPECT_FALSE(pargen_view(p3, 3).fix_c_field);

    // Profile 4 shows the M-Bus serial choice, profile 5 hides the slave serial choice, and
    // profile 4 hides the node state.
    EXPECT_TRUE(pargen_view(GeneralParameters(4), 4).mbus_serial);
    EXPECT_FALSE(pargen_view(GeneralParameters(5), 5).modbus_slave_serial);
    EXPECT_FALSE(pargen_view(GeneralParameters(4), 4).node_state);

    // Profile 6 shows the wired-present choice, wireless M-Bus and node state. The M-Bus line
    // appears only once wired M-Bus is present, and its polls are shown but disabled.
    GeneralParameters p6(6);
    v = pargen_view(p6, 6);
    EXPECT_TRUE(v.wire_present && v.wmbus && v.node_state && !v.mbus_line && !v.modbus_slave_protocol);
    EXPECT_EQ(v.address_caption, 273);
    p6.set_list_index("Sel_Dev_MBus_Present", 1);
    v = pargen_view(p6, 6);
    EXPECT_TRUE(v.mbus_line && v.mbus_polls && !v.mbus_polls_enabled);
    EXPECT_TRUE(pargen_view(GeneralParameters(7), 7).port);
}

// On profile 4, choosing RS232 (index 1) for Mod_Ser or MBUS_Ser moves the other to RS485 (index
// 0). The constructor leaves both at 1 until the rule is applied.
TEST(ParGenSerialRule, ProfileFourRs232IsExclusive) {
    GeneralParameters p(4);  // both RS232 by default, left as read
    EXPECT_EQ(p.list_index("Mod_Ser"), 1);
    EXPECT_EQ(p.list_index("MBUS_Ser"), 1);
    apply_serial_exclusion(p, "MBUS_Ser", 4);
    EXPECT_EQ(p.list_index("Mod_Ser"), 0);
    p.set_list_index("Mod_Ser", 1);
    apply_serial_exclusion(p, "Mod_Ser", 4);
    EXPECT_EQ(p.list_index("MBUS_Ser"), 0);
    // Choosing RS485 moves nothing; other profiles have no such rule.
    p.set_list_index("Mod_Ser", 0);
    apply_serial_exclusion(p, "Mod_Ser", 4);
    EXPECT_EQ(p.list_index("MBUS_Ser"), 0);
    GeneralParameters p5(5);
    apply_serial_exclusion(p5, "Mod_Ser", 5);
    EXPECT_EQ(p5.list_index("MBUS_Ser"), 1);
}

// apply_setting accepts a list entry's text, its position or its file code. It keeps any number
// text unchecked, and throws Error for values the window's controls could not hold.
TEST(ParGenApplySetting, TakesWhatTheWindowsControlsCanHold) {
    GeneralParameters p(1);
    apply_setting(p, "Meter_Baud", "9600", 1);  // by entry text
    // "9600" is matched by entry text and stored as its position, 5.
    EXPECT_EQ(p.encoded("Meter_Baud"), "5");
    apply_setting(p, "Meter_Par", "2", 1);  // by position
    EXPECT_EQ(p.encoded("Meter_Par"), "2");
    apply_setting(p, "Meter_Req_Type", "0", 1);  // by file code
    EXPECT_EQ(p.meter_request(), MeterRequest::Cyclic);
    apply_setting(p, "Meter_Req_Type", "On Request", 1);
    EXPECT_EQ(p.encoded("Meter_Req_Type"), "1");
    apply_setting(p, "Gat_Enable", "1", 1);
    EXPECT_TRUE(p.flag("Gat_Enable"));
    apply_setting(p, "Node_State", "0x100", 1);  // kept; refused later by the data check
    EXPECT_EQ(p.value("Node_State"), "0x100");
    GeneralParameters p3(3);
    // On profile 3, "2" selects passive mode.
    apply_setting(p3, "Meter_Req_Type", "2", 3);
    EXPECT_EQ(p3.meter_request(), MeterRequest::Passive);
    GeneralParameters p4(4);
    apply_setting(p4, "MBUS_Ser", "RS232", 4);  // the other port moves to RS485
    EXPECT_EQ(p4.encoded("Mod_Ser"), "0");

    const struct {
        int profile;
        const char* element;
        const char* value;
    } refused[] = {
        {1, "Meter_Baud", "8"},         // beyond the list
        {1, "Meter_Baud", "57600"},     // not an entry of this list
        {1, "Gat_Enable", "yes"},
        {1, "Gat_Enable", "2"},
        {1, "Mod_Id", "5"},             // not written by profile 1
        {1, "Nonsense", "1"},
        {1, "Meter_Req_Type", "2"},     // passive mode is profile 3's
        {7, "Meter_Req_Type", "1"},     // always cyclic
        {7, "Sel_Dev", "0"},
    };
    // Each refusal uses a fresh object for its profile, so an earlier case's state cannot affect
    // it.
    for (const auto& r : refused) {
        GeneralParameters q(r.profile);
        EXPECT_THROW(apply_setting(q, r.element, r.value, r.profile), Error) << r.element << "=" << r.value;
    }
}

// entry_text names the current list entry. It gives nullopt for number text and for an index
// beyond the list. A forced value is named as written, so profile 2's defaults show Present.
TEST(ParGenEntryText, NamesTheCurrentEntry) {
    GeneralParameters p(1);
    EXPECT_EQ(entry_text(p, "Meter_Par", 1), "EVEN");
    EXPECT_EQ(entry_text(p, "Meter_Req_Type", 1), "On Request");
    EXPECT_EQ(entry_text(p, "IP_1", 1), std::nullopt);
    p.set_value("Meter_Baud", "12");
    EXPECT_EQ(entry_text(p, "Meter_Baud", 1), std::nullopt);
    EXPECT_EQ(entry_text(GeneralParameters(2), "Sel_Dev_MBus_Present", 2), "Present");  // forced
}

}  // namespace
}  // namespace gatecraft
