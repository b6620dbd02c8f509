// The shell without a screen: workspace folders, the settings file, projects,
// the start-up sequence, the device variant and the update window choice.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/error.h"
#include "common/profile.h"
#include "shell/projects.h"
#include "shell/settings.h"
#include "shell/shell_state.h"
#include "../support/temp_folder.h"

namespace gatecraft {
namespace {
namespace fs = std::filesystem;

// Every test gets a fresh temporary folder, and `dir` is the application folder handed to
// `start_up` and the settings calls. `folder` must stay declared before `dir`, because `dir` is
// initialised from `folder.path()` and members are built in declaration order.
class Workspace : public ::testing::Test {
protected:
    testing::TempFolder folder{"gc_shell"};
    const fs::path dir = folder.path();
};

// ---- Settings file -----------------------------------------------------------

TEST_F(Workspace, SettingsValuesAreReadEachOnItsOwn) {
    // Judging by the "everything" case, the fields of `Settings` in brace order are project name,
    // IP address, language, internet flag and update flag.
    struct Case {
        const char* name;
        std::string xml;
        Settings expected;
    };
    // Each value falls back to its own default: empty project, the default address, English, and
    // both flags off. A flag is on only for the exact text "1", so " 1" and "yes" leave it off.
    // The update flag is read even without the internet flag. Texts are kept verbatim, spaces and
    // empty text included. A leaf outside its parent element is ignored.
    const Case cases[] = {
        {"only the language",
         "<Conf_Settings><lastlang><language>Italiano</language></lastlang></Conf_Settings>",
         {"", "192.168.2.205", "Italiano", false, false}},
        {"everything",
         "<Conf_Settings><lastproj><projectname>Plant A</projectname></lastproj>"
         "<lastipadd><ipaddress>10.0.0.7</ipaddress></lastipadd>"
         "<lastlang><language>English</language></lastlang>"
         "<lastinternet><enable_internet>1</enable_internet><enable_update>1</enable_update></lastinternet>"
         "</Conf_Settings>",
         {"Plant A", "10.0.0.7", "English", true, true}},
        {"flags other than exactly 1",
         "<Conf_Settings><lastinternet><enable_internet> 1</enable_internet>"
         "<enable_update>yes</enable_update></lastinternet></Conf_Settings>",
         {"", "192.168.2.205", "English", false, false}},
        {"update flag without internet flag",
         "<Conf_Settings><lastinternet><enable_update>1</enable_update></lastinternet></Conf_Settings>",
         {"", "192.168.2.205", "English", false, true}},
        {"texts as they stand, leaf without parent ignored",
         "<Conf_Settings><projectname>loose</projectname><lastproj><projectname> Mixed Case </projectname>"
         "</lastproj><lastlang><language></language></lastlang></Conf_Settings>",
         {" Mixed Case ", "192.168.2.205", "", false, false}},
        {"comment before the root",
         "<!-- hand edited --><Conf_Settings><lastipadd><ipaddress>1.2.3.4</ipaddress></lastipadd>"
         "</Conf_Settings>",
         {"", "1.2.3.4", "English", false, false}},
    };
    // Every case overwrites the same file, so nothing carries over between cases. The origin stays
    // File for each well-formed case, even when most of its values fall back to defaults.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write("Gatecraft.xml", c.xml);
        const SettingsRead read = read_settings(dir / "Gatecraft.xml");
        EXPECT_EQ(read.origin, SettingsOrigin::File);
        EXPECT_EQ(read.settings, c.expected);
    }
}

// A missing file and a truncated file both give the same defaults and differ only in origin. For
// the unreadable file, `problem` must name the file.
TEST_F(Workspace, MissingAndBrokenSettingsGiveDefaults) {
    const Settings defaults{"", "192.168.2.205", "English", false, false};
    SettingsRead read = read_settings(dir / "Gatecraft.xml");
    EXPECT_EQ(read.origin, SettingsOrigin::Missing);
    EXPECT_EQ(read.settings, defaults);

    folder.write("Gatecraft.xml", "<Conf_Settings><lastproj><projectname>A</projectname>");
    read = read_settings(dir / "Gatecraft.xml");
    EXPECT_EQ(read.origin, SettingsOrigin::Unreadable);
    EXPECT_EQ(read.settings, defaults);
    EXPECT_NE(read.problem.find("Gatecraft.xml"), std::string::npos);
}

// The writer uses a fixed element order, escapes &, < and > in texts, keeps non-ASCII characters
// as they are, and writes the flags as 1 or 0.
TEST_F(Workspace, SettingsAreWrittenInOrderAndReadBack) {
    const Settings s{"Città & <Co>", "10.1.2.3", "Italiano", true, false};
    EXPECT_EQ(settings_xml(s),
              "<Conf_Settings><lastproj><projectname>Città &amp; &lt;Co&gt;</projectname></lastproj>"
              "<lastipadd><ipaddress>10.1.2.3</ipaddress></lastipadd>"
              "<lastlang><language>Italiano</language></lastlang>"
              "<lastinternet><enable_internet>1</enable_internet><enable_update>0</enable_update>"
              "</lastinternet></Conf_Settings>");
    // Reading the saved file back must give a `Settings` equal field for field, escaped text
    // included.
    save_settings(s, dir / "Gatecraft.xml");
    EXPECT_EQ(read_settings(dir / "Gatecraft.xml").settings, s);
}

// ---- Projects ----------------------------------------------------------------

TEST_F(Workspace, CreatingProjectsAndTheirVerdicts) {
    // A new project is a folder under PROJECTS holding an empty "bin" folder.
    const fs::path projects = dir / "PROJECTS";
    fs::create_directory(projects);
    EXPECT_EQ(create_project(projects, "Plant A"), NewProjectVerdict::Created);
    EXPECT_TRUE(fs::is_directory(projects / "Plant A" / "bin"));
    EXPECT_TRUE(fs::is_empty(projects / "Plant A" / "bin"));

    // A name equal to an existing project gives AlreadyExists. ".." names the existing parent
    // folder, so it gets AlreadyExists as well. Either slash and an embedded NUL give
    // CannotCreate.
    const std::pair<std::string, NewProjectVerdict> refused[] = {
        {"", NewProjectVerdict::EmptyName},
        {"Plant A", NewProjectVerdict::AlreadyExists},
        {"..", NewProjectVerdict::AlreadyExists},
        {"../Escaped", NewProjectVerdict::CannotCreate},
        {"a/b", NewProjectVerdict::CannotCreate},
        {"a\\b", NewProjectVerdict::CannotCreate},
        {std::string("nul\0x", 5), NewProjectVerdict::CannotCreate},
    };
    for (const auto& [name, verdict] : refused) {
        EXPECT_EQ(create_project(projects, name), verdict) << name;
    }
    // The refused "../Escaped" must leave nothing behind outside PROJECTS.
    EXPECT_FALSE(fs::exists(dir / "Escaped"));
    // Each verdict selects its own message number, and this pins the three.
    EXPECT_EQ(new_project_message(NewProjectVerdict::EmptyName), 32);
    EXPECT_EQ(new_project_message(NewProjectVerdict::AlreadyExists), 31);
    EXPECT_EQ(new_project_message(NewProjectVerdict::CannotCreate), 30);

    // Without PROJECTS the one-level creation fails.
    EXPECT_EQ(create_project(dir / "NoSuchFolder", "X"), NewProjectVerdict::CannotCreate);
}

// Only directories are listed: the text file and a missing folder add nothing. The listing order
// is not fixed, hence the sort. `std::sort` compares bytes, so "Beta" comes before "alpha".
TEST_F(Workspace, ListingKeepsFoldersOnlyAndSearchIgnoresCase) {
    const fs::path projects = dir / "PROJECTS";
    fs::create_directories(projects / "Beta");
    fs::create_directories(projects / "alpha");
    folder.write(projects / "notes.txt", "x");
    auto list = list_projects(projects);
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<std::string>{"Beta", "alpha"}));
    EXPECT_TRUE(list_projects(dir / "missing").empty());

    // The search ignores case and returns the first match. "ALPHA" finds "alpha" at 1 before the
    // exact "ALPHA" at 2. It returns -1 both for no match and for an empty query.
    const std::vector<std::string> names{"Beta", "alpha", "ALPHA"};
    EXPECT_EQ(Search_Open_Conf(names, "ALPHA"), 1);
    EXPECT_EQ(Search_Open_Conf(names, "beta"), 0);
    EXPECT_EQ(Search_Open_Conf(names, "gamma"), -1);
    EXPECT_EQ(Search_Open_Conf(names, ""), -1);

    // The project name is the folder's last path component, and an empty path gives an empty name.
    EXPECT_EQ(project_name_of_folder(projects / "alpha", projects), "alpha");
    EXPECT_EQ(project_name_of_folder(fs::path(), projects), "");
}

