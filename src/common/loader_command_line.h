// The serial loader's command line, as the configurator writes it and the
// loader reads it: PORT, four option words, the firmware image and the folder
// of the configuration images. A word other than its own (by convention
// "NO") turns the step off.
#pragma once

#include <string_view>

namespace gatecraft::loader_words {

inline constexpr std::string_view kWriteFirmware = "FW";
inline constexpr std::string_view kReadFirmware = "FR";  // read back and compare
inline constexpr std::string_view kWriteConfiguration = "PW";
inline constexpr std::string_view kReadConfiguration = "PR";
inline constexpr std::string_view kSkip = "NO";

}  // namespace gatecraft::loader_words
