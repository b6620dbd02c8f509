// The loader's automatic run, its command line and the read-back files.
#include "common/utf8_path.h"
#include "loader/auto_update.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <ctime>
#include <fstream>

#include "common/gateway_interface.h"
#include "common/loader_command_line.h"
#include "loader/boot_protocol.h"

namespace gatecraft::loader {

namespace fs = std::filesystem;

std::string status_log_line(StatusLine line, Status status) {
    std::string out(line_label(line));
    out += ' ';
    out += status_text(status);
    return out;
}

namespace {

// Removes every occurrence of the option, wherever it stands, so the remaining words keep fixed
// positions; the flag is set only when a pointer is given, and loader_mode passes none.
std::vector<std::string> without_options(const std::vector<std::string>& args, bool* close_when_done) {
    std::vector<std::string> out;
    for (const auto& a : args) {
        if (a == kCloseWhenDoneOption) {
            if (close_when_done) *close_when_done = true;
        } else {
            out.push_back(a);
        }
    }
    return out;
}

// A missing position is false; the argument is upper-cased before comparing, so only a word given
// in upper case can match.
bool word_is(const std::vector<std::string>& args, size_t index, std::string_view word) {
    if (index >= args.size()) return false;
    std::string upper = args[index];
    std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper == word;
}

}  // namespace

// Positions are fixed: 0 port, 1 and 2 firmware write and read-back, 3 and 4 configuration write
// and read-back, 5 firmware file, 6 configuration folder; absent positions read as empty strings,
// and a read-back word counts only behind its write word.
LoaderArguments parse_loader_arguments(const std::vector<std::string>& raw) {
    LoaderArguments a;
    const auto args = without_options(raw, &a.close_when_done);
    auto at = [&](size_t i) { return i < args.size() ? args[i] : std::string(); };
    a.port = at(0);
    a.fw = word_is(args, 1, loader_words::kWriteFirmware);
    a.fr = a.fw && word_is(args, 2, loader_words::kReadFirmware);
    a.pw = word_is(args, 3, loader_words::kWriteConfiguration);
    a.pr = a.pw && word_is(args, 4, loader_words::kReadConfiguration);
    a.firmware_file = path_from_utf8(at(5));
    a.config_folder = at(6);
    return a;
}

// Only the option, or nothing at all, gives Service; any other arguments give Automatic only when
// a firmware or configuration write word is in its place.
LoaderMode loader_mode(const std::vector<std::string>& raw) {
    const auto args = without_options(raw, nullptr);
    if (args.empty()) return LoaderMode::Service;
    const LoaderArguments a = parse_loader_arguments(args);
    return a.fw || a.pw ? LoaderMode::Automatic : LoaderMode::NothingToDo;
}

// Works character by character; have_token lets a bare pair of quotes produce an empty argument,
// and consecutive blanks produce nothing.
std::vector<std::string> split_command_line(std::string_view line) {
    std::vector<std::string> out;
    std::string current;
    bool in_quotes = false;
    bool have_token = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\') {
            // Counts the whole run of backslashes so the decision about the quote after it uses
            // the run's parity.
            size_t run = 1;
            while (i + run < line.size() && line[i + run] == '\\') ++run;
            const bool quote_follows = i + run < line.size() && line[i + run] == '"';
            const size_t after_quote = i + run + 1;
            const bool ends_argument = after_quote >= line.size() || line[after_quote] == ' ' || line[after_quote] == '\t';
            if (!quote_follows) {
                current.append(run, '\\');  // a folder's backslashes, as they are
            } else if (run % 2 == 0) {
                current.append(run / 2, '\\');  // doubled before a quote; the quote itself follows
            } else if (in_quotes && ends_argument) {
                current.append(run, '\\');  // "C:\bin\" as written by hand: the backslash ends the folder
            } else {
                current.append(run / 2, '\\');
                current.push_back('"');  // an escaped quote, part of the argument
                // The escaped quote is consumed together with the backslashes.
                ++run;
            }
            have_token = true;
            // Skips the rest of the run; the loop's own increment moves past its last character.
            i += run - 1;
        } else if (c == '"') {
            in_quotes = !in_quotes;
            have_token = true;
        } else if ((c == ' ' || c == '\t') && !in_quotes) {
            if (have_token) out.push_back(current);
            current.clear();
            have_token = false;
        } else {
            current.push_back(c);
            have_token = true;
        }
    }
    if (have_token) out.push_back(current);
    return out;
}

