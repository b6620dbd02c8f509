// The first page of the commissioning report of the sample project, as the
// installer hands it over: the report written as PDF (with one poll of live
// values as the simulated gateway publishes them), its first page rendered to
// PNG by pdftoppm, an independent reader. Nothing is sent to any gateway.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>

#include "common/utf8_path.h"
#include "compiler/compile_bin.h"
#include "live/register_values.h"
#include "localisation/text_table.h"
#include "report/commissioning_report.h"
#include "report/report_pdf_qt.h"
#include "screenshot_registry.h"

namespace gatecraft::shots {
namespace {

namespace fs = std::filesystem;

// Every range answered: node states present, values counting up.
report::LivePoll sample_poll(const fs::path& project) {
    const live::LiveProject lp = live::load_live_project(project, GATECRAFT_PROFILE);
    std::vector<live::RegisterRead> reads(lp.map.size());
    for (size_t i = 0; i < lp.map.size(); ++i) {
        const auto& r = lp.map[i].range;
        reads[i].status = live::ReadStatus::Ok;
        reads[i].words = live::encode_integer(r.kind == compiler::RegisterKind::NodeState ? 0 : 1000 + 37 * int(i),
                                              static_cast<int>(r.last - r.first + 1));
    }
    return {lp.map, live::interpret_all(lp.map, reads, lp.settings), "127.0.0.1:1502",
            std::chrono::system_clock::now()};
}

bool shoot_report(const QString& png) {
    QTemporaryDir dir;
    if (!dir.isValid()) return false;
    const fs::path project = path_from_utf8(dir.filePath("Demo").toStdString());
    const fs::path demo = fs::path(GATECRAFT_SOURCE_DIR) / "data" / "samples" / "Demo";
    fs::create_directories(project / "bin");
    fs::copy_file(demo / "ParGen.xml", project / "ParGen.xml");
    fs::copy_file(demo / "M_Bus.xml", project / "M_Bus.xml");
    compiler::Save_Bin(compiler::Compile_Bin(project, GATECRAFT_PROFILE, 0), project / "bin", GATECRAFT_PROFILE);

    report::ReportInput input{project, GATECRAFT_PROFILE, std::chrono::system_clock::now(), sample_poll(project)};
    const QString pdf = dir.filePath("report.pdf");
    report::write_report_pdf(report::build_report(input, TextTable()), path_from_utf8(pdf.toStdString()));

    // pdftoppm names the page itself: prefix + ".png" with -singlefile.
    const QString prefix = dir.filePath("page1");
    QProcess render;
    render.start("pdftoppm", {"-png", "-r", "70", "-f", "1", "-l", "1", "-singlefile", pdf, prefix});
    if (!render.waitForFinished(60000) || render.exitCode() != 0) return false;
    QFile::remove(png);
    return QFile::copy(prefix + ".png", png);
}

const ShotRegistration report_page{"report_first_page", [](const QString& png) { return shoot_report(png); }};

}  // namespace
}  // namespace gatecraft::shots
