// The executable's folder is where the program lies, not where it was started.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/platform_paths.h"

namespace gatecraft {
namespace {

namespace fs = std::filesystem;

TEST(PlatformPaths, ExecutableFolderIsTheFolderOfTheTestProgram) {
    const fs::path expected = fs::canonical(fs::path(GATECRAFT_BINARY_DIR) / "tests");
    const fs::path before = fs::current_path();
    fs::current_path(fs::temp_directory_path());  // a different current folder
    const fs::path folder = executable_folder();
    fs::current_path(before);
    EXPECT_EQ(fs::canonical(folder), expected);
}

}  // namespace
}  // namespace gatecraft