fs::path configuration_image(const LoaderArguments& args) { return path_from_utf8(args.config_folder) / gateway::kImageBank; }

LocalTime local_time_now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const std::tm tm = *std::localtime(&t);
    // Milliseconds since the epoch modulo 1000 give the sub-second part that std::tm cannot hold.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms)};
}

fs::path readback_file_name(const fs::path& folder, std::string_view prefix, const LocalTime& t) {
    std::string name(prefix);
    // Numbers are appended without padding or separators, so month 3 and day 5 become "35".
    for (int v : {t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond}) name += std::to_string(v);
    name += ".b79";
    return folder / name;
}

bool Compare_Files(const fs::path& written, const fs::path& read_back) {
    bool equal = false;
    {
        std::ifstream a(written, std::ios::binary);
        std::ifstream b(read_back, std::ios::binary);
        std::error_code ec;
        const auto length = fs::file_size(written, ec);
        // A written file that cannot be opened or sized counts as different.
        if (a && b && !ec) {
            equal = true;
            std::array<char, 200> pa{}, pb{};
            uintmax_t left = length;
            while (left > 0 && equal) {
                // Reads at most 200 bytes at a time and never past the written length, so a
                // read-back file longer than the written one can still be equal.
                const auto piece = static_cast<std::streamsize>(std::min<uintmax_t>(left, pa.size()));
                a.read(pa.data(), piece);
                const std::streamsize got = a.gcount();
                b.read(pb.data(), got);
                // A file read back that is shorter than the written one differs.
                if (got == 0 || b.gcount() != got || !std::equal(pa.begin(), pa.begin() + got, pb.begin())) {
                    equal = false;
                }
                left -= static_cast<uintmax_t>(got);
            }
        }
    }
    std::error_code ignored;
    fs::remove(read_back, ignored);
    return equal;
}

namespace {

// "not found" only for a file that is not there; one that cannot be reached
// goes on to fail its write with "Error".
bool file_exists(const fs::path& file) {
    std::error_code ec;
    // On an error other than absence the status type is not not_found, so the file counts as
    // present.
    return fs::status(file, ec).type() != fs::file_type::not_found;
}

struct Phase {
    StatusLine line;
    Region region;
    fs::path image;
    bool read_back;
    fs::path readback_folder;
    std::string_view readback_prefix;
};

// Writes one image and, when asked, reads it back and compares. Returns the
// final status of its line (already shown).
Status run_phase(const Phase& p, ArmSerEngine& worker, AutoUpdateHost& host) {
    // Shows and returns the status, so "return show(...)" does both.
    auto show = [&](Status s) {
        host.show_status(p.line, s);
        return s;
    };
    int64_t size = 0;
    // size is filled only when the image could be read; it feeds the too-large message and the
    // read-back length.
    const int started = worker.Start_Write(p.region, p.image, size);
    const bool written = started == kStartOk;
    if (written) {
        show(Status::WriteInProgress);
        host.start_progress_timer();
    } else if (started == kStartTooLarge) {
        host.explain(p.line, utf8_from_path(p.image.filename()) + " has " + std::to_string(size) +
                                 " bytes, the region holds " + std::to_string(region_size(p.region)));
        show(Status::TooLarge);
    } else {
        if (started == kStartEmptyFile) host.explain(p.line, utf8_from_path(p.image.filename()) + " is empty");
        show(Status::Error);
    }
    host.wait_transfer();
    host.wait_ms(kPhaseWaitMs);
    // While closing, no final status is shown.
    if (host.closing()) return Status::Error;
    if (!written) return started == kStartTooLarge ? Status::TooLarge : Status::Error;
    if (worker.failed()) return show(Status::Error);
    if (!p.read_back) return show(Status::Ok);

    host.set_progress(0);
    const fs::path copy = readback_file_name(p.readback_folder, p.readback_prefix, host.now());
    // The read-back uses the written size, so it stops at the block holding the last byte; the
    // file may carry padding past the written length, which the comparison ignores.
    const bool reading = worker.Start_Read(p.region, copy, size) == kStartOk;
    if (reading) {
        show(Status::ReadInProgress);
        host.start_progress_timer();
    } else {
        show(Status::Error);
    }
    host.wait_transfer();
    if (!reading) return Status::Error;
    // A partial read-back file is removed; when the window is closing, the line keeps its last
    // status.
    if (host.closing() || worker.failed()) {
        std::error_code ignored;
        fs::remove(copy, ignored);
        return host.closing() ? Status::Error : show(Status::Error);
    }
    return show(Compare_Files(p.image, copy) ? Status::Ok : Status::ErrorAfterRead);
}

}  // namespace

