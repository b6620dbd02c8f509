// Compile_Bin and Save_Bin: see compile_bin.h.
#include "common/utf8_path.h"
#include "compiler/compile_bin.h"

#include <optional>

#include "common/atomic_file.h"
#include "common/error.h"
#include "common/gateway_interface.h"
#include "common/profile.h"
#include "common/project_files.h"
#include "common/xml_util.h"
#include "compiler/bank_images.h"
#include "compiler/general_view.h"
#include "parameters/pargen.h"

namespace gatecraft::compiler {
namespace fs = std::filesystem;

namespace {

// Appends one named image; the order of these calls is the order in which Save_Bin later writes
// the files.
void add(CompiledImages& out, std::string_view name, std::vector<uint8_t> bytes) {
    out.images.push_back({std::string(name), std::move(bytes)});
}

// Moves the records out of `image`, so its wired and wireless lists are left moved-from. Its rules
// become the register map's source in `out`.
void keep_network(CompiledImages& out, NetworkImage& image) {
    out.rules = image.rules;
    out.wired = std::move(image.wired);
    out.wireless = std::move(image.wireless);
}

// bank1.bin and bank2.bin of the newer generation.
void add_general_images(CompiledImages& out, const CompileInput& in) {
    // No ESP32 pair is built here (false). The network is read once and handed over by value.
    GeneralImages g = build_general_images(in, false, read_general_network(in));
    add(out, gateway::kImageBank1, std::move(g.bank1));
    add(out, gateway::kImageBank2, std::move(g.bank2.bytes));
    // With no bank.bin in this family, bank2's network is the one the register map is built from.
    keep_network(out, g.bank2);
}

// bank.bin of the serial Modbus models.
void add_serial_bank(CompiledImages& out, const CompileInput& in) {
    // The serial bank reads its own network from M_Bus.xml, so nothing is passed in beyond the
    // input.
    NetworkImage bank = build_bank_serial(in);
    add(out, gateway::kImageBank, std::move(bank.bytes));
    keep_network(out, bank);
}

}  // namespace

// Linear search by exact name; the first match wins, and the result is null when no image carries
// that name.
const Image* CompiledImages::find(std::string_view name) const {
    for (const auto& i : images) {
        if (i.name == name) return &i;
    }
    return nullptr;
}

fs::path bin_folder_of(const fs::path& project_folder) { return project_folder / kBinFolderName; }

int project_device_variant(const fs::path& project_folder, int profile) {
    return load_device_variant(project_folder / kParGenFileName, profile);
}

namespace {

// The whole file, or nothing when it truly does not exist: a file that
// cannot be reached must never compile as an empty project.
std::optional<std::string> read_if_present(const fs::path& file) { return read_file_text_if_present(file); }

// Declared ahead so that both Compile_Bin and compile_project_text can end in the same builder.
CompiledImages compile(const GeneralView& general, const pugi::xml_document* mbus, const fs::path& mbus_file,
                       int profile, int device_variant);

}  // namespace

CompiledImages Compile_Bin(const fs::path& project_folder, int profile, int device_variant) {
    // Called only for its check, so a bad profile fails before the folder is touched.
    profile_info(profile);  // an unknown profile is an error before anything is read
    std::error_code ec;
    // The error_code overload turns a folder that cannot be examined into the same "not found"
    // error instead of a filesystem exception.
    if (!fs::is_directory(project_folder, ec)) {
        throw Error("Project folder \"" + utf8_from_path(project_folder) + "\" not found");
    }
    const fs::path pargen_file = project_folder / kParGenFileName;
    // A missing ParGen.xml yields nullopt, which GeneralView::parse turns into the defaults.
    const std::optional<std::string> pargen = read_if_present(pargen_file);
    const GeneralView general = GeneralView::parse(pargen, pargen_file, profile);

    // Each file is read once; the network is parsed inside its own bytes.
    const fs::path mbus_file = project_folder / kMBusFileName;
    // `mbus_text` must stay alive until compile returns, since the document is parsed in place
    // over it.
    std::optional<std::string> mbus_text = read_if_present(mbus_file);
    std::optional<pugi::xml_document> mbus;
    if (mbus_text) mbus.emplace(parse_xml_in_place(*mbus_text, mbus_file));
    return compile(general, mbus ? &*mbus : nullptr, mbus_file, profile, device_variant);
}

CompiledImages compile_project_text(const ProjectText& project, int profile, int device_variant) {
    profile_info(profile);
    const GeneralView general = GeneralView::parse(project.pargen, project.folder / kParGenFileName, profile);
    const fs::path mbus_file = project.folder / kMBusFileName;
    std::optional<pugi::xml_document> mbus;
    // Parsed without the in-place form, since the text is a view of the caller's memory.
    if (project.mbus) mbus.emplace(parse_xml(*project.mbus, mbus_file));
    return compile(general, mbus ? &*mbus : nullptr, mbus_file, profile, device_variant);
}

namespace {

CompiledImages compile(const GeneralView& general, const pugi::xml_document* mbus, const fs::path& mbus_file,
                       int profile, int device_variant) {
    // Holds a reference to `general` and a possibly null pointer to the document, both owned by
    // the caller's frame.
    const CompileInput in{mbus, mbus_file, general, profile};

    CompiledImages out;
    out.profile = profile;
    switch (capabilities(profile).images) {
        case ImageFamily::Model7410: {
            // The 7410 takes its variant from ParGen.xml, ignoring the `device_variant` argument.
            out.device_variant = general.device_variant();
            // The Ethernet 7410 reads its meters as the general images do: read once.
            NetworkRead net = read_general_network(in);
            const bool extended = device_variant_of(out.device_variant) == DeviceVariant::Ethernet;
            // `net.wired` is copied here before `net` is moved into the general images; swapping
            // the two lines would build bank.bin from an emptied list.
            NetworkImage bank = build_bank_7410(in, extended, net.wired);
            GeneralImages g = build_general_images(in, true, std::move(net));
            add(out, gateway::kImageBank1, std::move(g.bank1));
            add(out, gateway::kImageBank2, std::move(g.bank2.bytes));
            add(out, gateway::kImageBank, std::move(bank.bytes));
            // The ESP32 pair comes last, after the three standard images.
            add(out, gateway::kImageBank1Esp32, std::move(g.bank1_esp32));
            add(out, gateway::kImageBank2Esp32, std::move(g.bank2_esp32));
            // bank.bin, not bank2, supplies the register map's network on this model.
            keep_network(out, bank);
            break;
        }
        case ImageFamily::SerialOrGeneral:
            // For this family the caller's variant decides: Ethernet gets the general pair, any
            // other value the serial bank.
            out.device_variant = device_variant;
            if (device_variant_of(device_variant) == DeviceVariant::Ethernet) {
                add_general_images(out, in);
            } else {
                add_serial_bank(out, in);
            }
            break;
        // The last two families leave `device_variant` at its default of 0.
        case ImageFamily::SerialBank:
            add_serial_bank(out, in);
            break;
        case ImageFamily::General:
            add_general_images(out, in);
            break;
    }
    return out;
}

}  // namespace

std::vector<fs::path> Save_Bin(const CompiledImages& images, const fs::path& bin_folder, int profile) {
    profile_info(profile);
    // Refuses a set compiled for another profile, so images built for one model are never saved
    // under another.
    if (images.profile != profile) {
        throw Error("The images were compiled for model profile " + std::to_string(images.profile) +
                    ", not for profile " + std::to_string(profile));
    }
    std::error_code ec;
    // An already existing folder is not an error; only a real failure sets `ec`.
    fs::create_directories(bin_folder, ec);
    if (ec) throw Error("Cannot create the folder \"" + utf8_from_path(bin_folder) + "\": " + ec.message());
    // All images or none: a set that no compilation produced could be flashed.
    std::vector<fs::path> written;
    std::vector<FileContent> files;
    for (const Image& image : images.images) {
        written.push_back(bin_folder / image.name);
        files.push_back({written.back(), image.bytes});
    }
    // The returned paths list every image in the order the images were compiled.
    write_files_atomically(files);
    return written;
}

}  // namespace gatecraft::compiler
