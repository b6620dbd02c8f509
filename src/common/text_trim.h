// Trimming as the configurator's texts are trimmed: blanks and control
// characters (everything up to the space character) go from either end.
#pragma once

#include <string_view>

namespace gatecraft {

inline std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

}  // namespace gatecraft
