// Language files: the line rules, the encodings, the loader's fallback, the
// translator's template, and spot checks of the built-in English texts.
#include <gtest/gtest.h>

#include <filesystem>

#include "localisation/language_file.h"
#include "../support/temp_folder.h"

namespace gatecraft {
namespace {
namespace fs = std::filesystem;

// The pilcrow in UTF-8. A pair of pilcrows around a text keeps its blanks at either end.
const std::string P = "\xC2\xB6";  // pilcrow

// One text line and the single entry it should change. The expected return value is true exactly
// when index is 0 or above.
struct LineCase {
    const char* name;
    std::string line;
    int index;          // entry expected to change; -1: nothing stored
    std::string text;
};

// Each case starts from a table with every entry set to "old", so any entry other than the
// expected one that changes shows up. One traced case: in "STR94= x" the '=' follows the digits
// directly and the last digit is lost, so the text goes to index 9.
TEST(LanguageLine, RulesOfATextLine) {
    const LineCase cases[] = {
        {"pilcrows keep blanks", "STR94 = " + P + " Select Device " + P, 94, " Select Device "},
        {"index against = loses its last digit", "STR94= x", 9, "x"},
        {"comment after the text", "STR5 = value /#/ a comment", 5, "value"},
        {"comment only", "STR5 = /#/ a comment", -1, ""},
        {"two pilcrows store an empty text", "STR5 = " + P + P, 5, ""},
        {"blanks without pilcrows are lost", "STR5 =    padded   ", 5, "padded"},
        {"text after the closing pilcrow dropped", "STR5 = " + P + "a " + P + " tail", 5, "a "},
        {"an opening pilcrow alone", "STR5 = " + P + "open", 5, "open"},
        {"later equals signs belong to the text", "STR5 = a=b", 5, "a=b"},
        {"hex index", "STR0x0A = hex", 10, "hex"},
        {"blank inside the index part", "STR 7  = seven", 7, "seven"},
        {"leading blanks and tabs trimmed", " \t STR6 = six\r", 6, "six"},
        {"last index", "STR799 = last", 799, "last"},
        {"first added text", "STR800 = x", 800, "x"},
        {"beyond the added texts", "STR" + std::to_string(kTextTableSize) + " = x", -1, ""},
        {"index -1", "STR-1 = x", -1, ""},
        {"lower-case str", "str5 = x", -1, ""},
        {"no equals sign", "STR5 x", -1, ""},
        {"empty value", "STR5 =   ", -1, ""},
        {"index not a number", "STR5a = x", -1, ""},
        {"nothing before the separator", "STR = x", -1, ""},
        {"header line", "[Italiano]", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextTable table;
        // Covers the added texts up to kTextTableSize as well as the first 800, so that stray
        // writes anywhere are caught.
        for (int i = 0; i < kTextTableSize; ++i) table.set(i, "old");
        EXPECT_EQ(apply_language_line(table, c.line), c.index >= 0);
        for (int i = 0; i < kTextTableSize; ++i) {
            // Compares every entry, not only the one expected to change.
            EXPECT_EQ(table.text(i), i == c.index ? c.text : "old") << "index " << i;
        }
    }
}

// Lets the byte lists below be written as plain int literals, including values above 0x7F, with no
// casts.
std::vector<uint8_t> bytes_of(std::initializer_list<int> values) {
    return std::vector<uint8_t>(values.begin(), values.end());
}

// The mark at the start selects UTF-8, UTF-16 little-endian or UTF-16 big-endian, and the mark
// itself is dropped.
TEST(LanguageBytes, ByteOrderMarkSelectsTheEncoding) {
    // "é€" in each encoding; without a mark the bytes are Windows-1252.
    EXPECT_EQ(decode_language_bytes(bytes_of({0xEF, 0xBB, 0xBF, 0xC3, 0xA9, 0xE2, 0x82, 0xAC})), "é€");
    EXPECT_EQ(decode_language_bytes(bytes_of({0xFF, 0xFE, 0xE9, 0x00, 0xAC, 0x20})), "é€");
    EXPECT_EQ(decode_language_bytes(bytes_of({0xFE, 0xFF, 0x00, 0xE9, 0x20, 0xAC})), "é€");
    EXPECT_EQ(decode_language_bytes(bytes_of({0xE9, 0x80})), "é€");
    // A surrogate pair (U+1F600) and damaged input.
    EXPECT_EQ(decode_language_bytes(bytes_of({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE})), "\xF0\x9F\x98\x80");
    // A lone high surrogate and a trailing odd byte each become U+FFFD.
    EXPECT_EQ(decode_language_bytes(bytes_of({0xFF, 0xFE, 0x00, 0xD8, 0x41})), "\xEF\xBF\xBD\xEF\xBF\xBD");
    // In UTF-8, a lead byte cut short by 'b' gives one replacement character, and each byte of the
    // two-byte sequence C0 80 gives its own.
    EXPECT_EQ(decode_language_bytes(bytes_of({0xEF, 0xBB, 0xBF, 'a', 0xC3, 'b', 0xC0, 0x80})),
              "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Each test gets a fresh temporary folder; dir is its path, taken once when the fixture is built.
class LanguageFolder : public ::testing::Test {
protected:
    void write(const std::string& name, const std::string& bytes) { folder.write(name, bytes); }
    testing::TempFolder folder{"gc_lng"};
    const fs::path dir = folder.path();
};

// CR LF, CR alone and LF alone all end a line. The header line is ignored, the later STR0 wins,
// and entry 3 keeps its built-in "Step 3".
TEST_F(LanguageFolder, FileLinesApplyInOrderWhateverTheLineEnds) {
    // No byte-order mark: Windows-1252, where the pilcrow is the byte B6.
    write("Test.lng", "header\r\nSTR0 = first\rSTR0 = second\nSTR1 = \xB6 one \xB6\r\nSTR2 = tw\xF2");
    TextTable table;
    ASSERT_TRUE(read_language_file(table, dir / "Test.lng"));
    EXPECT_EQ(table[0], "second");
    EXPECT_EQ(table[1], " one ");
    EXPECT_EQ(table[2], "twò");
    EXPECT_EQ(table[3], "Step 3");
}

// A file that cannot be opened gives false, and the table keeps its built-in English.
TEST_F(LanguageFolder, UnreadableFileLeavesTheTable) {
    TextTable table;
    EXPECT_FALSE(read_language_file(table, dir / "Missing.lng"));
    EXPECT_EQ(table[0], "Begin");
}

// load_language returns the name it actually used. It first rebuilds the built-in English and then
// lays the file over it, which is why entry 5 loses "left over". An unknown name falls back to
// English plus English.lng if that file exists, and a directory named Folder.lng does not count as
// a language file.
TEST_F(LanguageFolder, LoaderFallsBackToEnglishAndItsOptionalFile) {
    write("Italiano.lng", "STR0 = Inizio");
    TextTable table;
    table.set(5, "left over");
    EXPECT_EQ(load_language(table, dir, "Italiano"), "Italiano");
    EXPECT_EQ(table[0], "Inizio");
    EXPECT_EQ(table[5], "Step 5");  // rebuilt before the overlay

    EXPECT_EQ(load_language(table, dir, "Klingon"), "English");
    EXPECT_EQ(table[0], "Begin");

    write("English.lng", "STR0 = Start");
    EXPECT_EQ(load_language(table, dir, "Klingon"), "English");
    EXPECT_EQ(table[0], "Start");
    // A folder named like a language file is not a language file.
    fs::create_directory(dir / "Folder.lng");
    EXPECT_EQ(load_language(table, dir, "Folder"), "English");
}

// The template starts with a UTF-8 mark, uses CR LF line ends and wraps blank-edged texts in
// pilcrows. Reading it back over a table of "x" entries must restore all kTextCount entries.
TEST_F(LanguageFolder, TemplateReadsBackToTheSameTable) {
    const TextTable english;
    const std::string file = language_file_text(english, "English");
    ASSERT_EQ(file.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(file.find("\r\nSTR94 = " + P + " Select Device " + P + "\r\n"), std::string::npos);
    write("Template.lng", file);
    TextTable table;
    for (int i = 0; i < kTextCount; ++i) table.set(i, "x");
    ASSERT_TRUE(read_language_file(table, dir / "Template.lng"));
    for (int i = 0; i < kTextCount; ++i) EXPECT_EQ(table[i], english[i]) << "index " << i;
}

// Spot checks of built-in texts whose blanks, quotes or doubled ampersands a careless edit could
// strip.
TEST(EnglishTexts, EntriesWithBlanksQuotesAndAmpersands) {
    const std::pair<int, const char*> cases[] = {
        {9, "None Configuration Opened "},
        {22, " "},
        {44, " / "},
        {94, " Select Device "},
        {125, "M-Bus!!  Node State value must be between 0 and 255"},
        {132, "Nodes     "},
        {177, "Error!! ModBus Register already use in the Node \""},
        {190, "\", Variable \""},
        {267, "Select the new  Registers for the Variables"},
        {371, "\" (RSSI)"},
        {401, "SCAN && DECODE"},
        {430, "Configuration saved! To do a new Scan press \"New Scan\" button otherwise press top-right "
              "\"X\" to close the page"},
        {711, " "},
        {799, " "},
    };
    const TextTable table;
    EXPECT_EQ(table.size(), kTextTableSize);
    for (const auto& [index, text] : cases) EXPECT_EQ(table[index], text) << "index " << index;
    EXPECT_EQ(table[800], "Live Values");  // the added texts follow the design's 800
    // Reading past the end of the table gives an empty text rather than failing.
    EXPECT_EQ(table[kTextTableSize], "");
}

// Each "&&" collapses to one '&', so four give two, and a lone '&' is left as it is.
TEST(LabelText, DoubledAmpersandShowsAsOne) {
    EXPECT_EQ(label_text("SCAN && DECODE"), "SCAN & DECODE");
    EXPECT_EQ(label_text("a&&&&b"), "a&&b");
    EXPECT_EQ(label_text("R&D"), "R&D");
}

}  // namespace
}  // namespace gatecraft
