// gatecraft-cli inspect: what compiled images hold (read back from a project's
// bin folder or from a device): the general parameters, then the meters and
// their variables with the registers they are published at, as regmap lists
// them; --json for scripts; --to-project writes ParGen.xml and M_Bus.xml so a
// configuration whose project was lost can be edited again; --diff PROJECT
// lists what the images hold against the project (exit 1 when they differ).
// Exit code 0, 2 on any error (an image that cannot be read names the offset
// at fault).
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "command_registry.h"
#include "common/utf8_path.h"
#include "compiler/image_reader.h"
#include "compiler/project_diff.h"
#include "compiler/register_map.h"
#include "json_text.h"

namespace gatecraft::cli {
namespace {

struct InspectOptions {
    std::vector<std::string> files;
    int profile = 1;
    bool json = false;
    std::string to_project;
    bool force = false;
    std::string diff_project;
};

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
    if (!c.has_general) std::cout << ": none (compiled without ParGen.xml)";
    std::cout << "\n";
    for (const auto& [element, value] : c.general) std::cout << "  " << element << " = " << value << "\n";
    std::cout << "\nMeters\n";
    for (const auto* list : {&c.wired, &c.wireless}) {
        for (const compiler::NodeRecord& n : *list) {
            std::cout << "  " << n.file_position << " " << identifier(n) << ": " << n.Vars.size()
                      << " variables, node state register " << n.Node_State << ", identification register "
                      << n.Ident_Num << "\n";
            for (const compiler::VariableRecord& v : n.Vars) {
                std::cout << "    " << v.file_position << " " << v.description << ": registers " << v.first_register()
                          << "-" << v.first_register() + v.registers - 1 << ", scale register "
                          << v.published_scale() << "\n";
            }
        }
    }
    std::cout << "\nRegister map\n" << compiler::register_map_markdown(map);
}

void print_json(const compiler::ImageContent& c, const std::vector<compiler::RegisterRange>& map) {
    std::cout << "{\"profile\": " << c.profile << ", \"device_variant\": " << c.device_variant << ", \"images\": [";
    for (size_t i = 0; i < c.images.size(); ++i) {
        std::cout << (i ? ", " : "") << "{\"file\": " << json_string(c.images[i].first)
                  << ", \"family\": " << json_string(compiler::image_family_text(c.images[i].second)) << "}";
    }
    std::cout << "], \"general\": ";
    if (!c.has_general) {
        std::cout << "null";
    } else {
        std::cout << "{";
        for (size_t i = 0; i < c.general.size(); ++i) {
            std::cout << (i ? ", " : "") << json_string(c.general[i].first) << ": " << json_string(c.general[i].second);
        }
        std::cout << "}";
    }
    std::cout << ", \"nodes\": [";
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
        std::cout << (i ? ", " : "") << "{\"first\": " << r.first << ", \"last\": " << r.last
                  << ", \"kind\": " << json_string(compiler::register_kind_text(r.kind))
                  << ", \"node\": " << r.node_position << ", \"variable\": " << json_string(r.variable_description)
                  << "}";
    }
    std::cout << "]}\n";
}

std::string json_optional(const std::optional<std::string>& v) { return v ? json_string(*v) : "null"; }

std::string_view difference_kind_text(compiler::DifferenceKind kind) {
    switch (kind) {
        case compiler::DifferenceKind::General: return "general";
        case compiler::DifferenceKind::NodeOnlyInProject: return "node only in the project";
        case compiler::DifferenceKind::NodeOnlyInGateway: return "node only in the gateway";
        case compiler::DifferenceKind::NodeField: return "node";
        case compiler::DifferenceKind::VariableOnlyInProject: return "variable only in the project";
        case compiler::DifferenceKind::VariableOnlyInGateway: return "variable only in the gateway";
        case compiler::DifferenceKind::VariableField: return "variable";
    }
    return "";
}

void print_differences_json(const std::vector<compiler::Difference>& differences) {
    std::cout << "{\"equal\": " << (differences.empty() ? "true" : "false") << ", \"differences\": [";
    for (size_t i = 0; i < differences.size(); ++i) {
        const compiler::Difference& d = differences[i];
        std::cout << (i ? ", " : "") << "{\"kind\": " << json_string(std::string(difference_kind_text(d.kind)))
                  << ", \"element\": " << json_string(d.element) << ", \"node\": " << d.node
                  << ", \"node_description\": " << json_string(d.node_description)
                  << ", \"variable\": " << d.variable
                  << ", \"variable_description\": " << json_string(d.variable_description)
                  << ", \"project\": " << json_optional(d.project) << ", \"gateway\": " << json_optional(d.gateway)
                  << ", \"text\": " << json_string(d.text()) << "}";
    }
    std::cout << "]}\n";
}

// What the gateway's images hold against the project: 0 equal, 1 different.
int run_diff(const InspectOptions& o, const std::vector<std::filesystem::path>& files) {
    const auto differences =
        compiler::compare_project_with_image_files(path_from_utf8(o.diff_project), files, o.profile);
    if (o.json) {
        print_differences_json(differences);
    } else if (differences.empty()) {
        std::cout << "No differences: the gateway holds what the project compiles to\n";
    } else {
        for (const compiler::Difference& d : differences) std::cout << d.text() << "\n";
        std::cout << differences.size() << (differences.size() == 1 ? " difference" : " differences") << "\n";
    }
    return differences.empty() ? 0 : 1;
}

int run_inspect(const InspectOptions& o) {
    std::vector<std::filesystem::path> files;
    for (const std::string& f : o.files) files.push_back(path_from_utf8(f));
    if (!o.diff_project.empty()) return run_diff(o, files);
    const compiler::ImageContent content = compiler::read_image_files(files, o.profile);
    const auto map = compiler::build_register_map(compiler::compile_content(content));
    if (o.json) print_json(content, map);
    else print_text(content, map);
    if (!o.to_project.empty()) {
        const auto project = compiler::write_project(content, path_from_utf8(o.to_project), o.force);
        for (const auto& f : project.written) std::cerr << "Written: " << utf8_from_path(f) << "\n";
        if (!project.removed.empty()) {
            std::cerr << "Removed: " << utf8_from_path(project.removed)
                      << " (the images were compiled without ParGen.xml; the project now compiles to them)\n";
        }
    }
    return 0;
}

const CommandRegistration registration{
    "inspect", [](CLI::App& app, const Context& context) -> std::function<int()> {
        auto options = std::make_shared<InspectOptions>();
        CLI::App* sub = app.add_subcommand(
            "inspect", "Print what compiled images hold; optionally turn them back into a project");
        // Files are checked by the reading itself, which names the file and
        // what is wrong with it (a folder, a link loop, too large) with exit 2.
        sub->add_option("files", options->files, "Image files of one device (bank.bin, bank1.bin, bank2.bin...)")
            ->required();
        add_profile_option(sub, options->profile, context);
        sub->add_flag("--json", options->json, "One JSON document");
        sub->add_option("--to-project", options->to_project,
                        "Write ParGen.xml and M_Bus.xml into this project folder");
        CLI::Option* force = sub->add_flag("--force", options->force, "Replace the project files of --to-project");
        sub->add_option("--diff", options->diff_project,
                        "List what the images hold against this project (exit 1 when they differ)")
            ->excludes(force)
            ->excludes(sub->get_option("--to-project"));
        return [options] { return run_inspect(*options); };
    }};

}  // namespace
}  // namespace gatecraft::cli
