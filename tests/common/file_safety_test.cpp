// What the file helpers promise: only a file that truly does not exist is
// missing, only a regular file of a sensible size is read, a replaced file is
// never seen half-written, and a planted link or another writer's temporary
// file is never written through.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>
#include <functional>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "common/error.h"
#include "common/utf8_path.h"
#include "compiler/compile_bin.h"
#include "network/network_file.h"
#include "parameters/pargen.h"
#include "shell/settings.h"
#include "../support/error_message.h"
#include "../support/program_run.h"
#include "../support/temp_folder.h"

namespace gatecraft {
namespace {

namespace fs = std::filesystem;
using testing::error_message;

#ifdef _WIN32
// Rows that need symbolic links, devices, FIFOs or POSIX permission bits run only where this is
// true.
constexpr bool kPosixFiles = false;
#else
constexpr bool kPosixFiles = true;
#endif

// This creates the FIFO with the shell's mkfifo and reports whether that command exited with 0.
bool make_fifo(const fs::path& path) {
    return testing::run_program("mkfifo '" + path.string() + "'").exit_code == 0;
}

// A symbolic link that points at itself: reaching the file fails, but it is there.
void make_loop(const fs::path& path) { fs::create_symlink(path.filename(), path); }

// Each row is checked against both readers: the one that needs the file and the one that can do
// without it.
TEST(FileReading, OnlyARegularFileOfItsKindIsRead) {
    testing::TempFolder folder("gc_file_read");
    const fs::path dir = folder.path();
    folder.write("ok.xml", "<a/>");
    struct Row {
        const char* name;
        std::function<fs::path()> make;
        FileKind kind;
        const char* refusal;  // nullptr: read; "" missing
        bool posix_only = false;  // links, devices and FIFOs as POSIX has them
    };
    const Row rows[] = {
        {"regular file", [&] { return dir / "ok.xml"; }, FileKind::Project, nullptr},
        {"missing file", [&] { return dir / "none.xml"; }, FileKind::Project, ""},
        {"symbolic link loop", [&] { make_loop(dir / "loop.xml"); return dir / "loop.xml"; }, FileKind::Project,
         "symbolic links", true},
        {"a folder", [&] { return dir; }, FileKind::FrameText, "not a regular file"},
        {"a device without end", [] { return fs::path("/dev/zero"); }, FileKind::FrameText, "not a regular file",
         true},
        {"a link to a device", [&] { fs::create_symlink("/dev/zero", dir / "zero.xml"); return dir / "zero.xml"; },
         FileKind::Project, "not a regular file", true},
        {"a FIFO (would block)", [&] { EXPECT_TRUE(make_fifo(dir / "fifo.xml")); return dir / "fifo.xml"; },
         FileKind::Project, "not a regular file", true},
        {"one byte over the limit",
         [&] {
             // This file is one byte past the FrameText limit, and the expected message names that
             // limit, 1048576 bytes.
             folder.write("big.txt", std::string(file_size_limit(FileKind::FrameText) + 1, '0'));
             return dir / "big.txt";
         },
         FileKind::FrameText, "larger than the 1048576 bytes a frame file can have"},
        {"a sparse file far beyond a project's size",
         [&] {
             folder.write("huge.xml", "");
             // Resizing an empty file to 1 << 32 = 4294967296 bytes gives a file that must be
             // refused for its reported size alone.
             fs::resize_file(dir / "huge.xml", uintmax_t{1} << 32);
             return dir / "huge.xml";
         },
         FileKind::Project, "larger than"},
    };
    for (const Row& r : rows) {
        // POSIX-only rows are skipped before `make` runs, so no link, device path or FIFO is
        // touched on Windows.
        if (r.posix_only && !kPosixFiles) continue;
        // The object under test is built only here, one row at a time, inside the shared folder.
        const fs::path path = r.make();
        // A readable file must give the same text through both readers.
        if (!r.refusal) {
            EXPECT_EQ(read_file_text(path, r.kind), "<a/>") << r.name;
            EXPECT_EQ(read_file_text_if_present(path, r.kind), "<a/>") << r.name;
        } else if (*r.refusal == '\0') {
            EXPECT_EQ(read_file_text_if_present(path, r.kind), std::nullopt) << r.name;
            EXPECT_NE(error_message([&] { read_file_text(path, r.kind); }).find("does not exist"), std::string::npos)
                << r.name;
        } else {
            // Refused alike whether the caller could live without the file or not.
            for (const std::string& m : {error_message([&] { read_file_text(path, r.kind); }, r.name),
                                         error_message([&] { read_file_text_if_present(path, r.kind); }, r.name)}) {
                // Every refusal message must name the path as well as the reason.
                EXPECT_NE(m.find(path.string()), std::string::npos) << r.name << ": " << m;
                EXPECT_NE(m.find(r.refusal), std::string::npos) << r.name << ": " << m;
            }
        }
    }
}

// Each reader of a project file, with the way it shows "the file is missing".
TEST(FileReading, ProjectReadersTakeOnlyAMissingFileAsMissing) {
    // Each reader must return true for a folder without its file. It must throw when the file is a
    // loop link, naming the file, and when the file is a folder.
    struct Reader {
        const char* name;
        const char* file;
        std::function<bool(const fs::path& project)> reads_as_missing;  // throws when it cannot read
    };
    const Reader readers[] = {
        {"general parameters", "ParGen.xml",
         [](const fs::path& p) { return !load_general_parameters(p / "ParGen.xml", 1).has("Sel_Dev"); }},
        {"network", "M_Bus.xml", [](const fs::path& p) { return load_network(p / "M_Bus.xml", 1).empty(); }},
        {"compiler's network", "M_Bus.xml",
         [](const fs::path& p) { return compiler::Compile_Bin(p, 1, 0).wired.empty(); }},
        {"compiler's parameters", "ParGen.xml",
         [](const fs::path& p) { return compiler::project_device_variant(p, 1) == 0; }},
        {"settings", "Gatecraft.xml",
         [](const fs::path& p) {
             // read_settings reports failure in its result instead of throwing. This wrapper
             // therefore throws on Unreadable so that it follows the same rule as the other
             // readers.
             const SettingsRead r = read_settings(p / "Gatecraft.xml");
             if (r.origin == SettingsOrigin::Unreadable) throw Error(r.problem);
             return r.origin == SettingsOrigin::Missing;
         }},
    };
    for (const Reader& r : readers) {
        // Each reader gets a fresh folder, so the objects left by one reader never reach the next.
        testing::TempFolder folder("gc_readers");
        EXPECT_TRUE(r.reads_as_missing(folder.path())) << r.name;
        if (kPosixFiles) {
            // A link to itself exists but cannot be reached, so it must not count as missing.
            make_loop(folder / r.file);
            const std::string m = error_message([&] { r.reads_as_missing(folder.path()); }, r.name);
            EXPECT_NE(m.find(r.file), std::string::npos) << r.name << ": " << m;
            // The link is removed so that the folder below can be created under the same name.
            fs::remove(folder / r.file);
        }
        fs::create_directory(folder / r.file);
        EXPECT_NE(error_message([&] { r.reads_as_missing(folder.path()); }, r.name).find("not a regular file"),
                  std::string::npos)
            << r.name;
    }
}

// The names are sorted so that before-and-after comparisons do not depend on directory order.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileWriting, ReplacesWithoutWritingThroughWhatOthersPutBeside) {
    struct Row {
        const char* name;
        std::function<void(testing::TempFolder&)> before;
        std::function<void(testing::TempFolder&)> check;
        bool posix_only = false;  // symbolic links and group permission bits
    };
    const Row rows[] = {
        {"links planted at the names a writer would once have used",
         [](testing::TempFolder& f) {
             f.write("victim", "keep");
             // Links named f.xml.tmp0 to f.xml.tmp3 point at victim, so a writer that opened one
             // of these names would change victim.
             for (int i = 0; i < 4; ++i) fs::create_symlink(f / "victim", f / ("f.xml.tmp" + std::to_string(i)));
         },
         [](testing::TempFolder& f) {
             EXPECT_EQ(f.read("victim"), "keep");
             // symlink_status does not follow links, so this checks that f.xml was replaced by a
             // regular file, not by a link.
             EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(f / "f.xml")));
             EXPECT_TRUE(fs::is_symlink(fs::symlink_status(f / "f.xml.tmp0")));
         },
         true},
        {"another writer's temporary file",
         [](testing::TempFolder& f) { f.write("f.xml.tmp0", "half of another run"); },
         [](testing::TempFolder& f) { EXPECT_EQ(f.read("f.xml.tmp0"), "half of another run"); }},
        {"permission bits of the replaced file",
         [](testing::TempFolder& f) {
             f.write("f.xml", "old");
             // Owner read and write plus group read; after the replacement, the bits under
             // fs::perms::all must be exactly these.
             fs::permissions(f / "f.xml", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
         },
         [](testing::TempFolder& f) {
             EXPECT_EQ(fs::status(f / "f.xml").permissions() & fs::perms::all,
                       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
         },
         true},
        {"an existing file",
         [](testing::TempFolder& f) { f.write("f.xml", "an older and longer content"); },
         [](testing::TempFolder&) {}},
    };
    for (const Row& r : rows) {
        if (r.posix_only && !kPosixFiles) continue;
        testing::TempFolder folder("gc_file_write");
        r.before(folder);
        // This snapshot is taken after `before`, so it includes whatever the row planted.
        const auto before = names_in(folder.path());
        write_file_atomically(folder / "f.xml", std::string_view("new"));
        EXPECT_EQ(folder.read("f.xml"), "new") << r.name;
        r.check(folder);
        // Nothing but the file itself was added.
        auto after = names_in(folder.path());
        // f.xml is dropped from both lists because some rows create it beforehand and others do
        // not; any other new name is a leftover file.
        std::erase(after, "f.xml");
        auto expected = before;
        std::erase(expected, "f.xml");
        EXPECT_EQ(after, expected) << r.name;
    }
}

// Two programs setting parameters of one project at once: each run succeeds,
// and a reader in between always finds a whole ParGen.xml, never an empty one.
TEST(FileWriting, WritersInOtherProcessesNeverShowAnEmptyFile) {
    testing::TempFolder folder("gc_file_race");
    const fs::path project = folder / "Demo";
    // A copy of the sample project gives the writers a complete ParGen.xml from the start.
    fs::copy(fs::path(GATECRAFT_SOURCE_DIR) / "data" / "samples" / "Demo", project, fs::copy_options::recursive);
    const fs::path file = project / "ParGen.xml";

    std::atomic<bool> done{false};
    int reads = 0, torn = 0;
    // The program's own reader, as a third program opening the project would.
    std::thread reader([&] {
        while (!done.load()) {
            std::string text;
            try {
                // A read that throws leaves `text` empty, so it counts as torn, just like a file
                // missing its closing tag.
                text = read_file_text_if_present(file).value_or("");
            } catch (const Error&) {  // a read refused while the file is replaced counts as torn
            }
            ++reads;
            if (text.find("</GeneralParameter>") == std::string::npos) ++torn;
        }
    });
    // Two writers, each a program run after run; a run that fails is kept.
    std::vector<std::string> failures[2];
    std::thread writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = std::thread([&, w] {
            // Writer 0 sets TCP_Port=1001 and writer 1 sets 1002, so both runs keep rewriting the
            // same file.
            const std::vector<std::string> args = {"params", utf8_from_path(project), "--set",
                                                   "TCP_Port=100" + std::to_string(w + 1)};
            // Each writer makes 40 runs, 80 in all, running alongside the reader.
            for (int i = 0; i < 40; ++i) {
                const testing::ProgramRun run = testing::run_cli(args);
                // The output of a failed run is kept for the message below.
                if (run.exit_code != 0) failures[w].push_back(run.output);
            }
        });
    }
    // The writers are joined before `done` is set, so the reader keeps reading for as long as
    // either writer runs.
    for (std::thread& t : writers) t.join();
    done.store(true);
    reader.join();
    // gtest builds the streamed message only when the expectation fails, so f.front() is reached
    // only when there is at least one failure.
    for (const auto& f : failures) EXPECT_TRUE(f.empty()) << f.size() << " runs failed, first: " << f.front();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_EQ(names_in(project).size(), 3u);  // M_Bus.xml, ParGen.xml, bin: no temporary file left
}

