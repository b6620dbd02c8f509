// The process-wide text table: see text_table.h.
#include "localisation/text_table.h"

namespace gatecraft {

// The constructor fills every entry at once, so each index from 0 to kTextTableSize - 1 (800 + 170
// = 969) returns a text straight away.
TextTable::TextTable() { reset_to_defaults(); }

// Clearing first and then appending in index order leaves exactly kTextTableSize entries, so entry
// i is default_text(i). text() and set() both bound their indexes by this size.
void TextTable::reset_to_defaults() {
    texts_.clear();
    texts_.reserve(kTextTableSize);
    for (int i = 0; i < kTextTableSize; ++i) texts_.emplace_back(default_text(i));
}

const std::string& TextTable::text(int index) const {
    static const std::string empty;
    // An index outside the table returns a static empty string, so callers can hold the reference
    // without a dangling result.
    if (index < 0 || index >= static_cast<int>(texts_.size())) return empty;
    return texts_[static_cast<size_t>(index)];
}

void TextTable::set(int index, std::string text) {
    if (index < 0 || index >= static_cast<int>(texts_.size())) return;
    texts_[static_cast<size_t>(index)] = std::move(text);
}

}  // namespace gatecraft