// ---- Start-up and the settings round trip --------------------------------------

TEST_F(Workspace, FirstStartInAnEmptyFolder) {
    // On an empty folder, start-up creates the three subfolders, opens no project and takes the
    // default language, address and update choice. Texts come from the built-in English table.
    AppState state;
    start_up(state, dir, 1);
    for (const char* sub : {"MASTER", "PROJECTS", "LANGUAGE"}) EXPECT_TRUE(fs::is_directory(dir / sub)) << sub;
    EXPECT_FALSE(state.project_open());
    EXPECT_TRUE(state.pargen_file.empty());
    EXPECT_EQ(state.language, "English");
    EXPECT_EQ(state.ip_address, "192.168.2.205");
    EXPECT_FALSE(update_timer_wanted(state));
    EXPECT_EQ(state.software_code, "CFG7410");
    EXPECT_EQ(state.window_title, "Orvane - Configurator CFG7410 - M-Bus / Modbus TCP ");
    EXPECT_EQ(state.texts[0], "Begin");
    EXPECT_FALSE(fs::exists(dir / "Gatecraft.xml"));  // written on close only
}

// Each profile's identity strings must match its entry in `all_profiles`. The number 8 stands for
// an unknown profile here and leaves the code and title empty.
TEST_F(Workspace, IdentityOfEveryProfile) {
    for (const ProfileInfo& info : all_profiles()) {
        AppState state;
        start_up(state, dir, info.profile);
        EXPECT_EQ(state.software_code, info.software_code);
        EXPECT_EQ(state.model_description, info.model_description);
        EXPECT_EQ(state.window_title, info.window_title);
    }
    AppState unknown;
    start_up(unknown, dir, 8);
    EXPECT_EQ(unknown.software_code, "");
    EXPECT_EQ(unknown.window_title, "");
}

