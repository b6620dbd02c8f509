// The commissioning report's content, built from small projects: its sections
// in order, the meters and register ranges it lists, overlaps flagged, the
// images with their digests, the settings as the window shows them, and the
// HTML it renders. What the PDF carries is read back by the end-to-end test.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "common/project_files.h"
#include "common/text_trim.h"
#include "compiler/compile_bin.h"
#include "localisation/language_file.h"
#include "localisation/text_table.h"
#include "parameters/pargen.h"
#include "report/commissioning_report.h"
#include "report/settings_sheet.h"
#include "report/sha256.h"
#include "../support/temp_folder.h"

namespace gatecraft::report {
namespace {

namespace fs = std::filesystem;
using gatecraft::testing::TempFolder;
using gatecraft::testing::read_file;
using gatecraft::testing::write_file;

// Checks the commissioning report: build_report turns a project folder, a time and an optional
// live poll into titled sections of fields, text lines and tables. In each table, flagged runs
// parallel to rows and marks faulty rows. Most tests copy the Demo sample into a temporary folder
// and compile it into bin, so the register map and image list have content, and they find sections
// by their title in the text table. Separate tests cover the settings sheet, the image digests,
// and the escaping and structure of report_html.
const fs::path kDemo = fs::path(GATECRAFT_SOURCE_DIR) / "data" / "samples" / "Demo";

// The Demo project copied into `folder`, compiled into its bin folder.
fs::path demo_project(const fs::path& folder) {
    // Only the two project XMLs are copied, so the sample folder itself is never modified.
    const fs::path project = folder / "Demo";
    fs::create_directories(project / "bin");
    fs::copy_file(kDemo / "ParGen.xml", project / "ParGen.xml");
    fs::copy_file(kDemo / "M_Bus.xml", project / "M_Bus.xml");
    // The compiled image is saved into bin, which is where the images section and the digests
    // look.
    compiler::Save_Bin(compiler::Compile_Bin(project, 1, 0), project / "bin", 1);
    return project;
}

const ReportSection& section(const CommissioningReport& r, const TextTable& t, int title_index) {
    for (const ReportSection& s : r.sections) {
        // Titles are matched through the table, so the report and the lookup must use the same
        // text table. A missing section throws, naming the title, and fails the test.
        if (s.title == t.text(title_index)) return s;
    }
    throw std::runtime_error("no section " + t.text(title_index));
}

bool row_has(const ReportTable& table, size_t column, const std::string& text) {
    // A row matches on exact equality of one column.
    return std::any_of(table.rows.begin(), table.rows.end(), [&](const auto& row) { return row[column] == text; });
}

TEST(ReportDigest, Sha256OfTheStandardsVectors) {
    // FIPS 180-2 examples.
    const std::string abc = "abc";
    EXPECT_EQ(sha256_hex({reinterpret_cast<const uint8_t*>(abc.data()), abc.size()}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // An empty span gives the digest of empty input.
    EXPECT_EQ(sha256_hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(ReportDigest, ListsOnlyTheVisibleRegularFilesOfBinInNameOrder) {
    TempFolder dir("gc_report");
    write_file(dir.path() / "bin" / "bank2.bin", std::string("abc"));
    write_file(dir.path() / "bin" / "bank1.bin", std::string());
    write_file(dir.path() / "bin" / ".gitkeep", std::string());
    fs::create_directories(dir.path() / "bin" / "old");
    // The hidden .gitkeep and the subfolder are skipped. bank1.bin comes first by name although it
    // was written second, and it lists size 0 against 3 for bank2.bin.
    const auto digests = bin_image_digests(dir.path() / "bin");
    ASSERT_EQ(digests.size(), 2u);
    EXPECT_EQ(digests[0].name, "bank1.bin");
    EXPECT_EQ(digests[0].size, 0u);
    EXPECT_EQ(digests[1].name, "bank2.bin");
    EXPECT_EQ(digests[1].size, 3u);
    EXPECT_EQ(digests[1].sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A bin folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(bin_image_digests(dir.path() / "missing").empty());
}

TEST(CommissioningReport, DemoProjectInOrderWithEveryMeterRangeAndImage) {
    TempFolder dir("gc_report");
    const fs::path project = demo_project(dir.path());
    const TextTable t;
    // No live poll is passed, so the report ends with the images section.
    ReportInput input{project, 1, std::chrono::system_clock::now(), std::nullopt};
    const CommissioningReport r = build_report(input, t);

    std::vector<std::string> titles;
    for (const auto& s : r.sections) titles.push_back(s.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Commissioning report", "Communication parameters", "Meters",
                                                "Register map", "Check", "Images in bin"}));
    const ReportSection& identity = r.sections[0];
    EXPECT_EQ(identity.fields[0].value, "Demo");
    EXPECT_EQ(identity.fields[1].value, "7410 - M-Bus / Modbus TCP - Converter");
    EXPECT_EQ(identity.fields[2].value, "GW7410M");  // Sel_Dev 0
    EXPECT_EQ(identity.fields[3].value, "CFG7410 2.407");

    const ReportTable& meters = *section(r, t, 918).table;
    ASSERT_EQ(meters.rows.size(), 3u);
    EXPECT_EQ(meters.rows[0][2], "primary 1");
    EXPECT_EQ(meters.rows[1][5], "Water meter - flat 3");

    const ReportTable& map = *section(r, t, 919).table;
    for (const char* range : {"1-2", "3-4", "20", "21-22", "12-16", "101-102", "208"}) {
        EXPECT_TRUE(row_has(map, 0, range)) << range;
    }
    EXPECT_TRUE(std::none_of(map.flagged.begin(), map.flagged.end(), [](bool f) { return f; }));
    // Clean, with check's warnings of the values the sample publishes without their exponent.
    const auto& check_lines = section(r, t, 920).lines;
    ASSERT_FALSE(check_lines.empty());
    EXPECT_EQ(check_lines[0], "OK");
    // rfind with position 0 returns 0 only when the line starts with the prefix.
    for (size_t i = 1; i < check_lines.size(); ++i) EXPECT_EQ(check_lines[i].rfind("Warning: node ", 0), 0u) << check_lines[i];

    const ReportTable& images = *section(r, t, 921).table;
    ASSERT_FALSE(images.rows.empty());
    const std::string bank = read_file(project / "bin" / "bank.bin");
    EXPECT_TRUE(row_has(images, 0, "bank.bin"));
    EXPECT_TRUE(row_has(images, 1, std::to_string(bank.size())));
    // Size and digest are computed here from the bytes actually written, so the row reflects the
    // file on disk.
    EXPECT_TRUE(row_has(images, 2, sha256_hex({reinterpret_cast<const uint8_t*>(bank.data()), bank.size()})));
}

TEST(CommissioningReport, OverlapIsFlaggedAndAProjectThatDoesNotCompileStillGetsItsReport) {
    TempFolder dir("gc_report");
    const fs::path project = demo_project(dir.path());
    std::string mbus = read_file(project / "M_Bus.xml");
    // The water meter's second volume onto its first one's registers.
    const auto at = mbus.find("ModReg=\"103\"");
    ASSERT_NE(at, std::string::npos);
    // Both strings are 12 characters long, so the replacement keeps the rest of the XML intact.
    mbus.replace(at, 12, "ModReg=\"101\"");
    write_file(project / "M_Bus.xml", mbus);
    const TextTable t;
    const CommissioningReport overlapping = build_report({project, 1, {}, std::nullopt}, t);
    const ReportTable& map = *section(overlapping, t, 919).table;
    size_t flagged = 0;
    for (size_t i = 0; i < map.rows.size(); ++i) {
        if (map.flagged[i]) {
            ++flagged;
            EXPECT_EQ(map.rows[i][0].rfind("101", 0), 0u) << map.rows[i][0];
            EXPECT_FALSE(map.rows[i][5].empty());
        }
    }
    // The two colliding variables give exactly two flagged rows. Both start at register 101 and
    // both fill column 5.
    EXPECT_EQ(flagged, 2u);
    EXPECT_FALSE(section(overlapping, t, 920).lines.empty());
    // An overlap makes the check section report something other than "OK" as its first line.
    EXPECT_NE(section(overlapping, t, 920).lines[0], "OK");

    // A variable without the scale attribute the compiler requires: it refuses.
    write_file(project / "M_Bus.xml",
               std::string("<M-Bus_Network><Nodo Descrizione=\"A\" ID_Primary=\"1\"><Variabile Enable=\"1\" "
                           "Desc=\"E\" Type=\"0\" Fun_Field=\"0\" Dim=\"2\" ModReg=\"1\"/></Nodo></M-Bus_Network>"));
    const CommissioningReport refused = build_report({project, 1, {}, std::nullopt}, t);
    // A refused compilation leaves the map table empty, but the report is still built and the
    // refusal appears among the check lines.
    EXPECT_TRUE(section(refused, t, 919).table->rows.empty());
    const auto& lines = section(refused, t, 920).lines;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("Compilation refused") == 0; }));
}

TEST(CommissioningReport, LivePollComesLastWithItsStatuses) {
    TempFolder dir("gc_report");
    const fs::path project = demo_project(dir.path());
    const live::LiveProject lp = live::load_live_project(project, 1);
    LivePoll poll{lp.map, {}, "127.0.0.1:1502", std::chrono::system_clock::now()};
    std::vector<live::RegisterRead> reads(lp.map.size());
    // Every register is marked as timed out, so every interpreted value is an unanswered one.
    for (auto& read : reads) read.status = live::ReadStatus::Timeout;
    poll.values = live::interpret_all(lp.map, reads, lp.settings);
    const TextTable t;
    const CommissioningReport r = build_report({project, 1, {}, poll}, t);
    const ReportSection& last = r.sections.back();
    EXPECT_EQ(last.title, "Live Values");
    EXPECT_NE(last.fields[0].value.find("127.0.0.1:1502"), std::string::npos);
    // The live table has one row per map entry, and it shows the same status text that
    // live::status_text gives.
    ASSERT_EQ(last.table->rows.size(), lp.map.size());
    EXPECT_EQ(last.table->rows[0][6], live::status_text(poll.values[0], t));
    EXPECT_TRUE(last.table->flagged[0]);  // not answered
}

TEST(SettingsSheet, ShowsWhatTheWindowShowsForTheModel) {
    const TextTable t;
    struct Case {
        int profile;
        std::string label;
        bool shown;
    };
    // The same labels are shown or hidden depending on the profile, matching what the window shows
    // for each model.
    const Case cases[] = {
        {1, "IP ADDRESS", true}, {1, "Baudrate", true},   {1, "ID Device", false},
        {4, "IP ADDRESS", false}, {4, "ID Device", true},
    };
    for (const Case& c : cases) {
        const GeneralParameters params = default_general_parameters(c.profile);
        const auto lines = settings_sheet(params, c.profile, t);
        const bool found = std::any_of(lines.begin(), lines.end(), [&](const SettingLine& l) {
            return l.label.find(c.label) != std::string::npos;
        });
        EXPECT_EQ(found, c.shown) << "profile " << c.profile << " " << c.label;
    }
    GeneralParameters p = default_general_parameters(1);
    p.set_flag("Gat_Enable", true);
    p.set_value("GA_4", "254");
    const auto lines = settings_sheet(p, 1, t);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const SettingLine& l) { return l.value == "192.168.0.254 (enabled)"; }));
}

