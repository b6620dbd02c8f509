// gatecraft-cli inspect: what compiled images hold (read back from a project's
// bin folder or from a device): the general parameters, then the meters and
// their variables with the registers they are published at, as regmap lists
// them; --json for scripts; --to-project writes ParGen.xml and M_Bus.xml so a
// configuration whose project was lost can be edited again. Exit code 0, 2 on
// any error (an image that cannot be read names the offset at fault).
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "command_registry.h"
#include "common/utf8_path.h"
#include "compiler/image_reader.h"
#include "compiler/register_map.h"
#include "json_text.h"

namespace gatecraft::cli {
namespace {

// Options of inspect. files lists the images of one device; to_project names the folder for the
// rebuilt project, and force lets existing project files there be replaced.
struct InspectOptions {
    std::vector<std::string> files;
    int profile = 1;
    bool json = false;
    std::string to_project;
    bool force = false;
};

// Wired nodes addressed by primary address (ID_Type 0) show only the low byte of ID, so an ID of
// 0x1234 prints as "primary 52". Every other wired ID type prints the full ID as secondary, and
// wireless nodes print the full ID.
std::string identifier(const compiler::NodeRecord& n) {
    if (n.wireless) return "wireless " + std::to_string(n.ID);
    if (n.ID_Type == 0) return "primary " + std::to_string(n.ID & 0xFF);
    return "secondary " + std::to_string(n.ID);
}

void print_text(const compiler::ImageContent& c, const std::vector<compiler::RegisterRange>& map) {
    std::cout << "Model profile " << c.profile << ", device variant " << c.device_variant << "\n";
    for (const auto& [name, family] : c.images) {
        std::cout << "Image " << name << ": " << compiler::image_family_text(family) << "\n";
    }
    std::cout << "\nGeneral parameters";
    // The general parameters are shown as absent, rather than as an empty list, when the images
    // carry none.
    if (!c.has_general) std::cout << ": none (compiled without ParGen.xml)";
    std::cout << "\n";
    for (const auto& [element, value] : c.general) std::cout << "  " << element << " = " << value << "\n";
    std::cout << "\nMeters\n";
    // Wired nodes come first, then wireless ones, through the same loop; file_position identifies
    // each node within its own list.
    for (const auto* list : {&c.wired, &c.wireless}) {
        for (const compiler::NodeRecord& n : *list) {
            std::cout << "  " << n.file_position << " " << identifier(n) << ": " << n.Vars.size()
                      << " variables, node state register " << n.Node_State << ", identification register "
                      << n.Ident_Num << "\n";
            for (const compiler::VariableRecord& v : n.Vars) {
                // The last register is derived from the first and the count: first 100 with 2
                // registers prints "100-101".
                std::cout << "    " << v.file_position << " " << v.description << ": registers " << v.first_register()
                          << "-" << v.first_register() + v.registers - 1 << ", scale register "
                          << v.published_scale() << "\n";
            }
        }
    }
    std::cout << "\nRegister map\n" << compiler::register_map_markdown(map);
}

// Writes one JSON document straight to stdout, with separators placed by index, so its fields
// appear in the same order as in the text form.
void print_json(const compiler::ImageContent& c, const std::vector<compiler::RegisterRange>& map) {
    std::cout << "{\"profile\": " << c.profile << ", \"device_variant\": " << c.device_variant << ", \"images\": [";
    for (size_t i = 0; i < c.images.size(); ++i) {
        std::cout << (i ? ", " : "") << "{\"file\": " << json_string(c.images[i].first)
                  << ", \"family\": " << json_string(compiler::image_family_text(c.images[i].second)) << "}";
    }
    std::cout << "], \"general\": ";
    if (!c.has_general) {
        // "general" is null when the images hold no general parameters, and an object otherwise,
        // so scripts can tell an absent block from an empty one.
        std::cout << "null";
    } else {
        std::cout << "{";
        for (size_t i = 0; i < c.general.size(); ++i) {
            std::cout << (i ? ", " : "") << json_string(c.general[i].first) << ": " << json_string(c.general[i].second);
        }
        std::cout << "}";
    }
    std::cout << ", \"nodes\": [";
    // A flag is used instead of an index because the comma between nodes has to carry across from
    // the wired list to the wireless list.
    bool first_node = true;
    for (const auto* list : {&c.wired, &c.wireless}) {
        for (const compiler::NodeRecord& n : *list) {
            std::cout << (first_node ? "" : ", ") << "{\"position\": " << n.file_position
                      << ", \"identifier\": " << json_string(identifier(n)) << ", \"node_state\": " << n.Node_State
                      << ", \"ident_num\": " << n.Ident_Num << ", \"access_number\": " << n.Access_Number
                      << ", \"rssi\": " << n.RSSI << ", \"variables\": [";
            first_node = false;
            for (size_t i = 0; i < n.Vars.size(); ++i) {
                const compiler::VariableRecord& v = n.Vars[i];
                std::cout << (i ? ", " : "") << "{\"description\": " << json_string(v.description)
                          << ", \"type\": " << int{v.Type_Of_Data} << ", \"function\": " << int{v.Function_Field}
                          << ", \"dimension\": " << int{v.Dimension} << ", \"storage\": " << v.Storage_Num
                          << ", \"tariff\": " << v.Tarif << ", \"vife\": " << int{v.VIFE}
                          << ", \"first\": " << v.first_register()
                          << ", \"last\": " << v.first_register() + v.registers - 1
                          << ", \"scale\": " << v.published_scale() << ", \"options\": " << int{v.Options} << "}";
            }
            std::cout << "]}";
        }
    }
    std::cout << "], \"registers\": [";
    for (size_t i = 0; i < map.size(); ++i) {
        const auto& r = map[i];
        // Each range of the register map is listed with its kind and owning node. variable is the
        // description, which can be empty for ranges that belong to no variable.
        std::cout << (i ? ", " : "") << "{\"first\": " << r.first << ", \"last\": " << r.last
                  << ", \"kind\": " << json_string(compiler::register_kind_text(r.kind))
                  << ", \"node\": " << r.node_position << ", \"variable\": " << json_string(r.variable_description)
                  << "}";
    }
    std::cout << "]}\n";
}

int run_inspect(const InspectOptions& o) {
    std::vector<std::filesystem::path> files;
    for (const std::string& f : o.files) files.push_back(path_from_utf8(f));
    // The register map is not read from the images: it is rebuilt by compiling the content that
    // was read back, so it lists what those images would publish.
    const compiler::ImageContent content = compiler::read_image_files(files, o.profile);
    const auto map = compiler::build_register_map(compiler::compile_content(content));
    if (o.json) print_json(content, map);
    else print_text(content, map);
    // The project is written after the listing, and the written paths go to stderr, so stdout
    // stays a single document even with --json.
    if (!o.to_project.empty()) {
        const auto written = compiler::write_project(content, path_from_utf8(o.to_project), o.force);
        for (const auto& f : written) std::cerr << "Written: " << utf8_from_path(f) << "\n";
    }
    return 0;
}

const CommandRegistration registration{
    "inspect", [](CLI::App& app, const Context& context) -> std::function<int()> {
        auto options = std::make_shared<InspectOptions>();
        CLI::App* sub = app.add_subcommand(
            "inspect", "Print what compiled images hold; optionally turn them back into a project");
        // At least one image file is required, and each must exist before the command runs.
        sub->add_option("files", options->files, "Image files of one device (bank.bin, bank1.bin, bank2.bin...)")
            ->required()
            ->check(existing_utf8_file());
        add_profile_option(sub, options->profile, context);
        sub->add_flag("--json", options->json, "One JSON document");
        sub->add_option("--to-project", options->to_project,
                        "Write ParGen.xml and M_Bus.xml into this project folder");
        sub->add_flag("--force", options->force, "Replace the project files of --to-project");
        return [options] { return run_inspect(*options); };
    }};

}  // namespace
}  // namespace gatecraft::cli
