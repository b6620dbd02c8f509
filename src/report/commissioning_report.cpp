// The commissioning report: see commissioning_report.h.
#include "report/commissioning_report.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "common/atomic_file.h"
#include "common/error.h"
#include "common/html_text.h"
#include "common/int_text.h"
#include "common/profile.h"
#include "common/project_files.h"
#include "common/utf8_path.h"
#include "compiler/register_map.h"
#include "live/live_log.h"
#include "network/network_file.h"
#include "parameters/pargen.h"
#include "report/project_check.h"
#include "report/settings_sheet.h"
#include "report/sha256.h"
#include "scan/wired_frame.h"

namespace gatecraft::report {
namespace {

// Texts of the report in the text table.
constexpr int kTextTitle = 911;
constexpr int kTextProject = 912;
constexpr int kTextModel = 913;
constexpr int kTextVariant = 914;
constexpr int kTextSoftware = 915;
constexpr int kTextDateTime = 916;
constexpr int kTextSettings = 917;
constexpr int kTextMeters = 918;
constexpr int kTextRegisterMap = 919;
constexpr int kTextCheck = 920;
constexpr int kTextImages = 921;
constexpr int kTextOverlaps = 923;
constexpr int kTextOk = 92;
constexpr int kTextLiveValues = 800;
constexpr int kTextRegister = 801;
constexpr int kTextNode = 802;
constexpr int kTextVariable = 803;
constexpr int kTextRawWords = 804;
constexpr int kTextValue = 805;
constexpr int kTextUnit = 806;
constexpr int kTextStatus = 807;
constexpr int kTextEnableNode = 134;
constexpr int kTextDescription = 135;
constexpr int kTextIdentification = 139;
constexpr int kTextTypeOfData = 154;
constexpr int kTextManufacturer = 301;
constexpr int kTextAddress = 302;

// For example, first 5 and last 5 give "5", while first 5 and last 8 give "5-8".
std::string range_text(uint32_t first, uint32_t last) {
    return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

// A range without a variable description is named by its register kind instead.
std::string variable_text(const compiler::RegisterRange& r) {
    return r.variable_description.empty() ? compiler::register_kind_text(r.kind) : r.variable_description;
}

ReportSection identity_section(const ReportInput& input, const GeneralParameters& params, const TextSource& t) {
    const ProfileInfo& info = profile_info(input.profile);
    std::string variant = "-";
    // Shows "-" for a profile without variants, and also when the stored index lies beyond its
    // list (entry_text gives nothing).
    if (has_device_variant(input.profile)) variant = entry_text(params, "Sel_Dev", input.profile).value_or("-");
    ReportSection s;
    s.title = t.text(kTextTitle);
    // The field order here is the order of the report's opening table.
    s.fields = {
        {t.text(kTextProject), utf8_from_path(input.project_folder.filename())},
        {t.text(kTextModel), std::to_string(info.model) + " - " + std::string(info.model_description)},
        {t.text(kTextVariant), variant},
        {t.text(kTextSoftware), std::string(info.software_code) + " " + std::string(info.software_version)},
        {t.text(kTextDateTime), report_time_text(input.made_at)},
    };
    return s;
}

ReportSection settings_section(const GeneralParameters& params, int profile, const TextSource& t) {
    ReportSection s;
    s.title = t.text(kTextSettings);
    ReportTable table;  // no header: the group names its lines
    std::string group;
    for (const SettingLine& line : settings_sheet(params, profile, t)) {
        // The group name appears only on the first line of a run. For example, lines in groups A,
        // A, B show "A", "", "B"; a group that comes back after another shows its name again.
        table.rows.push_back({line.group == group ? "" : line.group, line.label, line.value});
        // Keeps flagged as long as rows. No settings line is marked.
        table.flagged.push_back(false);
        group = line.group;
    }
    s.table = std::move(table);
    return s;
}

// How the gateway finds a meter, and who made it where the project knows.
struct MeterIdentity {
    // "wM-Bus", "secondary", or "primary" followed by the primary address.
    std::string addressing;
    std::string identification;
    std::string manufacturer;
};

// A wireless node is handled first, whatever its Node_ID_Type. Otherwise type 1 is secondary
// addressing and any other type is primary.
MeterIdentity meter_identity(const TNodo& n, int profile) {
    if (is_wireless_node(n, profile)) {
        std::string manufacturer = n.wMBus_ManID;
        // Only a manufacturer text that parses to 0..0xFFFF becomes letters with the code in
        // brackets. Any other text is shown as it is.
        if (const auto code = parse_int(n.wMBus_ManID); code && *code >= 0 && *code <= 0xFFFF) {
            manufacturer = scan::manufacturer_letters(static_cast<uint16_t>(*code)) + " (" + n.wMBus_ManID + ")";
        }
        return {"wM-Bus", n.wMBus_Add, manufacturer};
    }
    if (n.Node_ID_Type == 1) {
        char id[16];
        // Zero-padded to eight digits, so 1234 gives "00001234". The buffer holds any int with its
        // sign.
        std::snprintf(id, sizeof id, "%08d", static_cast<int>(n.Node_Sec));
        return {"secondary", id, ""};
    }
    // Primary meters leave identification and manufacturer empty.
    return {"primary " + std::to_string(n.Node_Pri), "", ""};
}

ReportSection meters_section(const Network& network, int profile, const TextSource& t) {
    ReportSection s;
    s.title = t.text(kTextMeters);
    ReportTable table;
    table.header = {t.text(kTextNode),           t.text(kTextEnableNode), t.text(kTextAddress),
                    t.text(kTextIdentification), t.text(kTextManufacturer), t.text(kTextDescription)};
    // The node number is the 1-based position in the network, not a stored field.
    for (size_t i = 0; i < network.size(); ++i) {
        const TNodo& n = network[i];
        const MeterIdentity id = meter_identity(n, profile);
        table.rows.push_back({std::to_string(i + 1), enabled_text(is_enabled(n), t), id.addressing, id.identification,
                              id.manufacturer, n.Description});
        table.flagged.push_back(false);
    }
    s.table = std::move(table);
    return s;
}

ReportSection register_map_section(const std::vector<live::LiveRegister>& map, const TextSource& t) {
    ReportSection s;
    s.title = t.text(kTextRegisterMap);
    ReportTable table;
    table.header = {t.text(kTextRegister), t.text(kTextNode),     t.text(kTextVariable),
                    t.text(kTextTypeOfData), t.text(kTextUnit), t.text(kTextOverlaps)};
    for (const live::LiveRegister& reg : map) {
        const compiler::RegisterRange& r = reg.range;
        std::string overlaps;
        // The overlapping names are joined with ", ". Rows with any overlap are flagged and shown
        // highlighted.
        for (const std::string& o : r.overlaps) overlaps += (overlaps.empty() ? "" : ", ") + o;
        table.rows.push_back({range_text(r.first, r.last), std::to_string(r.node_position) + " " + r.node_description,
                              variable_text(r), r.data_type, reg.unit, overlaps});
        table.flagged.push_back(!r.overlaps.empty());
    }
    s.table = std::move(table);
    return s;
}

ReportSection check_section(const ProjectCheck& check, const TextSource& t) {
    ReportSection s;
    s.title = t.text(kTextCheck);
    // A clean check is replaced by the single OK text. Warnings follow in either case.
    s.lines = check.clean() ? std::vector<std::string>{t.text(kTextOk)} : check.lines;
    s.lines.insert(s.lines.end(), check.warnings.begin(), check.warnings.end());
    return s;
}

ReportSection images_section(const std::filesystem::path& bin_folder, const TextSource& t) {
    ReportSection s;
    s.title = t.text(kTextImages);
    ReportTable table;
    table.header = {"File", "Bytes", "SHA-256"};
    // Column 2, the hash, is written as code, so it stays on one line in a monospace font.
    table.code_column = 2;
    for (const ImageDigest& d : bin_image_digests(bin_folder)) {
        table.rows.push_back({d.name, std::to_string(d.size), d.sha256});
        table.flagged.push_back(false);
    }
    s.table = std::move(table);
    return s;
}

ReportSection live_section(const LivePoll& poll, const TextSource& t) {
    ReportSection s;
    s.title = t.text(kTextLiveValues);
    s.fields = {{t.text(kTextDateTime), report_time_text(poll.taken_at) + " - " + poll.gateway}};
    ReportTable table;
    table.header = {t.text(kTextRegister), t.text(kTextNode),  t.text(kTextVariable), t.text(kTextRawWords),
                    t.text(kTextValue),    t.text(kTextUnit), t.text(kTextStatus)};
    // Stops at the shorter of map and values; extra entries in either are not shown.
    for (size_t i = 0; i < poll.map.size() && i < poll.values.size(); ++i) {
        const compiler::RegisterRange& r = poll.map[i].range;
        const live::LiveValue& v = poll.values[i];
        table.rows.push_back({range_text(r.first, r.last), std::to_string(r.node_position), variable_text(r),
                              live::words_text(v.raw), v.text, live::shown_unit(poll.map[i]), live::status_text(v, t)});
        // A register the gateway did not answer is highlighted.
        table.flagged.push_back(!v.answered);
    }
    s.table = std::move(table);
    return s;
}

// ---- HTML ------------------------------------------------------------------

void append_table(std::string& html, const ReportTable& table) {
    // The bgcolor attribute repeats the CSS highlight for viewers that ignore the style block.
    html += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">\n";
    if (!table.header.empty()) {
        html += "<thead><tr>";
        for (const std::string& h : table.header) html += "<th>" + html_escaped(h) + "</th>";
        html += "</tr></thead>\n";
    }
    html += "<tbody>\n";
    for (size_t i = 0; i < table.rows.size(); ++i) {
        // A flagged vector shorter than rows leaves the remaining rows unmarked.
        const bool flagged = i < table.flagged.size() && table.flagged[i];
        html += flagged ? "<tr class=\"fault\" bgcolor=\"#f4c7c3\">" : "<tr>";
        for (size_t c = 0; c < table.rows[i].size(); ++c) {
            // Only the column equal to code_column is wrapped in <code>; a negative code_column
            // matches no column.
            html += static_cast<int>(c) == table.code_column ? "<td class=\"code\"><code>" : "<td>";
            // Every cell is escaped, so texts from the project cannot add markup.
            html += html_escaped(table.rows[i][c]);
            html += static_cast<int>(c) == table.code_column ? "</code></td>" : "</td>";
        }
        html += "</tr>\n";
    }
    html += "</tbody></table>\n";
}

void append_section(std::string& html, const ReportSection& s, bool first) {
    // The first section's title is the page heading (h1); the others are h2.
    html += first ? "<h1>" + html_escaped(s.title) + "</h1>\n" : "<h2>" + html_escaped(s.title) + "</h2>\n";
    if (!s.fields.empty()) {
        html += "<table cellspacing=\"0\" cellpadding=\"2\">\n";
        for (const ReportField& f : s.fields) {
            html += "<tr><td><b>" + html_escaped(f.label) + "</b></td><td>" + html_escaped(f.value) + "</td></tr>\n";
        }
        html += "</table>\n";
    }
    // Within a section: fields first, then one paragraph per line, then the table.
    for (const std::string& line : s.lines) html += "<p>" + html_escaped(line) + "</p>\n";
    if (s.table) append_table(html, *s.table);
}

}  // namespace

std::string report_time_text(std::chrono::system_clock::time_point at) {
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    // The result of localtime is copied at once. When it fails, the zero-filled tm is formatted.
    if (const std::tm* p = std::localtime(&t)) local = *p;
    char buffer[40];
    // Year-month-day, time and UTC offset (such as +0100). 40 bytes hold the whole text.
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S %z", &local);
    return buffer;
}

std::vector<ImageDigest> bin_image_digests(const std::filesystem::path& bin_folder) {
    namespace fs = std::filesystem;
    std::vector<ImageDigest> digests;
    std::error_code ec;
    // A missing bin folder, or a path that is not a folder, gives an empty list rather than an
    // error.
    if (!fs::is_directory(bin_folder, ec)) return digests;
    // A read error stops the loop and is thrown below, after the loop.
    for (fs::directory_iterator it(bin_folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Only the images themselves: a folder, a link or a hidden file (".gitkeep")
        // inside bin is nothing written to the gateway.
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        // Compares the UTF-8 name, so a leading dot is found on every platform.
        if (utf8_from_path(it->path().filename()).starts_with('.')) continue;
        const std::vector<uint8_t> bytes = read_file_bytes(it->path(), FileKind::Image);
        digests.push_back({utf8_from_path(it->path().filename()), bytes.size(), sha256_hex(bytes)});
    }
    if (ec) throw Error("The folder \"" + utf8_from_path(bin_folder) + "\" could not be read: " + ec.message());
    // Sorted by name, so the report does not depend on the order the directory lists its files.
    std::sort(digests.begin(), digests.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return digests;
}

CommissioningReport build_report(const ReportInput& input, const TextSource& texts) {
    const ProjectFiles files = project_files(input.project_folder);
    // Parameters, network and check are read separately from the project folder. A missing
    // parameters file gives the defaults.
    const GeneralParameters params = load_general_parameters(files.pargen, input.profile);
    const Network network = load_network(files.mbus, input.profile);
    const ProjectCheck check = check_project(input.project_folder, input.profile, texts);

    // The map of the project as compiled now; a project that does not compile
    // has none, and the check section says why.
    std::vector<live::LiveRegister> map;
    // check.images is empty when the project does not compile; the map section then has a header
    // and no rows.
    if (check.images) map = live::live_register_map(*check.images);

    CommissioningReport report;
    // The page title is the report title followed by the project folder's name.
    report.title = texts.text(kTextTitle) + " - " + utf8_from_path(input.project_folder.filename());
    report.sections.push_back(identity_section(input, params, texts));
    report.sections.push_back(settings_section(params, input.profile, texts));
    report.sections.push_back(meters_section(network, input.profile, texts));
    report.sections.push_back(register_map_section(map, texts));
    report.sections.push_back(check_section(check, texts));
    report.sections.push_back(images_section(files.bin_folder, texts));
    // The live values section is added last, and only when a poll was supplied.
    if (input.live) report.sections.push_back(live_section(*input.live, texts));
    return report;
}

std::string report_html(const CommissioningReport& report) {
    // The CSS colours flagged rows and keeps code cells on one line.
    std::string html =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>" + html_escaped(report.title) +
        "</title>\n<style>body{font-family:sans-serif} th{background-color:#dddddd;text-align:left}"
        " tr.fault td{background-color:#f4c7c3} td.code{white-space:nowrap;font-family:monospace}</style>\n</head><body>\n";
    // Only the first section, the identity, gets the h1 heading.
    for (size_t i = 0; i < report.sections.size(); ++i) append_section(html, report.sections[i], i == 0);
    html += "</body></html>\n";
    return html;
}

}  // namespace gatecraft::report
