// Romloader7410's automatic run and what surrounds it: the command line, the
// mode at start, the three status lines with their texts and colours, the
// names of the files read back and their comparison. The window supplies an
// AutoUpdateHost (timers, waits that keep it alive, the worker thread); the
// run itself is plain C++ so tests drive it against a simulated device.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "loader/arm_ser.h"

namespace gatecraft::loader {

inline constexpr std::string_view kLoaderCaption = "CFG7410 Serial Update";
inline constexpr std::string_view kLoaderVersion = "Ver. 1.101";
inline constexpr std::string_view kNothingToDoMessage = "Error!!! No update must do into device.";
// Not part of what the configurator passes: asks the program to close its
// window when the run is over, for unattended runs (tests, demo, benchmark).
inline constexpr std::string_view kCloseWhenDoneOption = "--close-when-done";

// The run's fixed waits: for the worker to open the port, and between phases.
inline constexpr int kPortOpenWaitMs = 1200;
inline constexpr int kPhaseWaitMs = 500;

enum class StatusLine { Init, Firmware, Project };

enum class Status {
    Waiting,
    Ok,
    DeviceNotFound,
    Protection,
    NotUsed,
    WriteInProgress,
    ReadInProgress,
    Error,
    ErrorAfterRead,
    FileFirmwareNotFound,
    FileProjectNotFound,
    TooLarge,  // the image does not fit its region: said at the desk, not left to the device
};

struct Rgb {
    uint8_t red, green, blue;
    bool operator==(const Rgb&) const = default;
};

std::string_view line_label(StatusLine line);
std::string_view status_text(Status status);
Rgb status_colour(Status status);
// "FIRMWARE : Write in Progress...", as the run's log prints it.
std::string status_log_line(StatusLine line, Status status);
// A line that ends showing this status ended well ("OK" or "Not Used").
bool status_is_success(Status status);

enum class LoaderMode { Service, Automatic, NothingToDo };

struct LoaderArguments {
    std::string port;
    bool fw = false;
    bool fr = false;  // only with fw
    bool pw = false;
    bool pr = false;  // only with pw
    std::filesystem::path firmware_file;
    std::string config_folder;
    bool close_when_done = false;
};

// The program's arguments without the program name.
LoaderMode loader_mode(const std::vector<std::string>& args);
LoaderArguments parse_loader_arguments(const std::vector<std::string>& args);

// Splits a raw command line: blanks separate, a pair of double quotes groups
// blanks into one argument and is removed. Backslashes are ordinary
// characters except before a quote, where Windows' rules apply as the
// configurator's launcher writes them (windows_command_line, Qt's QProcess):
// 2n backslashes and a quote are n backslashes and a grouping quote, 2n+1
// are n backslashes and a quote of the argument's own. A quoted argument
// that ends in a single backslash, as "C:\bin\" written by hand, keeps it:
// Windows' folder names hold no quote, so that quote can only close.
std::vector<std::string> split_command_line(std::string_view line);

// "bank.bin" in the configuration folder.
std::filesystem::path configuration_image(const LoaderArguments& args);

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
LocalTime local_time_now();

// folder / prefix + year month day hour minute second millisecond (decimal,
// no leading zeros) + ".b79".
std::filesystem::path readback_file_name(const std::filesystem::path& folder, std::string_view prefix,
                                         const LocalTime& t);

// Compares the file read back with the written one over the written file's
// length; deletes the file read back in every case.
bool Compare_Files(const std::filesystem::path& written, const std::filesystem::path& read_back);

class AutoUpdateHost {
public:
    virtual ~AutoUpdateHost() = default;
    virtual void show_status(StatusLine line, Status status) = 0;
    virtual void set_progress(int percent) = 0;
    // Creates and starts the worker for the port; the port is opened in it.
    virtual ArmSerEngine& start_worker(const std::string& port) = 0;
    // A fixed wait during which the window stays alive.
    virtual void wait_ms(int ms) = 0;
    // Turns the progress timer on; it turns itself off when the worker is Idle.
    virtual void start_progress_timer() = 0;
    // Waits until the progress timer has turned itself off.
    virtual void wait_transfer() = 0;
    // The user closed the window: the run ends at once.
    virtual bool closing() const = 0;
    virtual LocalTime now() = 0;
    // Why a line shows what it shows, when its text alone cannot say it (the
    // sizes of an image too large for its region).
    virtual void explain(StatusLine /*line*/, const std::string& /*why*/) {}
};

void Auto_Update(const LoaderArguments& args, AutoUpdateHost& host);

}  // namespace gatecraft::loader
