// The device-against-project window: images compiled from the sample project
// stand for what a gateway holds; the open project is changed in one place
// and the window lists exactly that, or says that the gateway holds it.
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>

#include "../shell/modal_helper.h"
#include "compiler/compile_bin.h"
#include "parameters/pargen.h"
#include "shell/app_state.h"
#include "update/TFCompare_Device.h"

using namespace gatecraft;
using gatecraft::testing::answer_box;
namespace fs = std::filesystem;

class CompareDeviceTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    fs::path ws() const { return fs::path(dir_.path().toStdString()); }

private slots:
    void lists_what_the_gateway_holds_against_the_project() {
        const fs::path demo = fs::path(GATECRAFT_SOURCE_DIR) / "data" / "samples" / "Demo";
        const fs::path project = ws() / "PROJECTS" / "Demo";
        fs::create_directories(project);
        for (const char* f : {"ParGen.xml", "M_Bus.xml"}) fs::copy_file(demo / f, project / f);
        compiler::Save_Bin(compiler::Compile_Bin(project, 1, 0), ws() / "gateway", 1);
        const std::vector<fs::path> images{ws() / "gateway" / "bank1.bin", ws() / "gateway" / "bank2.bin"};

        AppState s;
        s.profile = 1;
        s.project_folder = project;
        TFCompare_Device w(s);
        QCOMPARE(w.windowTitle(), QStringLiteral("Compare with Device"));
        w.compare(images);
        QCOMPARE(w.LB_Differences->count(), 0);
        QCOMPARE(w.L_Verdict->text(), QStringLiteral("No differences: the gateway holds what the project compiles to"));

        GeneralParameters p = load_general_parameters(project / "ParGen.xml", 1);
        apply_setting(p, "Meter_Baud", "9600", 1);
        save_general_parameters(p, project / "ParGen.xml", 1);
        w.compare(images);
        QCOMPARE(w.LB_Differences->count(), 1);
        QCOMPARE(w.LB_Differences->item(0)->text(),
                 QStringLiteral("general parameter Meter_Baud: 9600 in the project, 2400 in the gateway"));
        QCOMPARE(w.L_Verdict->text(), QStringLiteral("Differences: 1"));
        // Told in the words of the language in use.
        s.texts.set(899, "parametro generale");
        s.texts.set(903, "nel progetto");
        s.texts.set(904, "nel gateway");
        w.compare(images);
        QCOMPARE(w.LB_Differences->item(0)->text(),
                 QStringLiteral("parametro generale Meter_Baud: 9600 nel progetto, 2400 nel gateway"));

        // An image that cannot be read: an error box naming it, no verdict.
        const QString error = answer_box(QMessageBox::Ok, [&] { w.compare({ws() / "gateway" / "nothing.bin"}); });
        QVERIFY2(error.contains(QStringLiteral("nothing.bin")), qPrintable(error));
        QCOMPARE(w.LB_Differences->count(), 0);
        QVERIFY(w.L_Verdict->text().isEmpty());
    }
};

QTEST_MAIN(CompareDeviceTest)
#include "tst_compare_device.moc"
