// gatecraft-cli report: the commissioning report of a project as a PDF (and
// as HTML with --html): identity, communication parameters, meters, register
// map, what check says, the images in bin with their SHA-256 and, with --live,
// one poll of the values the gateway publishes. Exit code 0 when written, 1
// when written but the live poll had ranges that did not answer, 2 on any
// error (nothing written).
#ifdef GATECRAFT_HAVE_MODBUS

#include <QCoreApplication>
#include <QGuiApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_registry.h"
#include "common/atomic_file.h"
#include "common/error.h"
#include "common/utf8_path.h"
#include "live/modbus_client_qt.h"
#include "live/register_values.h"
#include "localisation/language_file.h"
#include "localisation/text_table.h"
#include "modbus_target_options.h"
#include "report/commissioning_report.h"
#include "report/report_pdf_qt.h"
#include "shell/settings.h"

namespace gatecraft::cli {
namespace {

// An empty html means no HTML file is written. An empty workspace means the program's own
// workspace. live has to agree with target, and the function that registration returns checks
// that.
struct ReportOptions {
    std::string project_folder;
    std::string out;
    std::string html;
    bool live = false;
    ModbusTargetOptions target;
    std::string language{kEnglishLanguage};
    std::string workspace;
    int profile = 1;
};

// One poll of every range of the project's map.
report::LivePoll poll_once(const ReportOptions& o, const std::filesystem::path& folder) {
    const live::LiveProject project = live::load_live_project(folder, o.profile);
    const live::ModbusTarget target = modbus_target(o.target, folder, o.profile);
    const live::LivePoll taken = live::poll_once(project, target);
    report::LivePoll poll;
    poll.map = project.map;
    poll.gateway = modbus_target_text(target);
    poll.taken_at = taken.time;
    poll.values = taken.values;
    return poll;
}

// Loads the language the same way the texts command does. When the asked language is missing, the
// one actually loaded is named on standard error and the report is written in it.
TextTable report_texts(const ReportOptions& o) {
    const std::filesystem::path workspace = o.workspace.empty() ? workspace_folder() : path_from_utf8(o.workspace);
    const std::filesystem::path folder = workspace_folders(workspace).language;
    TextTable table;
    const std::string in_use = load_language(table, folder, o.language);
    if (in_use != o.language) {
        std::cerr << "Language \"" << o.language << "\" not found in " << utf8_from_path(folder) << ": using "
                  << in_use << "\n";
    }
    return table;
}

int run_report(const ReportOptions& o) {
    const std::filesystem::path folder = path_from_utf8(o.project_folder);
    std::error_code ec;
    // The error_code form does not throw, so a path that cannot be examined is reported as not
    // found.
    if (!std::filesystem::is_directory(folder, ec)) {
        throw Error("project folder \"" + o.project_folder + "\" not found");
    }
    // The PDF is laid out with fonts, which need a GUI application; without a
    // display it runs on the offscreen platform.
    int argc = 1;
    // Writable char arrays, because QGuiApplication takes char**. Qt requires argc and argv to
    // stay valid while the application exists, and these locals outlive app.
    char name[] = "gatecraft-cli";
    char platform_option[] = "-platform";
    char offscreen[] = "offscreen";
    // With argc 1 Qt sees only the program name. With argc 3 it also gets "-platform offscreen".
    // The nullptr ends the list in both cases.
    char* argv[] = {name, platform_option, offscreen, nullptr};
#ifndef Q_OS_WIN
    // The offscreen platform is chosen only when none of QT_QPA_PLATFORM, DISPLAY and
    // WAYLAND_DISPLAY is set, for example in a session with no display. On Windows argc always
    // stays 1.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) argc = 3;
#endif
    // Created before any report work and alive until run_report returns.
    QGuiApplication app(argc, argv);

    report::ReportInput input;
    input.project_folder = folder;
    input.profile = o.profile;
    // input.live stays empty without --live. The exit code check after writing relies on that.
    if (o.live) input.live = poll_once(o, folder);
    // The time is taken after the live poll, so with --live the report's time is later than the
    // poll's.
    input.made_at = std::chrono::system_clock::now();
    const TextTable texts = report_texts(o);
    const report::CommissioningReport report = report::build_report(input, texts);

    // The PDF is written first. If writing the HTML then throws, the PDF is already on disk.
    report::write_report_pdf(report, path_from_utf8(o.out));
    std::cout << "Report written: " << o.out << "\n";
    if (!o.html.empty()) {
        // write_file_atomically is used for the HTML file.
        write_file_atomically(path_from_utf8(o.html), report::report_html(report));
        std::cout << "Report written: " << o.html << "\n";
    }
    // Without a live poll, being written means success.
    if (!input.live) return 0;
    for (const live::LiveValue& v : input.live->values) {
        // A single range that did not answer makes the exit code 1, after both files have been
        // written.
        if (!v.answered) {
            std::cerr << "Some registers did not answer: see the live values in the report\n";
            return 1;
        }
    }
    return 0;
}

const CommandRegistration registration{
    "report", [](CLI::App& app, const Context& context) -> std::function<int()> {
        auto options = std::make_shared<ReportOptions>();
        CLI::App* sub = app.add_subcommand(
            "report", "Write the commissioning report of a project as PDF (and HTML): settings, meters, register "
                      "map, check, images with SHA-256, and with --live one poll of the gateway's values");
        add_project_folder(sub, options->project_folder);
        sub->add_option("--out", options->out, "The PDF file to write")->required();
        sub->add_option("--html", options->html, "Also write the report as HTML to this file");
        sub->add_flag("--live", options->live, "Poll the gateway once (--tcp or --rtu) and add its values");
        add_modbus_target_options(sub, options->target);
        sub->add_option("--language", options->language, "Language of the report (base name of a .lng file)");
        sub->add_option("--workspace", options->workspace, "Workspace holding LANGUAGE (default: this program's)");
        add_profile_option(sub, options->profile, context);
        return [options] {
            // Checked after parsing, when both --live and the target options are known. For
            // example, --live alone and --tcp without --live are both refused.
            if (options->live && !options->target.given()) throw Error("--live needs --tcp HOST[:PORT] or --rtu PORT");
            if (!options->live && options->target.given()) throw Error("--tcp and --rtu go with --live");
            return run_report(*options);
        };
    }};

}  // namespace
}  // namespace gatecraft::cli

#endif  // GATECRAFT_HAVE_MODBUS