// A remembered project without a folder is not opened, but its name survives and is written back.
// The language whose .lng file is absent falls back to English, and that fallback is what gets
// saved.
TEST_F(Workspace, RememberedProjectWhoseFolderWasDeletedIsStillSaved) {
    folder.write("Gatecraft.xml",
          "<Conf_Settings><lastproj><projectname>Gone</projectname></lastproj>"
          "<lastlang><language>Missing</language></lastlang></Conf_Settings>");
    AppState state;
    start_up(state, dir, 1);
    EXPECT_FALSE(state.project_open());
    EXPECT_EQ(state.project_name, "Gone");
    EXPECT_EQ(state.language, "English");  // its file is missing
    Save_Setting(state);
    const Settings saved = read_settings(dir / "Gatecraft.xml").settings;
    EXPECT_EQ(saved.project_name, "Gone");
    EXPECT_EQ(saved.language, "English");
}

TEST_F(Workspace, RememberedProjectIsOpenAgainAndLanguageApplies) {
    fs::create_directories(dir / "PROJECTS" / "Plant" / "bin");
    folder.write(fs::path("LANGUAGE") / "Italiano.lng", "STR0 = Inizio");
    folder.write("Gatecraft.xml",
          "<Conf_Settings><lastproj><projectname>Plant</projectname></lastproj>"
          "<lastlang><language>Italiano</language></lastlang>"
          "<lastinternet><enable_internet>1</enable_internet><enable_update>1</enable_update></lastinternet>"
          "</Conf_Settings>");
    AppState state;
    start_up(state, dir, 1);
    EXPECT_EQ(state.project_folder, dir / "PROJECTS" / "Plant");
    EXPECT_EQ(state.pargen_file, dir / "PROJECTS" / "Plant" / "ParGen.xml");
    EXPECT_EQ(state.mbus_file, dir / "PROJECTS" / "Plant" / "M_Bus.xml");
    EXPECT_EQ(state.texts[0], "Inizio");
    EXPECT_TRUE(update_timer_wanted(state));
    state.check_update = false;  // internet use alone never starts the timed check
    EXPECT_FALSE(update_timer_wanted(state));
}

// Opening a project makes the next save record its name. Closing clears the open state and the
// file paths.
TEST_F(Workspace, OpeningAProjectAndClosingSavesIt) {
    fs::create_directories(dir / "PROJECTS" / "Plant");
    AppState state;
    start_up(state, dir, 1);
    open_project(state, "Plant");
    Save_Setting(state);
    EXPECT_EQ(read_settings(dir / "Gatecraft.xml").settings.project_name, "Plant");
    close_project(state);
    EXPECT_FALSE(state.project_open());
    EXPECT_TRUE(state.mbus_file.empty());
}

// Start-up only marks a broken settings file and leaves it byte for byte. The first save copies it
// to .bak before writing a valid file. Later saves must not overwrite that backup with a good
// file.
TEST_F(Workspace, BrokenSettingsFileIsKeptUntilTheFirstSaveAndThenBackedUp) {
    const std::string broken = "<Conf_Settings><lastproj>";
    folder.write("Gatecraft.xml", broken);
    AppState state;
    start_up(state, dir, 1);
    EXPECT_TRUE(state.settings_unreadable);
    EXPECT_EQ(state.language, "English");
    EXPECT_EQ(folder.read("Gatecraft.xml"), broken);

    Save_Setting(state);
    EXPECT_EQ(folder.read("Gatecraft.xml.bak"), broken);
    EXPECT_EQ(read_settings(dir / "Gatecraft.xml").origin, SettingsOrigin::File);
    // Later saves leave the backup alone.
    state.ip_address = "10.0.0.1";
    Save_Setting(state);
    EXPECT_EQ(folder.read("Gatecraft.xml.bak"), broken);
}

