// What the serial update window starts: the model's loader program in the
// workspace and its seven arguments (port, the four option words, the
// firmware image and the project's bin folder).
#pragma once

#include <optional>
#include <string>
#include <vector>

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

}  // namespace gatecraft
