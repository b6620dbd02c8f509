// The serial loader's command line, built in the order the loader reads it.
#include "common/utf8_path.h"
#include "update/serial_update.h"

#include <string_view>
#include <system_error>

#include "common/gateway_interface.h"
#include "common/loader_command_line.h"
#include "common/profile.h"
#include "common/project_files.h"

namespace gatecraft {
namespace {

// The refusal's words in the text table.
constexpr int kTextImageEmpty = 823;
constexpr int kTextImageHas = 824;
constexpr int kTextImageBytesButAtMost = 825;
constexpr int kTextConfigurationRegion = 826;

// Only the Windows style joins with a backslash; Posix, and any other value, joins with '/'.
char separator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

// An unticked option still takes its place as the skip word, so the loader always gets seven
// arguments in one fixed order; with read_firmware false, for example, the third argument is
// kSkip.
std::string option_word(bool on, std::string_view word) { return std::string(on ? word : loader_words::kSkip); }

}  // namespace

// On Windows, "COM3" becomes "\\.\COM3". On Posix, "ttyUSB0" becomes "/dev/ttyUSB0", while
// "/dev/ttyS0" already starts with '/' and is kept as it is.
std::string port_device_path(const std::string& port_name, PathStyle style) {
    switch (style) {
        case PathStyle::Windows: return "\\\\.\\" + port_name;
        case PathStyle::Posix: return port_name.starts_with('/') ? port_name : "/dev/" + port_name;
    }
    // This is reached only for a PathStyle value outside the two cases, and the name then comes
    // back unchanged.
    return port_name;
}

std::optional<LoaderLaunch> serial_update_launch(int profile, PathStyle style, const std::string& workspace,
                                                 const std::string& master_folder,
                                                 const std::string& project_folder, const std::string& port_name,
                                                 const SerialUpdateOptions& options) {
    // The model table names each serial model's loader and its firmware image.
    const ModelCapabilities* caps = find_capabilities(profile);
    // When the model has no entry or an empty loader name, the profile has no serial loader, so
    // there is nothing to launch.
    if (!caps || caps->serial_loader.empty()) return std::nullopt;
    const char sep = separator(style);

    LoaderLaunch launch;
    // On Windows, workspace "C:\W" and loader "L" give "C:\W\L.exe"; on Posix the program name
    // gets no suffix.
    launch.program = workspace + sep + std::string(caps->serial_loader) + (style == PathStyle::Windows ? ".exe" : "");
    // A model without a firmware file name passes the master folder itself, ending in the
    // separator.
    const std::string firmware =
        caps->serial_firmware.empty() ? master_folder + sep : master_folder + sep + std::string(caps->serial_firmware);
    // The bin folder path ends in the separator, as the loader receives it.
    const std::string bin = project_folder + sep + std::string(kBinFolderName) + sep;
    launch.arguments = {port_device_path(port_name, style),
                        option_word(options.firmware, loader_words::kWriteFirmware),
                        option_word(options.read_firmware, loader_words::kReadFirmware),
                        option_word(options.configuration, loader_words::kWriteConfiguration),
                        option_word(options.read_configuration, loader_words::kReadConfiguration),
                        firmware,
                        bin};
    // The first five arguments are the port and the four option words. Each goes in unquoted,
    // followed by a blank, and the two folder paths follow in double quotes. This depends on the
    // arguments list above keeping exactly this order.
    for (size_t i = 0; i < 5; ++i) launch.command_line += launch.arguments[i] + ' ';
    launch.command_line += '"' + firmware + "\" \"" + bin + '"';
    return launch;
}

bool updates_by_serial_loader(int profile, int device_variant) {
    const ProfileInfo* info = find_profile(profile);
    if (!info) return false;
    switch (info->update_path) {
        // For a profile whose road depends on the variant, variant 1 means another road, and every
        // other value, 0 included, counts as serial.
        case UpdatePath::ByDeviceVariant: return device_variant != 1;
        case UpdatePath::Serial: return true;
        case UpdatePath::Ethernet: return false;
    }
    // This is reached only for an UpdatePath value outside the three cases.
    return false;
}

std::optional<std::string> serial_configuration_too_large(int profile, int device_variant, uintmax_t bank_size) {
    // Only the 7410's loader and its region are known here.
    const ModelCapabilities* model = find_capabilities(profile);
    // A model with any other loader name, or no model entry, has no limit checked here.
    if (!model || model->serial_loader != "Romloader7410") return std::nullopt;
    if (!updates_by_serial_loader(profile, device_variant)) return std::nullopt;
    // A bank exactly the size of the region still fits; one byte more produces the message.
    if (bank_size <= gateway::kConfigurationRegionSize) return std::nullopt;
    return std::string(gateway::kImageBank) + " has " + std::to_string(bank_size) +
           " bytes, but the serial update writes at most " + std::to_string(gateway::kConfigurationRegionSize) +
           " bytes (the gateway's configuration region): fewer meters or variables, or the Ethernet update";
}

std::optional<std::string> serial_configuration_finding(const compiler::CompiledImages& images) {
    const compiler::Image* bank = images.find(gateway::kImageBank);
    // Without a compiled bank image there is nothing to measure, so there is no finding.
    if (!bank) return std::nullopt;
    return serial_configuration_too_large(images.profile, images.device_variant, bank->bytes.size());
}

namespace {

// The size of an image file, or why it cannot be written.
std::optional<SerialUpdateRefusal> image_problem(const std::filesystem::path& file, uintmax_t& size) {
    using Kind = SerialUpdateRefusal::Kind;
    std::error_code ec;
    // The error_code overload does not throw. On failure the reported type is not regular, so the
    // check below lets the file pass.
    const auto status = std::filesystem::status(file, ec);
    // Missing files are the loader's to report; a folder is what some loaders take.
    if (status.type() != std::filesystem::file_type::regular) return std::nullopt;
    // `size` is written only for a regular file; for anything else the caller's value is left
    // untouched.
    size = std::filesystem::file_size(file, ec);
    if (ec) return SerialUpdateRefusal{Kind::Unreadable, file, 0, ec.message()};
    // An empty image is refused, because the loader would write nothing.
    if (size == 0) return SerialUpdateRefusal{Kind::Empty, file, 0, {}};
    return std::nullopt;
}

}  // namespace

std::optional<SerialUpdateRefusal> serial_update_refusal(int profile, const std::filesystem::path& firmware_file,
                                                         const std::filesystem::path& bin_folder,
                                                         const SerialUpdateOptions& options) {
    uintmax_t size = 0;
    // The firmware image is checked only when its box is ticked.
    if (options.firmware)
        if (auto problem = image_problem(firmware_file, size)) return problem;
    // With configuration unticked, bank.bin is never looked at, even if it is present.
    if (!options.configuration) return std::nullopt;
    // This reset is needed because image_problem leaves `size` unchanged for a file that is not
    // regular. Without it, a missing bank.bin would be measured with the firmware's size.
    size = 0;
    const std::filesystem::path bank = bin_folder / gateway::kImageBank;
    if (auto problem = image_problem(bank, size)) return problem;
    // The step runs on the serial road: the variant does not matter any more.
    if (!serial_configuration_too_large(profile, 0, size)) return std::nullopt;
    return SerialUpdateRefusal{SerialUpdateRefusal::Kind::TooLarge, bank, size, {}};
}

std::string serial_refusal_text(const TextSource& texts, const SerialUpdateRefusal& refusal) {
    switch (refusal.kind) {
        case SerialUpdateRefusal::Kind::Unreadable:
            // This wording is fixed rather than taken from the text table, and it carries the
            // system's reason unchanged.
            return "Cannot read file \"" + utf8_from_path(refusal.file) + "\": " + refusal.error;
        case SerialUpdateRefusal::Kind::Empty:
            return "\"" + utf8_from_path(refusal.file) + "\"" + texts[kTextImageEmpty];
        case SerialUpdateRefusal::Kind::TooLarge:
            return std::string(gateway::kImageBank) + texts[kTextImageHas] + std::to_string(refusal.size) +
                   texts[kTextImageBytesButAtMost] + std::to_string(gateway::kConfigurationRegionSize) +
                   texts[kTextConfigurationRegion];
    }
    // This is reached only for a Kind value outside the three cases, and it gives an empty text.
    return {};
}

}  // namespace gatecraft
