// The serial loader's command line, built in the order the loader reads it.
#include "update/serial_update.h"

#include <array>
#include <string_view>

namespace gatecraft {
namespace {

struct LoaderRow {
    int profile;
    std::string_view program;   // without the ".exe" of Windows
    std::string_view firmware;  // file in MASTER; empty: the MASTER folder itself
};

constexpr std::array<LoaderRow, 6> kLoaders{{
    {1, "Romloader7410", "sim7410.sim"},
    {1001, "Romloader7410", "sim7410.sim"},
    {2, "Romloader7420", ""},
    {3, "Romloader7430", "sim7430.sim"},
    {4, "Romloader7440", "sim7440.sim"},
    {5, "Romloader7450", "sim7450.sim"},
}};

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
    const LoaderRow* row = nullptr;
    for (const auto& r : kLoaders)
        if (r.profile == profile) row = &r;
    if (!row) return std::nullopt;
    const char sep = separator(style);

    LoaderLaunch launch;
    launch.program = workspace + sep + std::string(row->program) + (style == PathStyle::Windows ? ".exe" : "");
    const std::string firmware =
        row->firmware.empty() ? master_folder + sep : master_folder + sep + std::string(row->firmware);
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
