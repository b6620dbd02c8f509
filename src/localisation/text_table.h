// The table of user-interface texts: 800 entries indexed 0..799, filled with
// the built-in English texts and overlaid by a language file. Texts are UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/text_source.h"

namespace gatecraft {

inline constexpr int kTextCount = 800;
// Texts added after the design's 800 (the Live Values window first); they
// follow at 800 on and a language file may translate them like the others.
inline constexpr int kAddedTextCount = 170;
inline constexpr int kTextTableSize = kTextCount + kAddedTextCount;

// The built-in English text of an index; empty outside the table.
std::string_view default_text(int index);

class TextTable final : public TextSource {
public:
    TextTable();

    // Back to the built-in English texts.
    void reset_to_defaults();

    // The text of an index; an empty text outside the table.
    const std::string& text(int index) const override;

    // Replaces one text; indexes outside the table are ignored.
    void set(int index, std::string text);

    int size() const { return static_cast<int>(texts_.size()); }

private:
    std::vector<std::string> texts_;
};

}  // namespace gatecraft
