// The language files shipped in data/LANGUAGE and the texts command of
// gatecraft-cli that prints the table of a language.
#include <gtest/gtest.h>

#include <filesystem>

#include "../support/program_run.h"
#include "../support/temp_folder.h"
#include "localisation/language_file.h"

namespace gatecraft {
namespace {
namespace fs = std::filesystem;

const fs::path kShipped = fs::path(GATECRAFT_SOURCE_DIR) / "data" / "LANGUAGE";

TEST(ShippedItalian, CoversTheShellAndSettingsWindows) {
    ASSERT_TRUE(fs::exists(kShipped / "Italiano.bmp"));
    ASSERT_TRUE(fs::exists(kShipped / "DefaultFlag.bmp"));
    TextTable table;
    ASSERT_EQ(load_language(table, kShipped, "Italiano"), "Italiano");
    EXPECT_EQ(table[0], "Inizio");
    EXPECT_EQ(table[9], "Nessuna configurazione aperta ");
    EXPECT_EQ(table[18], "Errore! Progetto non valido");
    EXPECT_EQ(table[31], "Errore! Il nome del progetto non è valido perché la cartella esiste già");
    EXPECT_EQ(table[94], " Seleziona dispositivo ");
    EXPECT_EQ(table[103], "Parità");
    // Every entry of those windows comes from the file (some words stay English).
    std::vector<int> required;
    for (auto [from, to] : {std::pair{0, 21}, {25, 37}, {90, 126}, {273, 297}, {351, 366}, {388, 396}}) {
        for (int i = from; i <= to; ++i) required.push_back(i);
    }
    required.insert(required.end(), {344, 377});
    const std::string file = testing::read_file(kShipped / "Italiano.lng");
    for (int i : required) {
        EXPECT_NE(file.find("\nSTR" + std::to_string(i) + " = "), std::string::npos) << "index " << i;
    }
}

// The texts added after the design's 800 are all translated, with the blanks
// at either end that joining them to a name or a number needs.
TEST(ShippedItalian, TranslatesEveryAddedText) {
    TextTable table;
    ASSERT_EQ(load_language(table, kShipped, "Italiano"), "Italiano");
    for (int i = kTextCount; i < kTextTableSize; ++i) {
        if (default_text(i) == " ") continue;  // a free position
        EXPECT_NE(table[i], default_text(i)) << "index " << i;
    }
    EXPECT_EQ(table[817], "Il progetto non si compila: ");
    EXPECT_EQ(table[824], " ha ");
}

std::string run(const std::string& command) { return gatecraft::testing::run_program(command, false).output; }

TEST(CliTexts, PrintsTheTableOfALanguageEscaped) {
    const fs::path cli = gatecraft::testing::cli_program();
    if (!fs::exists(cli)) GTEST_SKIP() << "gatecraft-cli not built at " << cli;
    const testing::TempFolder ws("gc_cli_texts");
    ws.write(fs::path("LANGUAGE") / "Test.lng", "\xEF\xBB\xBF" "STR0 = \xC2\xB6" "a\tb\\c\xC2\xB6\r\n");
    const std::string base = cli.string() + " texts --workspace " + ws.path().string();

    const std::string table = run(base + " --language Test");
    EXPECT_TRUE(table.starts_with("0\ta\\tb\\\\c\n1\tStep 1\n")) << table.substr(0, 40);
    EXPECT_NE(table.find("\n94\t Select Device \n"), std::string::npos);
    EXPECT_NE(table.find("\n799\t \n"), std::string::npos);

    // The template reads back into the same table.
    ws.write(fs::path("LANGUAGE") / "Copy.lng", run(base + " --language Test --lng"));
    TextTable copy;
    ASSERT_EQ(load_language(copy, ws / "LANGUAGE", "Copy"), "Copy");
    EXPECT_EQ(copy[0], "a\tb\\c");
    EXPECT_EQ(copy[132], "Nodes     ");

    EXPECT_EQ(run(base + " --language Nowhere --summary 2>/dev/null"),
              "Texts: " + std::to_string(kTextTableSize) + " entries, language English, 0 differ from the built-in English\n");
}

}  // namespace
}  // namespace gatecraft
