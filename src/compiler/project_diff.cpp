// The gateway against the project: see project_diff.h.
#include "compiler/project_diff.h"

#include <algorithm>

#include "common/error.h"
#include "common/profile.h"
#include "common/project_files.h"
#include "common/utf8_path.h"
#include "compiler/compile_bin.h"
#include "network/network_schema.h"
#include "parameters/pargen.h"

namespace gatecraft::compiler {
namespace fs = std::filesystem;

namespace {

// One side of the comparison: the content read, the editor's model of its
// network (the attribute texts come from there) and the names the user knows.
struct Side {
    // The content keeps the wired and wireless lists that `nodes` points into. Moving a Side keeps
    // the vectors' storage, but a copy would leave `nodes` pointing into the original's content.
    ImageContent content;
    Network network;
    // An index into `nodes` is also used to index `network`, so both must list the meters in the
    // same order.
    std::vector<const NodeRecord*> nodes;  // wired, then wireless: the network's order
    std::vector<const NodeRecord*> names;  // the project's records naming them; empty for the gateway
};

// The content is moved in before its addresses are taken, so the pointers refer to this Side's own
// lists.
Side side_of(ImageContent content) {
    Side s{std::move(content), {}, {}, {}};
    s.network = editor_network(s.content);
    for (const auto* list : {&s.content.wired, &s.content.wireless})
        for (const NodeRecord& n : *list) s.nodes.push_back(&n);
    return s;
}

// What identifies a meter on both sides: wired or wireless, address kind, address.
struct MeterKey {
    bool wireless;
    uint8_t id_type;
    uint32_t id;
    bool operator==(const MeterKey&) const = default;
};
// Wireless meters take ID_Type as 0, so two wireless meters with the same identifier match
// whatever their ID_Type is.
MeterKey key_of(const NodeRecord& n) { return {n.wireless, n.wireless ? uint8_t{0} : n.ID_Type, identifier_field(n)}; }

// Pairs of positions (project, gateway) of the longest common run of meters
// in order; a position of -1 is a meter on one side only.
std::vector<std::pair<int, int>> align(const std::vector<MeterKey>& p, const std::vector<MeterKey>& g) {
    // common[i][j] is the length of the longest common run of p[i..] and g[j..]. It is filled from
    // the ends backwards, in (n+1)×(m+1) ints. For example, p = A B C and g = A C give the pairs
    // (0,0), (1,-1), (2,1).
    const size_t n = p.size(), m = g.size();
    std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            common[i][j] = p[i] == g[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    std::vector<std::pair<int, int>> out;
    size_t i = 0, j = 0;
    while (i < n || j < m) {
        // Equal heads are always matched. Otherwise the side whose skipping keeps the longer
        // common run is dropped, and on a tie the project's meter is reported first.
        if (i < n && j < m && p[i] == g[j]) out.emplace_back(static_cast<int>(i++), static_cast<int>(j++));
        else if (j == m || (i < n && common[i + 1][j] >= common[i][j + 1])) out.emplace_back(static_cast<int>(i++), -1);
        else out.emplace_back(-1, static_cast<int>(j++));
    }
    return out;
}

// The value the settings window shows for a general parameter: a list's entry
// text ("2400"), else the text as stored.
std::string shown_general_value(std::string_view element, const std::string& text, int profile) {
    // Unknown elements keep their stored text. Otherwise the value is set on the profile's default
    // parameters so entry_text can look up the list entry it stands for. When no entry text
    // exists, the stored text is shown.
    if (!find_param_def(element)) return text;
    GeneralParameters params = default_general_parameters(profile);
    params.set_value(element, text);
    return entry_text(params, element, profile).value_or(text);
}

// This is a linear search that returns the first entry with that element, or null when the side
// lacks it.
const std::string* general_value(const ImageContent& c, const std::string& element) {
    for (const auto& [k, v] : c.general)
        if (k == element) return &v;
    return nullptr;
}

void compare_general(const Side& p, const Side& g, int profile, std::vector<Difference>& out) {
    // When ParGen is present on one side only, a single difference covers the whole file and no
    // element is compared.
    if (p.content.has_general != g.content.has_general) {
        Difference d;
        d.element = std::string(kParGenFileName);
        if (p.content.has_general) d.project = "set";
        if (g.content.has_general) d.gateway = "set";
        out.push_back(std::move(d));
        return;
    }
    // The elements are the union of both sides in order of first appearance, project first, so
    // each is reported once.
    std::vector<std::string> elements;
    for (const auto* c : {&p.content, &g.content})
        for (const auto& [k, v] : c->general)
            if (std::find(elements.begin(), elements.end(), k) == elements.end()) elements.push_back(k);
    for (const std::string& element : elements) {
        const std::string* a = general_value(p.content, element);
        const std::string* b = general_value(g.content, element);
        // Raw stored texts are compared, and the shown value is only for display. Two texts that
        // display alike can therefore still differ.
        if (a && b && *a == *b) continue;
        Difference d;
        d.element = element;
        if (a) d.project = shown_general_value(element, *a, profile);
        if (b) d.gateway = shown_general_value(element, *b, profile);
        out.push_back(std::move(d));
    }
}

// The attributes a meter or variable is compared by: every attribute the
// files carry but its switch and its description, which no image keeps.
bool compared(const AttributeRow& row, bool wireless_profile) {
    // For variables this is called with false, so only rows carried by all profiles are compared.
    return row.written && (row.profiles == Carriers::All || wireless_profile) && row.name != "Node_Enable" &&
           row.name != "Descrizione" && row.name != "Enable" && row.name != "Desc";
}

struct Place {
    int node = 0;
    std::string node_description;
};

void compare_variables(const Place& place, const TNodo& pn, const TNodo& gn, const NodeRecord* names,
                       std::vector<Difference>& out) {
    // Variables are matched by position, not by identity. Surplus positions on either side become
    // one-sided differences.
    const size_t count = std::max(pn.Var_List.size(), gn.Var_List.size());
    for (size_t k = 0; k < count; ++k) {
        Difference d;
        d.node = place.node;
        d.node_description = place.node_description;
        d.variable = static_cast<int>(k + 1);
        // The project's numbering and description are used when the names are known. A variable
        // only in the gateway keeps k+1 and has no description.
        if (k < pn.Var_List.size() && names && k < names->Vars.size()) {
            d.variable = names->Vars[k].file_position;
            d.variable_description = names->Vars[k].description;
        }
        if (k >= gn.Var_List.size() || k >= pn.Var_List.size()) {
            d.kind = k < pn.Var_List.size() ? DifferenceKind::VariableOnlyInProject : DifferenceKind::VariableOnlyInGateway;
            out.push_back(std::move(d));
            continue;
        }
        for (const AttributeRow& row : variable_attributes()) {
            if (!compared(row, false)) continue;
            std::string a = variable_attribute_text(pn.Var_List[k], row);
            std::string b = variable_attribute_text(gn.Var_List[k], row);
            if (a == b) continue;
            // Each differing attribute gets its own copy of the shared place and variable fields.
            Difference f = d;
            f.kind = DifferenceKind::VariableField;
            f.element = std::string(row.name);
            f.project = std::move(a);
            f.gateway = std::move(b);
            out.push_back(std::move(f));
        }
    }
}

void compare_node(const Place& place, const TNodo& pn, const TNodo& gn, const NodeRecord* names, int profile,
                  std::vector<Difference>& out) {
    const bool wireless_profile = is_wireless_profile(profile);
    bool key_differs = false;
    for (const AttributeRow& row : node_attributes()) {
        if (!compared(row, wireless_profile)) continue;
        std::string a = node_attribute_text(pn, row);
        std::string b = node_attribute_text(gn, row);
        if (a == b) continue;
        // A key is a secret: that it differs is said once, never its bytes.
        if (static_cast<NodeField>(row.field) == NodeField::wMBus_Key) {
            key_differs = true;
            continue;
        }
        // The aggregate order is kind, element, node, node_description.
        Difference d{DifferenceKind::NodeField, std::string(row.name), place.node, place.node_description};
        d.project = std::move(a);
        d.gateway = std::move(b);
        out.push_back(std::move(d));
    }
    if (key_differs) out.push_back({DifferenceKind::NodeField, "wMBus_Key", place.node, place.node_description});
    compare_variables(place, pn, gn, names, out);
}

void compare_networks(const Side& p, const Side& g, int profile, std::vector<Difference>& out) {
    std::vector<MeterKey> pk, gk;
    for (const NodeRecord* n : p.nodes) pk.push_back(key_of(*n));
    for (const NodeRecord* n : g.nodes) gk.push_back(key_of(*n));
    // A meter only in the gateway is numbered where it would stand in the
    // project: after the project's meter before it.
    int last_number = 0;
    // For example, project meters numbered 1, 2, 3 followed by two meters only in the gateway give
    // those two meters 4 and 5.
    for (const auto& [i, j] : align(pk, gk)) {
        // Names exist only when compare_project_with_images filled them, which requires the
        // compiled count to equal the read-back count.
        const NodeRecord* names = i >= 0 && !p.names.empty() ? p.names[static_cast<size_t>(i)] : nullptr;
        Place place;
        place.node = i >= 0 ? (names ? names->file_position : i + 1) : last_number + 1;
        last_number = place.node;
        if (names) place.node_description = names->description;
        if (i < 0 || j < 0) {
            Difference d{i >= 0 ? DifferenceKind::NodeOnlyInProject : DifferenceKind::NodeOnlyInGateway, {},
                         place.node, place.node_description};
            out.push_back(std::move(d));
            continue;
        }
        // `i` and `j` index `network` directly, relying on its order matching `nodes`.
        compare_node(place, p.network[static_cast<size_t>(i)], g.network[static_cast<size_t>(j)], names, profile, out);
    }
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

std::string Difference::text() const { return text(DiffWording{}); }

std::string Difference::text(const DiffWording& w) const {
    // The whole-file difference shows each present side as the "set" word instead of its value.
    const bool whole_file = kind == DifferenceKind::General && element == kParGenFileName;
    const auto value = [&](const std::optional<std::string>& v) {
        if (!v) return w.none;
        return whole_file ? w.set : *v;
    };
    std::string node_part = w.node + " " + std::to_string(node);
    if (!node_description.empty()) node_part += " " + quoted(node_description);
    std::string variable_part = w.variable + " " + std::to_string(variable);
    if (!variable_description.empty()) variable_part += " " + quoted(variable_description);
    const std::string values = value(project) + " " + w.in_project + ", " + value(gateway) + " " + w.in_gateway;
    switch (kind) {
        case DifferenceKind::General:
            if (whole_file) return w.general_parameters + ": " + values;
            return w.general_parameter + " " + element + ": " + values;
        case DifferenceKind::NodeOnlyInProject: return node_part + " " + w.only_in_project;
        case DifferenceKind::NodeOnlyInGateway: return node_part + " " + w.only_in_gateway;
        case DifferenceKind::NodeField:
            if (!project && !gateway) return node_part + ": " + element + " " + w.differs_not_shown;
            return node_part + ": " + element + " " + values;
        case DifferenceKind::VariableOnlyInProject: return node_part + ": " + variable_part + " " + w.only_in_project;
        case DifferenceKind::VariableOnlyInGateway: return node_part + ": " + variable_part + " " + w.only_in_gateway;
        case DifferenceKind::VariableField: return node_part + ": " + variable_part + ": " + element + " " + values;
    }
    // This is reached only for a value outside the enumerators.
    return {};
}

std::vector<Difference> compare_project_with_images(const fs::path& project_folder,
                                                    const std::vector<ImageFile>& images, int profile) {
    // The gateway is read first, because its images decide which families of the project's images
    // are compared.
    Side gateway = side_of(read_images(images, profile));
    const CompiledImages compiled =
        Compile_Bin(project_folder, profile, project_device_variant(project_folder, profile));
    // The project's images of the families the gateway's files were read as.
    std::vector<ImageFile> own;
    for (const auto& [name, family] : gateway.content.images) {
        const Image* image = compiled.find(compiled_name(family));
        if (!image) {
            throw Error("The project \"" + utf8_from_path(project_folder) + "\" compiles to no " +
                        std::string(compiled_name(family)) + " for model profile " + std::to_string(profile) +
                        ", which " + name + " was read as");
        }
        // Two gateway files read as the same family add that project image only once.
        if (std::none_of(own.begin(), own.end(), [&](const ImageFile& f) { return f.name == image->name; }))
            own.push_back({image->name, image->bytes});
    }
    Side project = side_of(read_images(own, profile));
    // The compiled records carry the project's numbers and descriptions, in
    // the order of the images (the round trip of the reading checks it).
    std::vector<const NodeRecord*> names;
    for (const auto* list : {&compiled.wired, &compiled.wireless})
        for (const NodeRecord& n : *list) names.push_back(&n);
    // When the counts differ, the names are left empty. Meters are then numbered by position and
    // given no descriptions.
    if (names.size() == project.nodes.size()) project.names = std::move(names);

    std::vector<Difference> out;
    // General differences come before meter and variable differences in the result.
    compare_general(project, gateway, profile, out);
    compare_networks(project, gateway, profile, out);
    return out;
}

std::vector<Difference> compare_project_with_image_files(const fs::path& project_folder,
                                                         const std::vector<fs::path>& files, int profile) {
    // The files are read into memory first, and then compared exactly as given images are.
    return compare_project_with_images(project_folder, read_image_file_bytes(files), profile);
}

}  // namespace gatecraft::compiler
