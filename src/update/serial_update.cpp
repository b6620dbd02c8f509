// The serial loader's command line, built in the order the loader reads it.
#include "update/serial_update.h"

#include <string_view>

#include "common/profile.h"

namespace gatecraft {
namespace {

char separator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

}  // namespace

std::string port_device_path(const std::string& port_name, PathStyle style) {
    switch (style) {
        case PathStyle::Windows: return "\\\\.\\" + port_name;
        case PathStyle::Posix: return port_name.starts_with('/') ? port_name : "/dev/" + port_name;
    }
    return port_name;
}

std::optional<LoaderLaunch> serial_update_launch(int profile, PathStyle style, const std::string& workspace,
                                                 const std::string& master_folder,
                                                 const std::string& project_folder, const std::string& port_name,
                                                 const SerialUpdateOptions& options) {
    // The model table names each serial model's loader and its firmware image.
    const ModelCapabilities* caps = find_capabilities(profile);
    if (!caps || caps->serial_loader.empty()) return std::nullopt;
    const char sep = separator(style);

    LoaderLaunch launch;
    launch.program = workspace + sep + std::string(caps->serial_loader) + (style == PathStyle::Windows ? ".exe" : "");
    const std::string firmware =
        caps->serial_firmware.empty() ? master_folder + sep : master_folder + sep + std::string(caps->serial_firmware);
    const std::string bin = project_folder + sep + "bin" + sep;
    launch.arguments = {port_device_path(port_name, style),
                        options.firmware ? "FW" : "NO",
                        options.read_firmware ? "FR" : "NO",
                        options.configuration ? "PW" : "NO",
                        options.read_configuration ? "PR" : "NO",
                        firmware,
                        bin};
    for (size_t i = 0; i < 5; ++i) launch.command_line += launch.arguments[i] + ' ';
    launch.command_line += '"' + firmware + "\" \"" + bin + '"';
    return launch;
}

}  // namespace gatecraft