TEST(SettingsSheet, ListsAndFlagsInTheUsersLanguage) {
    TextTable italian;
    // load_language returns the name of the language it loaded, which is checked before its texts
    // are used.
    ASSERT_EQ(load_language(italian, fs::path(GATECRAFT_SOURCE_DIR) / "data" / "LANGUAGE", "Italiano"), "Italiano");
    GeneralParameters p = default_general_parameters(1);
    p.set_meter_request(MeterRequest::Cyclic);
    const auto lines = settings_sheet(p, 1, italian);
    auto value_of = [&](std::string_view element_label) {
        for (const auto& l : lines) {
            if (l.label == element_label) return l.value;
        }
        return std::string("(missing)");
    };
    // Labels are matched after trim_blanks, so the table's padded label still finds its line.
    EXPECT_EQ(value_of(std::string(trim_blanks(italian.text(104)))), italian.text(275));
    EXPECT_EQ(enabled_text(true, italian), "abilitato");
    EXPECT_EQ(enabled_text(false, italian), "disabilitato");
}

TEST(ReportHtml, EscapesTextsAndPutsHeadersInThead) {
    CommissioningReport r;
    r.title = "A & B";
    ReportSection s;
    s.title = "Meters";
    s.fields = {{"Project", "<Demo>"}};
    // The table holds headers, rows and one flag per row. The single row is flagged to produce the
    // fault class.
    s.table = ReportTable{{"Node", "Description"}, {{"1", "Flat \"3\" <hall>"}}, {true}};
    r.sections.push_back(s);
    const std::string html = report_html(r);
    EXPECT_NE(html.find("<title>A &amp; B</title>"), std::string::npos);
    EXPECT_NE(html.find("&lt;Demo&gt;"), std::string::npos);
    EXPECT_NE(html.find("<thead><tr><th>Node</th><th>Description</th></tr></thead>"), std::string::npos);
    EXPECT_NE(html.find("<td>Flat &quot;3&quot; &lt;hall&gt;</td>"), std::string::npos);
    EXPECT_NE(html.find("class=\"fault\""), std::string::npos);
    // The page declares UTF-8, so translated texts render as written.
    EXPECT_NE(html.find("charset=\"utf-8\""), std::string::npos);
}

}  // namespace
}  // namespace gatecraft::report