void Auto_Update(const LoaderArguments& args, AutoUpdateHost& host) {
    host.show_status(StatusLine::Init, Status::Waiting);
    host.show_status(StatusLine::Firmware, args.fw ? Status::Waiting : Status::NotUsed);
    host.show_status(StatusLine::Project, args.pw ? Status::Waiting : Status::NotUsed);

    // The port is opened in the worker, so its outcome is only checked after the fixed wait.
    ArmSerEngine& worker = host.start_worker(args.port);
    host.wait_ms(kPortOpenWaitMs);
    if (host.closing()) return;
    // port_open is 1 only when the transport opened the port.
    if (worker.port_open() != 1) {
        host.show_status(StatusLine::Init, Status::DeviceNotFound);
        return;
    }

    // The worker has only just started, so this start finds it idle.
    worker.Start_Read_Protection();
    host.start_progress_timer();
    host.wait_transfer();
    if (host.closing()) return;
    // No valid answer is no device: the zeros of a missing reply must not
    // pass for a protection word that allows writing.
    if (worker.error()) {
        host.show_status(StatusLine::Init, Status::DeviceNotFound);
        return;
    }
    // The protection word is read even when the port answers, and writing stops on all three lines
    // when it forbids it.
    if (!protection_allows_write(worker.protection_word())) {
        for (StatusLine line : {StatusLine::Init, StatusLine::Firmware, StatusLine::Project})
            host.show_status(line, Status::Protection);
        return;
    }
    host.show_status(StatusLine::Init, Status::Ok);
    host.wait_ms(kPhaseWaitMs);
    if (host.closing()) return;

    Status firmware = Status::NotUsed;
    if (args.fw) {
        if (!file_exists(args.firmware_file)) {
            firmware = Status::FileFirmwareNotFound;
            host.show_status(StatusLine::Firmware, firmware);
        } else {
            firmware = run_phase({StatusLine::Firmware, Region::Firmware, args.firmware_file, args.fr,
                                  args.firmware_file.parent_path(), "USB"},
                                 worker, host);
        }
    }
    host.wait_ms(kPhaseWaitMs);
    if (host.closing()) return;
    // A failed firmware phase, including a missing file, leaves the configuration line on Waiting.
    if (firmware != Status::Ok && firmware != Status::NotUsed) return;

    if (!args.pw) return;
    // Resets the progress bar left by the firmware phase before the configuration phase.
    host.set_progress(0);
    host.start_progress_timer();
    const fs::path bank = configuration_image(args);
    if (!file_exists(bank)) {
        host.show_status(StatusLine::Project, Status::FileProjectNotFound);
        return;
    }
    // The configuration phase is the last, so its status needs no further handling here.
    run_phase({StatusLine::Project, Region::Configuration, bank, args.pr, path_from_utf8(args.config_folder), "ParGen_"},
              worker, host);
}

}  // namespace gatecraft::loader
