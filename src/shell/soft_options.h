// The options window's rules without a screen: the list of languages found in
// the LANGUAGE folder, its pages of six with their flag pictures, paging, the
// confirmation question of a language change and the enabling of the two
// internet boxes.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "localisation/text_table.h"

namespace gatecraft {

inline constexpr int kLanguagesPerPage = 6;

// Create_Lang_List: the ordinary "*.lng" files of the folder (folders and
// read-only files skipped), by name without regard to case.
std::vector<std::string> Create_Lang_List(const std::filesystem::path& language_folder);

// (languages + 5) / 6: no languages make no pages.
int lang_page_count(size_t languages);

struct LangSlot {
    bool visible = false;
    std::string name;               // the file name without ".lng"
    std::filesystem::path picture;  // the language's .bmp, else DefaultFlag.bmp, else empty
};

struct LangPage {
    std::string page_text;  // text 43, page, text 44, page count ("Page 1 / 2")
    bool prev_visible = false;
    bool next_visible = false;
    std::array<LangSlot, kLanguagesPerPage> entries;
};

// Update_Lang_Page for page `page` (from 1) of the sorted list.
LangPage lang_page(const std::vector<std::string>& languages, const std::filesystem::path& language_folder,
                   int page, const TextTable& texts);

// Btn_NextClick: the page after a Next (forward) or Previous click; the same
// page when there is none in that direction.
int turn_page(int page, int page_count, bool forward);

// The question before a language change: texts 54, 55 and 56 around the two names.
std::string language_question(const TextTable& texts, std::string_view in_use, std::string_view picked);

// Update_CheckBox: the update box only while internet use is ticked, the
// check button only while both are.
struct ConnectionEnabling {
    bool update_box;
    bool check_button;
};
ConnectionEnabling connection_enabling(bool internet_ticked, bool update_ticked);

// The connection page exists for the maker's own profiles (1 to 7), not the private labels.
bool has_connection_page(int profile);

}  // namespace gatecraft
