// The main window's Report button: with an open project it writes the
// commissioning report where the user chose and says where; a place that
// cannot be written is said as such and leaves nothing; without a project the
// usual "no project" box comes instead.
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>

#include "modal_helper.h"
#include "shell/TFGatecraftFirmWare.h"
#include "../support/temp_folder.h"

using namespace gatecraft;
using gatecraft::testing::answer_box;
using gatecraft::testing::read_file;
using gatecraft::testing::write_file;
namespace fs = std::filesystem;

class TestReportButton : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    fs::path ws() const { return fs::path(dir_.path().toStdString()); }

private slots:
    void writes_the_report_of_the_open_project_where_the_user_chose() {
        const fs::path project = ws() / "PROJECTS" / "Plant";
        // The bin folder is created as it would be in a real project.
        fs::create_directories(project / "bin");
        const fs::path demo = fs::path(GATECRAFT_SOURCE_DIR) / "data" / "samples" / "Demo";
        // ParGen.xml and M_Bus.xml are copied from the sample Demo project in the source tree, so
        // the report has content to write.
        fs::copy_file(demo / "ParGen.xml", project / "ParGen.xml", fs::copy_options::overwrite_existing);
        fs::copy_file(demo / "M_Bus.xml", project / "M_Bus.xml", fs::copy_options::overwrite_existing);
        write_file(ws() / "Gatecraft.xml",
                   "<Conf_Settings><lastproj><projectname>Plant</projectname></lastproj></Conf_Settings>");
        AppState state;
        TFGatecraftFirmWare w(state, ws(), 1);
        // The check that the Report button's text is "Report".
        QCOMPARE(w.Btn_Report->text(), QStringLiteral("Report"));
        QSignalSpy requested(&w, &TFGatecraftFirmWare::window_requested);

        fs::path suggested;
        const fs::path chosen = ws() / "Plant report.pdf";
        // choose_report_file replaces the save dialog. It receives the suggested path and returns
        // the chosen one, and an empty path means cancel.
        w.choose_report_file = [&](const fs::path& s) {
            suggested = s;
            return chosen;
        };
        const QString said = answer_box(QMessageBox::Ok, [&] { w.Btn_Report->click(); });
        // A single click emits a single window_requested, named Report.
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.at(0).at(0).toString(), QStringLiteral("Report"));
        // The suggested file is the project name plus .pdf, inside the project folder.
        QCOMPARE(suggested, project / "Plant.pdf");
        QCOMPARE(said, QString::fromStdString("The report was written to " + chosen.string()));
        // The written file starts with the PDF header.
        QVERIFY(read_file(chosen).starts_with("%PDF-"));

        // A folder in the file's place: the failure is said, the folder stays.
        fs::create_directories(ws() / "taken.pdf");
        w.choose_report_file = [&](const fs::path&) { return ws() / "taken.pdf"; };
        const QString failure = answer_box(QMessageBox::Ok, [&] { w.Btn_Report->click(); });
        QVERIFY2(failure.startsWith("The report could not be written: "), qPrintable(failure));
        // The failed write did not remove or replace the folder.
        QVERIFY(fs::is_directory(ws() / "taken.pdf"));

        // Cancelled: nothing happens.
        w.choose_report_file = [](const fs::path&) { return fs::path(); };
        // An empty path brings no box at all, so answer_box returns an empty string.
        QCOMPARE(answer_box(QMessageBox::Ok, [&] { w.Btn_Report->click(); }), QString());
    }

    void asks_for_a_project_first() {
        fs::create_directories(ws() / "empty");
        AppState state;
        // The empty workspace has no settings file, so no project is open.
        TFGatecraftFirmWare w(state, ws() / "empty", 1);
        bool asked = false;
        w.choose_report_file = [&](const fs::path&) {
            asked = true;
            return fs::path();
        };
        const QString said = answer_box(QMessageBox::Ok, [&] { w.Btn_Report->click(); });
        // The box shows text 18, the same refusal the other steps give without a project.
        QCOMPARE(said, QString::fromStdString(state.texts[18]));
        // The project check comes before the file chooser, so the chooser is never called.
        QVERIFY(!asked);
    }
};

QTEST_MAIN(TestReportButton)
#include "tst_report_button.moc"
