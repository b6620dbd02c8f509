// The options window's language list, pages and rules.
#include "shell/soft_options.h"

#include <gtest/gtest.h>

#include "../support/temp_folder.h"

using namespace gatecraft;
namespace fs = std::filesystem;

namespace {

// Only .lng files are listed, with the extension matched regardless of case. The list is sorted
// ignoring case, so "espanol.LNG" falls between "English" and "italiano". Folders named .lng and
// the file whose permissions grant no write are left out. A missing folder gives an empty list.
TEST(LangList, LanguageFilesSortedWithoutCaseSkippingFoldersAndReadOnlyFiles) {
    gatecraft::testing::TempFolder folder("gc_shell");
    for (const char* name : {"italiano.lng", "English.lng", "Deutsch.lng", "espanol.LNG", "notes.txt", "Flag.bmp"})
        folder.write(name, "x");
    fs::create_directory(folder / "Folder.lng");
    folder.write("Locked.lng", "x");
    fs::permissions(folder / "Locked.lng", fs::perms::owner_read | fs::perms::group_read);
    const std::vector<std::string> expected{"Deutsch.lng", "English.lng", "espanol.LNG", "italiano.lng"};
    EXPECT_EQ(Create_Lang_List(folder.path()), expected);
    EXPECT_TRUE(Create_Lang_List(folder / "missing").empty());
}

// A page holds six slots, so seven languages need two pages and the second shows only "Eta".
TEST(LangPages, SevenLanguagesMakeTwoPages) {
    gatecraft::testing::TempFolder folder("gc_shell");
    folder.write("Alpha.bmp", "own flag");
    folder.write("DefaultFlag.bmp", "default flag");
    const std::vector<std::string> langs{"Alpha.lng", "Beta.lng", "Gamma.lng", "Delta.lng",
                                         "Epsilon.lng", "Zeta.lng", "Eta.lng"};
    const TextTable texts;
    ASSERT_EQ(lang_page_count(langs.size()), 2);

    const LangPage first = lang_page(langs, folder.path(), 1, texts);
    EXPECT_EQ(first.page_text, "Page 1 / 2");
    EXPECT_FALSE(first.prev_visible);
    EXPECT_TRUE(first.next_visible);
    for (const LangSlot& s : first.entries) EXPECT_TRUE(s.visible);
    // A slot's name drops ".lng". Its picture is <name>.bmp when that exists, otherwise
    // DefaultFlag.bmp.
    EXPECT_EQ(first.entries[0].name, "Alpha");
    EXPECT_EQ(first.entries[0].picture, folder / "Alpha.bmp");
    EXPECT_EQ(first.entries[5].name, "Zeta");
    EXPECT_EQ(first.entries[5].picture, folder / "DefaultFlag.bmp");

    const LangPage second = lang_page(langs, folder.path(), 2, texts);
    EXPECT_EQ(second.page_text, "Page 2 / 2");
    EXPECT_TRUE(second.prev_visible);
    EXPECT_FALSE(second.next_visible);
    EXPECT_TRUE(second.entries[0].visible);
    EXPECT_EQ(second.entries[0].name, "Eta");
    for (size_t k = 1; k < second.entries.size(); ++k) EXPECT_FALSE(second.entries[k].visible) << k;

    // `turn_page` keeps the page between 1 and the page count.
    EXPECT_EQ(turn_page(1, 2, true), 2);
    EXPECT_EQ(turn_page(2, 2, true), 2);
    EXPECT_EQ(turn_page(2, 2, false), 1);
    EXPECT_EQ(turn_page(1, 2, false), 1);
}

// With no languages the count is 0. The page still reads 1, and turning either way stays on 1.
TEST(LangPages, NoLanguagesShowPageOneOfNone) {
    gatecraft::testing::TempFolder folder("gc_shell");
    const TextTable texts;
    const LangPage page = lang_page({}, folder.path(), 1, texts);
    EXPECT_EQ(page.page_text, "Page 1 / 0");
    EXPECT_FALSE(page.prev_visible);
    EXPECT_TRUE(page.next_visible);  // shown, and does nothing
    for (const LangSlot& s : page.entries) EXPECT_FALSE(s.visible);
    EXPECT_EQ(turn_page(1, 0, true), 1);
    EXPECT_EQ(turn_page(1, 0, false), 1);
}

// Without its own flag or a default flag, the picture path is empty but the slot stays visible.
TEST(LangPages, NoPictureWithoutFlagOrDefault) {
    gatecraft::testing::TempFolder folder("gc_shell");
    const LangPage page = lang_page({"Alpha.lng"}, folder.path(), 1, TextTable());
    EXPECT_TRUE(page.entries[0].visible);
    EXPECT_TRUE(page.entries[0].picture.empty());
}

// The update box follows the internet flag alone. The check button needs both flags. Profiles 1 to
// 7 have the connection page, while 1001 and 1007 do not.
TEST(SoftOptionsRules, QuestionEnablingAndConnectionPage) {
    const TextTable texts;
    EXPECT_EQ(language_question(texts, "English", "Italiano"),
              "Do you want to change the Language from English to Italiano?");
    EXPECT_EQ(connection_enabling(true, true).check_button, true);
    EXPECT_EQ(connection_enabling(true, false).update_box, true);
    EXPECT_EQ(connection_enabling(true, false).check_button, false);
    EXPECT_EQ(connection_enabling(false, true).update_box, false);
    EXPECT_EQ(connection_enabling(false, true).check_button, false);
    for (int p : {1, 2, 3, 4, 5, 6, 7}) EXPECT_TRUE(has_connection_page(p));
    EXPECT_FALSE(has_connection_page(1001));
    EXPECT_FALSE(has_connection_page(1007));
}

}  // namespace
