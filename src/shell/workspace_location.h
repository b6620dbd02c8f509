// Where the programs keep their workspace (MASTER, PROJECTS, LANGUAGE and the
// settings file). The portable layout keeps it beside the executable; an
// installed program (under /usr/bin or /opt, where the user cannot write)
// keeps it in the user's data folder, with the languages shipped beside the
// executable copied in. One rule for the configurator and gatecraft-cli.
#pragma once

#include <filesystem>

namespace gatecraft {

// Whether a file can be created in `folder` (tried with a probe file that is
// removed again).
bool folder_is_writable(const std::filesystem::path& folder);

// The workspace for a program in `executable_folder`: that folder when it is
// writable, otherwise `user_folder`. With no user folder (no home named), the
// executable's folder stays, to fail where a file is written.
std::filesystem::path choose_workspace(const std::filesystem::path& executable_folder,
                                       const std::filesystem::path& user_folder);

// Copies the language files shipped in `shipped`/LANGUAGE into
// `workspace`/LANGUAGE where they are missing or older, creating the folders;
// a file that cannot be copied is skipped (the texts fall back to English).
void bring_shipped_languages(const std::filesystem::path& shipped, const std::filesystem::path& workspace);

// The running program's workspace by the rule above, its languages brought in
// when it is the user's folder.
std::filesystem::path program_workspace();

}  // namespace gatecraft
