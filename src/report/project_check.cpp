// The project check: see project_check.h.
#include "report/project_check.h"

#include <optional>

#include "common/error.h"
#include "common/project_files.h"
#include "network/network_check.h"
#include "network/network_file.h"
#include "parameters/pargen.h"
#include "update/serial_update.h"

namespace gatecraft::report {

ProjectCheck check_project(const std::filesystem::path& folder, int profile, const TextSource& texts) {
    ProjectCheck result;
    const Network network = load_network(folder / kMBusFileName, profile);
    const int device_variant = load_device_variant(folder / kParGenFileName, profile);
    for (const NetworkFinding& f : check_network(network, profile, device_variant, texts)) {
        result.lines.push_back(f.line);
    }
    result.warnings = unscaled_value_warnings(network);
    // What the editor's rules cannot see but the compilation refuses (the data
    // area, the image size, the wireless meter slots, attributes the compiler
    // requires): the same compilation "compile" runs, with nothing written.
    // A bank.bin too large for the serial update is said from the same images.
    std::optional<std::string> serial;
    try {
        result.images = compiler::Compile_Bin(folder, profile, compiler::project_device_variant(folder, profile));
        serial = serial_configuration_finding(*result.images);
    } catch (const Error& e) {
        result.lines.push_back(std::string("Compilation refused: ") + e.what());
    }
    if (serial) result.lines.push_back(*serial);
    return result;
}

}  // namespace gatecraft::report