// Writing a set of three files where the third cannot be written must throw, naming c.bin. It must
// also leave a.bin, b.bin and the folder's names exactly as they were.
TEST(FileWriting, FailuresLeaveEveryOldFileAndNoTemporaryFile) {
    struct Row {
        const char* name;
        const char* failing;  // the file of the set that cannot be written
        std::function<void(testing::TempFolder&)> before;
        const char* says;
    };
    const Row rows[] = {
        {"a folder in the last file's place", "c.bin",
         [](testing::TempFolder& f) { fs::create_directory(f / "c.bin"); }, "a folder is in its place"},
        {"the last file's folder is missing", "none/c.bin", [](testing::TempFolder&) {},
         "cannot create a temporary file"},
    };
    for (const Row& r : rows) {
        testing::TempFolder folder("gc_file_set");
        folder.write("a.bin", "old a");
        folder.write("b.bin", "old b");
        r.before(folder);
        // In the first row this snapshot already contains the c.bin folder, which must still be
        // there afterwards.
        const auto before = names_in(folder.path());
        const std::vector<uint8_t> bytes = {'n', 'e', 'w'};
        // The failing file is written last, so a.bin and b.bin would already be prepared when the
        // set fails.
        const FileContent files[] = {{folder / "a.bin", bytes}, {folder / "b.bin", bytes}, {folder / r.failing, bytes}};
        const std::string m = error_message([&] { write_files_atomically(files); }, r.name);
        EXPECT_NE(m.find("c.bin"), std::string::npos) << r.name << ": " << m;
        EXPECT_NE(m.find(r.says), std::string::npos) << r.name << ": " << m;
        EXPECT_EQ(folder.read("a.bin"), "old a") << r.name;
        EXPECT_EQ(folder.read("b.bin"), "old b") << r.name;
        // An equal name list means no temporary file from the two earlier files was left behind.
        EXPECT_EQ(names_in(folder.path()), before) << r.name;
    }
}

}  // namespace
}  // namespace gatecraft
