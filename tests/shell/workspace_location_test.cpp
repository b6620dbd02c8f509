// The workspace rule: beside the executable when that folder is writable (the
// portable layout), the user's data folder otherwise, with the shipped
// languages brought in and a newer shipped file replacing an older copy.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/platform_paths.h"
#include "shell/workspace_location.h"
#include "../support/temp_folder.h"

namespace fs = std::filesystem;
using gatecraft::testing::read_file;
using gatecraft::testing::TempFolder;
using gatecraft::testing::write_file;

namespace {

// Whether a file can be made in `folder` whatever its permissions say (root).
bool privileged_writer(const fs::path& folder) {
    const bool made = static_cast<bool>(std::ofstream(folder / "try"));
    fs::remove(folder / "try");
    return made;
}

}  // namespace

TEST(WorkspaceLocation, PortableLayoutStaysBesideTheExecutable) {
    const TempFolder folder("gc_workspace");
    EXPECT_TRUE(gatecraft::folder_is_writable(folder.path()));
    EXPECT_EQ(gatecraft::choose_workspace(folder.path(), folder / "user"), folder.path());
    EXPECT_TRUE(fs::is_empty(folder.path())) << "the probe file is removed again";
}

TEST(WorkspaceLocation, InstalledProgramUsesTheUserFolder) {
    const TempFolder folder("gc_workspace");
    // A folder that is not there is as unwritable as a read-only one.
    EXPECT_FALSE(gatecraft::folder_is_writable(folder / "missing"));
    EXPECT_EQ(gatecraft::choose_workspace(folder / "missing", folder / "user"), folder / "user");
    // No home named: the executable's folder stays, to fail where a file is written.
    EXPECT_EQ(gatecraft::choose_workspace(folder / "missing", {}), folder / "missing");

    const fs::path installed = folder / "opt";
    fs::create_directories(installed);
    fs::permissions(installed, fs::perms::owner_read | fs::perms::owner_exec);
    if (!privileged_writer(installed)) {
        EXPECT_FALSE(gatecraft::folder_is_writable(installed));
        EXPECT_EQ(gatecraft::choose_workspace(installed, folder / "user"), folder / "user");
    }
    fs::permissions(installed, fs::perms::owner_all);
}

TEST(WorkspaceLocation, ShippedLanguagesAreBroughtInWhenMissingOrNewer) {
    const TempFolder folder("gc_workspace");
    const fs::path shipped = folder / "opt";
    const fs::path user = folder / "home" / "Gatecraft";
    write_file(shipped / "LANGUAGE" / "Italiano.lng", "STR1 = nuovo\n");
    write_file(shipped / "LANGUAGE" / "Deutsch.lng", "STR1 = neu\n");
    // The user's own older copy of one file, and a file of their own.
    write_file(user / "LANGUAGE" / "Italiano.lng", "STR1 = vecchio\n");
    write_file(user / "LANGUAGE" / "Mine.lng", "STR1 = mio\n");
    fs::last_write_time(user / "LANGUAGE" / "Italiano.lng",
                        fs::last_write_time(shipped / "LANGUAGE" / "Italiano.lng") - std::chrono::hours(1));

    gatecraft::bring_shipped_languages(shipped, user);
    EXPECT_EQ(read_file(user / "LANGUAGE" / "Italiano.lng"), "STR1 = nuovo\n");
    EXPECT_EQ(read_file(user / "LANGUAGE" / "Deutsch.lng"), "STR1 = neu\n");
    EXPECT_EQ(read_file(user / "LANGUAGE" / "Mine.lng"), "STR1 = mio\n");

    // A copy the user changed since (newer than the shipped file) stays.
    write_file(user / "LANGUAGE" / "Deutsch.lng", "STR1 = meins\n");
    fs::last_write_time(user / "LANGUAGE" / "Deutsch.lng",
                        fs::last_write_time(shipped / "LANGUAGE" / "Deutsch.lng") + std::chrono::hours(1));
    gatecraft::bring_shipped_languages(shipped, user);
    EXPECT_EQ(read_file(user / "LANGUAGE" / "Deutsch.lng"), "STR1 = meins\n");
}

#if !defined(_WIN32) && !defined(__APPLE__)
namespace {

void restore(const char* name, const char* old) {
    if (old) ::setenv(name, old, 1); else ::unsetenv(name);
}

}  // namespace

TEST(WorkspaceLocation, UserFolderFollowsXdgDataHome) {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    const std::string saved_data = data ? data : "", saved_home = home ? home : "";
    ::setenv("XDG_DATA_HOME", "/data/of/user", 1);
    EXPECT_EQ(gatecraft::user_data_folder(), fs::path("/data/of/user/Gatecraft"));
    // Not absolute: ignored, the home's .local/share takes its place.
    ::setenv("XDG_DATA_HOME", "relative", 1);
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(gatecraft::user_data_folder(), fs::path("/home/someone/.local/share/Gatecraft"));
    restore("XDG_DATA_HOME", data ? saved_data.c_str() : nullptr);
    restore("HOME", home ? saved_home.c_str() : nullptr);
}
#endif
