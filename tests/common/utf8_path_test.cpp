// Paths and their UTF-8 text: folder names with letters beyond ASCII keep
// every byte both ways.
#include "common/utf8_path.h"

#include <gtest/gtest.h>

namespace gatecraft {
namespace {

TEST(Utf8Path, NonAsciiFolderNamesRoundTrip) {
    for (const char* text : {"PROJECTS/\xC3\x9C" "berpr\xC3\xBC" "fung", "Citt\xC3\xA0/bin/bank.bin",
                             "\xC5\x81\xC3\xB3" "d\xC5\xBA", "plain"}) {
        const std::filesystem::path path = path_from_utf8(text);
        EXPECT_EQ(utf8_from_path(path), text);
        const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
        EXPECT_EQ(utf8_from_path(path / "M_Bus.xml"), utf8_from_path(path) + separator + "M_Bus.xml");
    }
}

}  // namespace
}  // namespace gatecraft
