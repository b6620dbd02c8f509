// What a window or a check needs of the user-interface texts: the text of an
// index. The table itself (built-in English, overlaid by a language file) lives
// in localisation, above common; this narrow view lets the window context and
// the checks that word their verdicts name the texts without depending on it.
#pragma once

#include <string>

namespace gatecraft {

class TextSource {
public:
    // The text of an index; an empty text for an index the table lacks.
    virtual const std::string& text(int index) const = 0;
    const std::string& operator[](int index) const { return text(index); }

protected:
    TextSource() = default;
    TextSource(const TextSource&) = default;
    TextSource& operator=(const TextSource&) = default;
    ~TextSource() = default;
};

}  // namespace gatecraft
