// What the serial update window starts: the model's loader program in the
// workspace and its seven arguments (port, the four option words, the
// firmware image and the project's bin folder).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/text_source.h"
#include "compiler/compile_bin.h"

namespace gatecraft {

// How paths and the port are written: Windows joins with a backslash and
// names ports "\\.\COMn"; elsewhere paths use "/" and ports are device paths.
enum class PathStyle { Windows, Posix };

struct SerialUpdateOptions {
    bool firmware = true;            // CB_Firmware
    bool read_firmware = true;       // CB_Read_Firm
    bool configuration = true;       // CB_Conf
    bool read_configuration = true;  // CB_Read_Conf
};

struct LoaderLaunch {
    std::string program;
    std::vector<std::string> arguments;
    // The same arguments as one command line, folders in double quotes.
    std::string command_line;
};

// The port's device path: "\\.\" + name on Windows; elsewhere a name that is
// already a path stays as it is and a bare name lies in /dev.
std::string port_device_path(const std::string& port_name, PathStyle style);

// Nothing for the profiles whose update does not go through a serial loader (6, 7, 1007).
std::optional<LoaderLaunch> serial_update_launch(int profile, PathStyle style, const std::string& workspace,
                                                 const std::string& master_folder,
                                                 const std::string& project_folder, const std::string& port_name,
                                                 const SerialUpdateOptions& options);

// Whether the profile's images go into the gateway through the serial loader
// (for the 7410, the device variant of ParGen.xml decides).
bool updates_by_serial_loader(int profile, int device_variant);

// bank.bin that the serial road cannot carry: the 7410's loader writes it
// into the configuration region (16384 bytes). A message naming both sizes,
// or nothing when it fits, when the update does not go this way, or when the
// profile's loader has a region of its own.
std::optional<std::string> serial_configuration_too_large(int profile, int device_variant, uintmax_t bank_size);

// What `check` says of compiled images whose bank.bin the serial road cannot
// carry; nothing when it fits or the update does not go that way.
std::optional<std::string> serial_configuration_finding(const compiler::CompiledImages& images);

// Why step 4 must not start the loader with these files: an image that
// cannot be read or is empty (nothing would be written, yet shown as done), or
// bank.bin too large for the serial road. The window words it from the text
// table, so a language file translates it.
struct SerialUpdateRefusal {
    enum class Kind { Unreadable, Empty, TooLarge };
    Kind kind = Kind::Empty;
    std::filesystem::path file;
    uintmax_t size = 0;  // TooLarge: the size of bank.bin
    std::string error;   // Unreadable: the system's reason
};

// Nothing when the loader may start.
std::optional<SerialUpdateRefusal> serial_update_refusal(int profile, const std::filesystem::path& firmware_file,
                                                         const std::filesystem::path& bin_folder,
                                                         const SerialUpdateOptions& options);

// The refusal in the texts of the table in use (the system's reason for an
// unreadable file stays as the system words it).
std::string serial_refusal_text(const TextSource& texts, const SerialUpdateRefusal& refusal);

}  // namespace gatecraft
