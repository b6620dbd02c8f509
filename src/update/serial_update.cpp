// The serial loader's command line, built in the order the loader reads it.
#include "update/serial_update.h"

#include <string_view>

#include "common/loader_command_line.h"
#include "common/profile.h"
#include "common/project_files.h"

namespace gatecraft {
namespace {

char separator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

std::string option_word(bool on, std::string_view word) { return std::string(on ? word : loader_words::kSkip); }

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
    const std::string bin = project_folder + sep + std::string(kBinFolderName) + sep;
    launch.arguments = {port_device_path(port_name, style),
                        option_word(options.firmware, loader_words::kWriteFirmware),
                        option_word(options.read_firmware, loader_words::kReadFirmware),
                        option_word(options.configuration, loader_words::kWriteConfiguration),
                        option_word(options.read_configuration, loader_words::kReadConfiguration),
                        firmware,
                        bin};
    for (size_t i = 0; i < 5; ++i) launch.command_line += launch.arguments[i] + ' ';
    launch.command_line += '"' + firmware + "\" \"" + bin + '"';
    return launch;
}

}  // namespace gatecraft
