// Key lists as utilities hand them out: what is read (separators, quotes, a
// header, blank lines, line ends, identifications without their leading
// zeros) and what is refused, by line and column, in words that never carry
// the key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/temp_folder.h"
#include "common/error.h"
#include "localisation/text_table.h"
#include "scan/wmbus_key_list.h"

using namespace gatecraft;
using namespace gatecraft::scan;

namespace {

constexpr std::string_view kKeyA = "622B9656991FF0C1574C0950CF9278D1";
constexpr std::string_view kKeyB = "000102030405060708090A0B0C0D0E0F";

// Reads an expected key through the same cell reader the list uses. read_key_cell returns an empty
// result on success, so a bad literal shows up as a test failure rather than as a silently zero
// key.
WirelessKey key_of(std::string_view hex) {
    WirelessKey k{};
    EXPECT_FALSE(read_key_cell(hex, k));
    return k;
}

// Every form must give exactly the same two meters. A header line, a byte-order mark, blank or
// whitespace-only lines, quotes, spaces around cells and extra columns add no entries and raise no
// errors. A lower-case key reads as the same bytes as the upper-case one.
TEST(KeyList, ReadsTheFormsUtilitiesWrite) {
    struct Case {
        const char* name;
        std::string text;
    };
    const std::string a(kKeyA), b(kKeyB);
    // "3016408" is written without its leading zero in the last two cases, yet it must be found as
    // "03016408" below.
    const Case cases[] = {
        {"semicolons, header", "Identification;Key\n43054304;" + a + "\n03016408;" + b + "\n"},
        {"commas, CRLF, byte-order mark, blank lines",
         "\xEF\xBB\xBFmeter,key\r\n\r\n43054304," + a + "\r\n  \r\n03016408," + b + "\r\n"},
        {"quoted cells, blanks, extra column", "\"43054304\" ; \"" + a + "\";flat 3\n 3016408 ;" + b + ";flat 4"},
        {"tabs, lower case, no header", "43054304\t" + std::string("622b9656991ff0c1574c0950cf9278d1") + "\n3016408\t" + b},
        {"the same key twice", "43054304;" + a + "\n03016408;" + b + "\n43054304;" + a + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyList list = read_key_list(c.text);
        EXPECT_TRUE(list.errors.empty());
        // Two, not three, in the repeated case: a second line with the same identification and the
        // same key adds no entry and is not an error.
        ASSERT_EQ(list.entries.size(), 2u);
        ASSERT_NE(list.find("43054304"), nullptr);
        EXPECT_EQ(list.find("43054304")->key, key_of(kKeyA));
        ASSERT_NE(list.find("03016408"), nullptr) << "leading zero restored";
        EXPECT_EQ(list.find("03016408")->key, key_of(kKeyB));
        // An identification that no line lists gives nullptr rather than an empty entry.
        EXPECT_EQ(list.find("12345678"), nullptr);
    }
}

// Each wrong line names its line and the column of what is wrong; the good
// lines around it are still read, and no message holds the key or a piece of it.
TEST(KeyList, MistakesAreNamedByLineAndColumnNeverByTheKey) {
    const std::string a(kKeyA);
    const std::string text = "ID;Key\n"                               // 1 header
                             "43054304;" + a + "\n"                   // 2 good
                             "43054305;" + a.substr(0, 30) + "\n"     // 3 key too short
                             "43054306;" + a.substr(0, 20) + "G" + a.substr(21) + "\n"  // 4 G in the key
                             "4305430X;" + a + "\n"                   // 5 X in the identification
                             "123456789;" + a + "\n"                  // 6 nine digits
                             "43054307\n"                             // 7 no key
                             "\n"                                     // 8 blank
                             "43054304;" + std::string(kKeyB) + "\n"  // 9 another key for line 2's meter
                             "\xC3\xA9;" + a + "\n"                   // 10 a letter of two bytes
                             ";" + a + "\n";                          // 11 no identification
    const KeyList list = read_key_list(text);
    struct Expected {
        size_t line, column;
        KeyListProblem problem;
        const char* says;
    };
    const Expected expected[] = {
        {3, 10, KeyListProblem::key_length, "Line 3, column 10: the key must be 32 hexadecimal digits"},
        {4, 30, KeyListProblem::key_digit, "Line 4, column 30: not a hexadecimal digit (0-9, A-F)"},
        {5, 8, KeyListProblem::identification_digit, "Line 5, column 8: the identification may hold only"},
        {6, 1, KeyListProblem::identification_length, "Line 6, column 1: the identification must have 1 to 8"},
        {7, 9, KeyListProblem::no_key, "Line 7, column 9: no key"},
        {9, 1, KeyListProblem::conflicting_key, "Line 9, column 1: this identification is listed with another key on line 2"},
        {10, 1, KeyListProblem::identification_digit, "Line 10, column 1:"},
        {11, 1, KeyListProblem::identification_length, "Line 11, column 1:"},
    };
    ASSERT_EQ(list.errors.size(), std::size(expected));
    // A default-constructed table; the expected texts below are its English wording.
    const TextTable english;
    for (size_t i = 0; i < std::size(expected); ++i) {
        const KeyListError& e = list.errors[i];
        const std::string said = key_list_error_text(e, english);
        SCOPED_TRACE(said);
        EXPECT_EQ(e.line, expected[i].line);
        EXPECT_EQ(e.column, expected[i].column);
        EXPECT_EQ(e.problem, expected[i].problem);
        // rfind(prefix, 0) == 0 is a prefix test, so only the start of each message is pinned
        // down.
        EXPECT_EQ(said.rfind(expected[i].says, 0), 0u);
        // Every 6-character window of the 32-digit key, 27 in all, must be absent from the
        // message, so not even part of the key leaks.
        for (size_t at = 0; at + 6 <= a.size(); ++at)
            ASSERT_EQ(said.find(a.substr(at, 6)), std::string::npos) << "a piece of the key";
    }
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].line, 2u);
}

TEST(KeyList, FileThatCannotBeReadIsNamed) {
    const gatecraft::testing::TempFolder folder("gc_key_list");
    const auto missing = folder / "keys.csv";
    // The unreadable file must raise Error, and the message must name the file so the user knows
    // which one failed.
    try {
        read_key_list_file(missing);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("keys.csv"), std::string::npos) << e.what();
    }
    // The same path that failed before is read once the file exists, so the failure did not come
    // from the path itself.
    folder.write("keys.csv", "43054304;" + std::string(kKeyA) + "\n");
    EXPECT_EQ(read_key_list_file(missing).entries.size(), 1u);
}

// The single cells behind the command line's key option. An identification is upper-cased and
// padded with leading zeros to eight digits, so "ab12" becomes "0000AB12". A key reads as 16 bytes
// and is written back as the same upper-case text. In "00:11" the colon is reported at offset 2,
// which counts from 0, unlike the 1-based columns of a list.
TEST(KeyList, CellsOfTheCommandLinesKeyOption) {
    std::string id;
    EXPECT_FALSE(read_identification_cell("ab12", id));
    EXPECT_EQ(id, "0000AB12");
    WirelessKey key{};
    EXPECT_FALSE(read_key_cell(kKeyB, key));
    EXPECT_EQ(key[15], 0x0F);
    EXPECT_EQ(key_field_text(key), kKeyB);
    const auto wrong = read_key_cell("00:11", key);
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->problem, KeyListProblem::key_digit);
    EXPECT_EQ(wrong->offset, 2u);
}

}  // namespace
