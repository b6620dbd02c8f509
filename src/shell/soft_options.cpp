// The options window's rules: see soft_options.h.
#include "shell/soft_options.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "common/profile.h"
#include "localisation/language_file.h"
#include "shell/projects.h"

namespace gatecraft {
namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool ends_with_lng(const std::string& name) {
    return name.size() >= kLanguageFileExtension.size() &&
           lower(name.substr(name.size() - kLanguageFileExtension.size())) == kLanguageFileExtension;
}

bool read_only(const fs::directory_entry& entry) {
    std::error_code ec;
    const fs::perms p = entry.status(ec).permissions();
    // Only the owner's write bit is tested; a status that cannot be read counts as writable, so
    // the file is kept.
    return !ec && (p & fs::perms::owner_write) == fs::perms::none;
}

fs::path flag_picture(const fs::path& folder, const std::string& language) {
    std::error_code ec;
    const fs::path own = folder / path_from_utf8(language + std::string(kFlagFileExtension));
    if (fs::is_regular_file(own, ec)) return own;
    const fs::path fallback = folder / std::string(kDefaultFlagFile);
    if (fs::is_regular_file(fallback, ec)) return fallback;
    // Order of choice: the language's own flag, then the default flag, then an empty path for no
    // picture.
    return {};
}

}  // namespace

std::vector<std::string> Create_Lang_List(const fs::path& language_folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(language_folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code type_ec;
        // Folders, other non-regular entries and files without the owner's write permission are
        // skipped.
        if (!entry.is_regular_file(type_ec) || read_only(entry)) continue;
        const std::string name = utf8_from_path(entry.path().filename());
        if (ends_with_lng(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string la = lower(a), lb = lower(b);
        // Case-insensitive order, with the exact byte order breaking ties, so names differing only
        // in case always come out in the same order.
        return la != lb ? la < lb : a < b;
    });
    return names;
}

// Rounds up: with six per page, 7 languages give (7 + 5) / 6 = 2 pages and 12 give 17 / 6 = 2.
int lang_page_count(size_t languages) { return static_cast<int>((languages + 5) / kLanguagesPerPage); }

LangPage lang_page(const std::vector<std::string>& languages, const fs::path& language_folder, int page,
                   const TextTable& texts) {
    LangPage out;
    const int count = lang_page_count(languages.size());
    out.page_text = texts[43] + std::to_string(page) + texts[44] + std::to_string(count);
    out.prev_visible = page != 1;
    out.next_visible = page != count;
    for (size_t k = 0; k < out.entries.size(); ++k) {
        // Slot k of page p shows entry six times (p − 1) plus k: page 2, slot 3 shows entry 9.
        const size_t index = static_cast<size_t>(kLanguagesPerPage) * static_cast<size_t>(page - 1) + k;
        // For a page below 1, and for slots past the end of the list, the entries stay hidden and
        // empty.
        if (page < 1 || index >= languages.size()) continue;
        LangSlot& slot = out.entries[k];
        slot.visible = true;
        // The shown name is the file name without its extension, "Deutsch.lng" giving "Deutsch",
        // which also names its flag picture.
        slot.name = languages[index].substr(0, languages[index].size() - kLanguageFileExtension.size());
        slot.picture = flag_picture(language_folder, slot.name);
    }
    return out;
}

int turn_page(int page, int page_count, bool forward) {
    // Turning past either end leaves the page as it is: page 3 of 3 forward stays 3, and page 1
    // back stays 1.
    if (forward) return page + 1 <= page_count ? page + 1 : page;
    return page - 1 >= 1 ? page - 1 : page;
}

std::string language_question(const TextTable& texts, std::string_view in_use, std::string_view picked) {
    return texts[54] + std::string(in_use) + texts[55] + std::string(picked) + texts[56];
}

ConnectionEnabling connection_enabling(bool internet_ticked, bool update_ticked) {
    // The second value is true only while both boxes are ticked, so unticking the internet box
    // also turns it off.
    return {internet_ticked, internet_ticked && update_ticked};
}

bool has_connection_page(int profile) {
    const ModelCapabilities* caps = find_capabilities(profile);
    return caps && caps->connection_options;
}

}  // namespace gatecraft
