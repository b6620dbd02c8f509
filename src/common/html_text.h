// Text put into HTML (the update link, the commissioning report): the four
// characters that would be read as markup, as entities.
#pragma once

#include <string>
#include <string_view>

namespace gatecraft {

inline std::string html_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace gatecraft