// ---- Device variant and update window -------------------------------------------

TEST_F(Workspace, DeviceVariantFromTheProject) {
    fs::create_directories(dir / "PROJECTS" / "P");
    struct Case {
        int profile;
        const char* file;  // nullptr: no ParGen.xml
        int variant;
    };
    // The variant comes from Sel_Dev. It is 0 when ParGen.xml is missing, when the value is not a
    // number or when the element is absent. Profiles 1 and 1001 take the value 1, while profiles 4
    // and 7 give 0 even with Sel_Dev 1.
    const Case cases[] = {
        {1, nullptr, 0},
        {1, "<GeneralParameter><Sel_Dev>1</Sel_Dev></GeneralParameter>", 1},
        {1001, "<GeneralParameter><Sel_Dev>1</Sel_Dev></GeneralParameter>", 1},
        {1, "<GeneralParameter><Sel_Dev>abc</Sel_Dev></GeneralParameter>", 0},
        {1, "<GeneralParameter></GeneralParameter>", 0},
        {4, "<GeneralParameter><Sel_Dev>1</Sel_Dev></GeneralParameter>", 0},
        {7, "<GeneralParameter><Sel_Dev>1</Sel_Dev></GeneralParameter>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.profile) + (c.file ? c.file : " no file"));
        // The file is removed first so that a nullptr case really has none.
        // `std::filesystem::remove` returns false, without throwing, when the file is already
        // gone.
        fs::remove(dir / "PROJECTS" / "P" / "ParGen.xml");
        if (c.file) folder.write(fs::path("PROJECTS") / "P" / "ParGen.xml", c.file);
        AppState state;
        start_up(state, dir, c.profile);
        open_project(state, "P");
        // Presetting 99 proves the call both returns the variant and stores it, including 0.
        state.device_variant = 99;
        EXPECT_EQ(Select_Type_410(state), c.variant);
        EXPECT_EQ(state.device_variant, c.variant);
    }
}

// A truncated ParGen.xml throws `Error` instead of falling back to variant 0 the way a bad value
// does.
TEST_F(Workspace, BrokenParGenIsAnErrorNotAVariant) {
    folder.write(fs::path("PROJECTS") / "P" / "ParGen.xml", "<GeneralParameter><Sel_Dev>1");
    AppState state;
    start_up(state, dir, 1);
    open_project(state, "P");
    EXPECT_THROW(Select_Type_410(state), Error);
}

// Profiles 1 and 1001 get Ethernet only for variant 1. Profile 4 stays Serial even with variant 1.
// Profiles 6, 7 and 1007 get Ethernet at variant 0.
TEST(UpdateWindowChoice, ByProfileAndVariant) {
    using W = UpdateWindow;
    const std::tuple<int, int, W> cases[] = {
        {1, 0, W::Serial}, {1, 1, W::Ethernet}, {1, 2, W::Serial}, {1001, 1, W::Ethernet},
        {2, 1, W::Ethernet}, {3, 0, W::Serial}, {4, 1, W::Serial}, {5, 0, W::Serial},
        {6, 0, W::Ethernet}, {7, 0, W::Ethernet}, {1007, 0, W::Ethernet},
    };
    for (const auto& [profile, variant, window] : cases) {
        EXPECT_EQ(update_window_for(profile, variant), window) << profile << "/" << variant;
    }
}

// The home page link carries the profile's software code and is empty for 1001 and 1007. The
// download link escapes its text, and 1007 uses the same anchor as 1.
TEST(MakerLinks, HomePageAndDownloadLink) {
    EXPECT_EQ(maker_home_url(1), "https://www.orvane.com/HOME/default.asp?frompg=CFG7410");
    EXPECT_EQ(maker_home_url(6), "https://www.orvane.com/HOME/default.asp?frompg=CFG7460");
    EXPECT_EQ(maker_home_url(1001), "");
    EXPECT_EQ(maker_home_url(1007), "");
    EXPECT_EQ(update_link_html(1, "New & better"),
              "<a href=\"https://www.orvane.com/Home/download/download.asp#GW7410\">New &amp; better</a>");
    EXPECT_EQ(update_link_html(1007, "x"),
              "<a href=\"https://www.orvane.com/Home/download/download.asp#GW7410\">x</a>");
}

}  // namespace
}  // namespace gatecraft
