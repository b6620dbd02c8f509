// The main window and the two project dialogs, driven headless: visibility of
// the steps per profile, the dispatch with and without an open project, the
// project dialogs' verdicts and pre-selection, saving on close, languages.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "common/profile.h"
#include "modal_helper.h"
#include "network/TFMeter_Bus.h"
#include "parameters/TFParGen.h"
#include "parameters/pargen.h"
#include "update/TFBootSer.h"
#include "scan/TFScanDecode.h"
#include "update/TFBootTCP.h"
#include "update/TFCompare_Device.h"
#include "shell/TFAbout.h"
#include "shell/version_check_qt.h"
#include "shell/TFGatecraftFirmWare.h"
#include "shell/TFNew_Project.h"
#include "shell/TFOpenConf.h"
#include "../support/temp_folder.h"
#include "shell/settings.h"
#include "shell/shell_state.h"

using namespace gatecraft;
using gatecraft::testing::answer_box;
using gatecraft::testing::when_modal;
using gatecraft::testing::write_file;
namespace fs = std::filesystem;

namespace {


// Returns entry index of the loaded text table, so checks follow whatever language is loaded
// instead of using fixed English.
QString text_of(const AppState& s, int index) { return QString::fromStdString(s.texts[index]); }

// Types a name into the new project dialog, presses OK and answers the error
// box when one comes; returns its text (empty: the dialog accepted).
QString create_via_dialog(TFGatecraftFirmWare& w, const QString& name) {
    // Stays empty when no box appears, because answer_box then returns an empty string.
    QString error;
    auto armed = when_modal<TFNew_Project>([&](TFNew_Project* dialog) {
        dialog->E_New_Proj->setText(name);
        // Return submits the name. A refused name raises a box, and answer_box presses OK on it
        // and returns its text.
        error = answer_box(QMessageBox::Ok, [&] { QTest::keyClick(dialog->E_New_Proj, Qt::Key_Return); });
        // A refused name leaves the dialog open, so Cancel closes it and lets Btn_New->click()
        // return.
        if (dialog->isVisible()) dialog->Btn_Cancel->click();
    });
    w.Btn_New->click();
    return error;
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private:
    // One temporary directory serves the whole class. init empties it before each slot so that no
    // test sees another test's files.
    QTemporaryDir dir_;
    fs::path ws() const { return fs::path(dir_.path().toStdString()); }

private slots:
    // QtTest calls init before every test slot.
    void init() {
        fs::remove_all(ws());
        fs::create_directories(ws());
    }

    void steps_and_identity_per_profile() {
        // Each profile gets its own state and window, and each is checked against that profile's
        // title, software code and button visibility.
        for (const ProfileInfo& info : all_profiles()) {
            AppState state;
            TFGatecraftFirmWare w(state, ws(), info.profile);
            const QString p = QString::number(info.profile);
            QCOMPARE(w.windowTitle(), QString::fromUtf8(info.window_title.data(), info.window_title.size()));
            QCOMPARE(w.L_SW_Code->text(), QString::fromUtf8(info.software_code.data(), info.software_code.size()));
            // isVisibleTo(&w) checks visibility relative to the window, which is never shown in
            // these tests. The profile number is used as the failure message.
            QVERIFY2(w.Btn_ScanDecode->isVisibleTo(&w) == info.scan_decode_button, qPrintable(p));
            QVERIFY2(w.L_Orvane->isVisibleTo(&w) == info.maker_link, qPrintable(p));
            // In every profile only the first four of the eight step labels are visible.
            for (int i = 0; i < 8; ++i) QCOMPARE(w.L_Step[i]->isVisibleTo(&w), i < 4);
            for (QPushButton* b : {w.Btn_New, w.Btn_Open, w.Btn_Prm_Gen, w.Btn_MBus, w.Btn_CreateBin}) {
                QVERIFY(b->isVisibleTo(&w));
            }
            // A QPushButton shows a literal ampersand when its text contains "&&".
            QCOMPARE(w.Btn_ScanDecode->text(), QStringLiteral("Scan && Decode"));
            QVERIFY(!w.LL_Update->isVisibleTo(&w));
        }
    }

    void first_start_has_no_project_and_steps_refuse() {
        AppState state;
        TFGatecraftFirmWare w(state, ws(), 1);
        // There is no Gatecraft.xml in the workspace, so no project is remembered.
        QCOMPARE(w.L_Name_Conf->text(), QStringLiteral("None Configuration Opened "));
        QCOMPARE(w.L_Name_Conf_L2->text(), QStringLiteral("Use Step1 to open or create new configuration"));
        // Internet and update checks are off by default, so the update timer is not running.
        QVERIFY(!w.Timer_Update->isActive());
        // window_requested carries the name of each window the main window dispatches. The count
        // stays 0 while every step refuses.
        QSignalSpy requested(&w, &TFGatecraftFirmWare::window_requested);
        for (QPushButton* b : {w.Btn_Prm_Gen, w.Btn_MBus, w.Btn_CreateBin, w.Btn_ScanDecode, w.Btn_Compare_Device}) {
            // Without a project, each of the five steps shows the same refusal box.
            QCOMPARE(answer_box(QMessageBox::Ok, [b] { b->click(); }), QStringLiteral("Error! Project not Valid"));
        }
        QCOMPARE(requested.count(), 0);
        // Tool buttons work without a project.
        auto armed = when_modal<TFAbout>([](TFAbout* about) { about->LbButton1->click(); });
        w.Btn_Info->click();
        // Tool buttons dispatch even when no project is open.
        QCOMPARE(requested.takeFirst().at(0).toString(), QStringLiteral("TFAbout"));
    }

    void remembered_project_whose_folder_is_gone() {
        // The remembered project Gone has no folder, and both internet and update checks are
        // enabled.
        write_file(ws() / "Gatecraft.xml",
              "<Conf_Settings><lastproj><projectname>Gone</projectname></lastproj>"
              "<lastinternet><enable_internet>1</enable_internet><enable_update>1</enable_update>"
              "</lastinternet></Conf_Settings>");
        AppState state;
        {
            TFGatecraftFirmWare w(state, ws(), 1);
            // A folder that does not exist counts as no project, so the label shows text 9. The
            // language test shows that text 9 is the one this label uses.
            QCOMPARE(w.L_Name_Conf->text(), text_of(state, 9));
            QVERIFY(w.Timer_Update->isActive());
            // With checks enabled, the first check is due one minute after start.
            QCOMPARE(w.Timer_Update->interval(), 60000);
            // A server that is not there (a closed port on loopback): no newer
            // version, notice hidden, next check in two hours.
            w.Version_Check->set_server({QStringLiteral("127.0.0.1"), 9});
            QSignalSpy answered(w.Version_Check, &VersionCheck::finished);
            // The timer handler is called directly instead of waiting the full minute.
            w.Timer_UpdateTimer();
            // The timer is stopped while a check runs and restarted when the check finishes.
            QVERIFY(!w.Timer_Update->isActive());  // while the check runs
            QVERIFY(answered.wait(6000));
            // The timer is restarted even though no server answered.
            QVERIFY(w.Timer_Update->isActive());
            QCOMPARE(w.Timer_Update->interval(), 7200000);
            QVERIFY(!w.LL_Update->isVisibleTo(&w));
            // The step refuses with text 18, the same refusal as with no project at all.
            QCOMPARE(answer_box(QMessageBox::Ok, [&] { w.Btn_Prm_Gen->click(); }), text_of(state, 18));
            w.close();
        }
        // Closing the window keeps the remembered project name even though its folder is gone.
        QCOMPARE(QString::fromStdString(read_settings(ws() / "Gatecraft.xml").settings.project_name),
                 QStringLiteral("Gone"));
    }

    void creating_projects_reports_each_refusal() {
        // The existing Plant folder makes that name a duplicate.
        fs::create_directories(ws() / "PROJECTS" / "Plant");
        AppState state;
        TFGatecraftFirmWare w(state, ws(), 1);
        // An empty name, an existing folder and a name containing a slash each get their own
        // refusal text. The first and third texts differ only in the case of "name".
        QCOMPARE(create_via_dialog(w, ""), QStringLiteral("Error! Name Project is not valid"));
        QCOMPARE(create_via_dialog(w, "Plant"),
                 QStringLiteral("Error! Name project is not valid because directory already exists"));
        QCOMPARE(create_via_dialog(w, "a/b"), QStringLiteral("Error! Name project is not valid"));
        // None of the refused names opens a project.
        QVERIFY(!state.project_open());
        QCOMPARE(w.L_Name_Conf->text(), text_of(state, 9));

        // An empty result means no error box appeared, so the dialog accepted the name.
        QCOMPARE(create_via_dialog(w, "New Plant"), QString());
        // Creating a project makes its folder along with a bin subfolder.
        QVERIFY(fs::is_directory(ws() / "PROJECTS" / "New Plant" / "bin"));
        QCOMPARE(w.L_Name_Conf->text(), QStringLiteral("Opened Configuration of the Converter : "));
        QCOMPARE(w.L_Name_Conf_L2->text(), QStringLiteral("New Plant"));
        // The project file paths in state now point into the new folder.
        QCOMPARE(state.pargen_file, ws() / "PROJECTS" / "New Plant" / "ParGen.xml");

        // The dialog starts empty each time; Cancel keeps the open project.
        auto armed = when_modal<TFNew_Project>([](TFNew_Project* d) {
            // The field does not keep "New Plant" from the previous use of the dialog.
            QVERIFY(d->E_New_Proj->text().isEmpty());
            d->E_New_Proj->setText("Other");
            d->Btn_Cancel->click();
        });
        w.Btn_New->click();
        // After Cancel, the open project is still New Plant and no Other folder has been created.
        QCOMPARE(QString::fromStdString(state.project_name), QStringLiteral("New Plant"));
        QVERIFY(!fs::exists(ws() / "PROJECTS" / "Other"));
    }

    void open_dialog_preselects_the_open_project_whatever_its_case() {
        fs::create_directories(ws() / "PROJECTS" / "alpha");
        fs::create_directories(ws() / "PROJECTS" / "beta");
        AppState state;
        TFGatecraftFirmWare w(state, ws(), 1);
        // The folder as remembered on a file system that ignores letter case.
        state.project_folder = state.projects_folder / "BETA";

        QString preselected;
        auto armed = when_modal<TFOpenConf>([&](TFOpenConf* d) {
            // The dialog lists one entry for each folder under PROJECTS.
            QCOMPARE(d->ListBox1->count(), 2);
            preselected = d->ListBox1->currentItem()->text();
            // Name_Conf holds the folder's name as it is on disk, not the case in which it was
            // remembered.
            QCOMPARE(QString::fromStdString(d->Name_Conf), QStringLiteral("beta"));
            // alpha is selected by looking up its item, so the choice does not depend on the list
            // order.
            d->ListBox1->setCurrentRow(d->ListBox1->row(d->ListBox1->findItems("alpha", Qt::MatchExactly)[0]));
            d->Btn_OK->click();
        });
        w.Btn_Open->click();
        QCOMPARE(preselected, QStringLiteral("beta"));
        QCOMPARE(QString::fromStdString(state.project_name), QStringLiteral("alpha"));
        QCOMPARE(w.L_Name_Conf_L2->text(), QStringLiteral("alpha"));
        // Pressing OK opens alpha: the project name, the label and the project file paths all
        // follow it.
        QCOMPARE(state.mbus_file, ws() / "PROJECTS" / "alpha" / "M_Bus.xml");

        // Nothing open: the first entry is the choice; Cancel changes nothing.
        state.project_folder.clear();
        auto again = when_modal<TFOpenConf>([&](TFOpenConf* d) {
            QCOMPARE(d->ListBox1->currentRow(), 0);
            // Name_Conf follows the current row, which here is the first entry of SL.
            QCOMPARE(d->Name_Conf, d->SL[0]);
            d->Btn_Cancel->click();
        });
        w.Btn_Open->click();
        // Cancel leaves alpha open.
        QCOMPARE(QString::fromStdString(state.project_name), QStringLiteral("alpha"));
    }

    void open_with_no_projects_closes_the_project() {
        fs::create_directories(ws() / "PROJECTS" / "Only");
        // The remembered project Only exists, so it opens at start.
        write_file(ws() / "Gatecraft.xml", "<Conf_Settings><lastproj><projectname>Only</projectname></lastproj></Conf_Settings>");
        AppState state;
        TFGatecraftFirmWare w(state, ws(), 1);
        QVERIFY(state.project_open());
        // The folder is removed after start, so the dialog has nothing to list.
        fs::remove_all(ws() / "PROJECTS" / "Only");
        auto armed = when_modal<TFOpenConf>([](TFOpenConf* d) {
            QCOMPARE(d->ListBox1->count(), 0);
            QVERIFY(d->Name_Conf.empty());
            // Pressing OK with an empty list closes the open project instead of keeping it.
            d->Btn_OK->click();
        });
        w.Btn_Open->click();
        QVERIFY(!state.project_open());
        QVERIFY(state.project_name.empty());
        // Both labels go back to the no-project texts 9 and 10.
        QCOMPARE(w.L_Name_Conf->text(), text_of(state, 9));
        QCOMPARE(w.L_Name_Conf_L2->text(), text_of(state, 10));
        // With the project closed, the steps refuse again.
        QCOMPARE(answer_box(QMessageBox::Ok, [&] { w.Btn_MBus->click(); }), text_of(state, 18));
    }

    void dispatch_with_an_open_project() {
        fs::create_directories(ws() / "PROJECTS" / "P");
        write_file(ws() / "Gatecraft.xml", "<Conf_Settings><lastproj><projectname>P</projectname></lastproj></Conf_Settings>");
        AppState state;
        TFGatecraftFirmWare w(state, ws(), 1);
        QSignalSpy requested(&w, &TFGatecraftFirmWare::window_requested);
        // Pops the oldest requested window name, or returns an empty string when none is left, so
        // each check consumes one emission in order.
        auto next = [&] { return requested.isEmpty() ? QString() : requested.takeFirst().at(0).toString(); };

        {
            // Each block scopes its when_modal guard, so the handler is dropped before the next
            // window is opened.
            bool shown = false;
            auto armed = when_modal<TFParGen>([&](TFParGen* window) {
                shown = true;
                // reject closes the modal window so that the click returns. The shown flag proves
                // the window was opened.
                window->reject();
            });
            w.Btn_Prm_Gen->click();
            QVERIFY(shown);
        }
        QCOMPARE(next(), QStringLiteral("TFParGen"));
        {
            bool shown = false;
            auto armed = when_modal<TFMeter_Bus>([&](TFMeter_Bus* window) {
                shown = true;
                window->reject();
            });
            w.Btn_MBus->click();
            QVERIFY(shown);
        }
        QCOMPARE(next(), QStringLiteral("TFMeter_Bus"));
        {
            bool shown = false;
            auto armed = when_modal<TFCompare_Device>([&](TFCompare_Device* window) {
                shown = true;
                window->reject();
            });
            w.Btn_Compare_Device->click();
            QVERIFY(shown);
        }
        QCOMPARE(next(), QStringLiteral("TFCompare_Device"));
        QCOMPARE(w.Btn_Compare_Device->text(), QStringLiteral("Compare with Device"));

        // No ParGen.xml: variant 0, the serial window; Sel_Dev 1: the Ethernet one.
        {
            bool shown = false;
            auto armed = when_modal<TFBootSer>([&](TFBootSer* window) {
                shown = true;
                window->reject();
            });
            // Btn_CreateBin compiles first and then opens an update window, so two names are
            // emitted, Compile_Bin first.
            w.Btn_CreateBin->click();
            QVERIFY(shown);
        }
        QCOMPARE(next(), QStringLiteral("Compile_Bin"));
        QCOMPARE(next(), QStringLiteral("TFBootSer"));
        GeneralParameters ethernet = default_general_parameters(1);
        ethernet.set_list_index("Sel_Dev", 1);
        // ParGen.xml is written between two clicks, and the second click picks the Ethernet
        // window. This shows the file is read at each click.
        save_general_parameters(ethernet, ws() / "PROJECTS" / "P" / "ParGen.xml", 1);
        {
            auto armed = when_modal<TFBootTCP>([](TFBootTCP* window) { window->reject(); });
            w.Btn_CreateBin->click();
        }
        QCOMPARE(next(), QStringLiteral("Compile_Bin"));
        QCOMPARE(next(), QStringLiteral("TFBootTCP"));
        // device_variant records the variant that the click chose.
        QCOMPARE(state.device_variant, 1);
        // A successful compile writes bin/bank.bin.
        QVERIFY(fs::exists(ws() / "PROJECTS" / "P" / "bin" / "bank.bin"));

        // A network that does not compile: its error is shown and no update window opens.
        write_file(ws() / "PROJECTS" / "P" / "M_Bus.xml", "<M_Bus><Nodo");
        const QString error = answer_box(QMessageBox::Ok, [&] { w.Btn_CreateBin->click(); });
        // The error text names the file that failed.
        QVERIFY2(error.contains("M_Bus.xml"), qPrintable(error));
        QCOMPARE(next(), QStringLiteral("Compile_Bin"));
        // Only Compile_Bin was emitted, so no update window was requested.
        QVERIFY(requested.isEmpty());
        // The network file is removed so the Scan & Decode checks start without one.
        fs::remove(ws() / "PROJECTS" / "P" / "M_Bus.xml");

        // Scan & Decode: straight in without a network file; asked with one.
        const QString mbus = QString::fromStdString((ws() / "PROJECTS" / "P" / "M_Bus.xml").string());
        // Returns the guard. Keeping it in a local variable keeps the handler registered until the
        // end of its block.
        auto close_scan = [] { return when_modal<TFScanDecode>([](TFScanDecode* d) { d->reject(); }); };
        {
            auto closer = close_scan();
            w.Btn_ScanDecode->click();
        }
        // Scan & Decode receives the project's M_Bus.xml path even while that file does not exist,
        // with Form_Type 0.
        QCOMPARE(w.FScanDecode->FileName_MBus, ws() / "PROJECTS" / "P" / "M_Bus.xml");
        QCOMPARE(w.FScanDecode->Form_Type, 0);
        QCOMPARE(next(), QStringLiteral("TFScanDecode 1 %1 0").arg(mbus));
        write_file(ws() / "PROJECTS" / "P" / "M_Bus.xml", "<M_Bus/>");
        // With the file present, a question with text 353 comes first. Answering No stops the
        // dispatch.
        QCOMPARE(answer_box(QMessageBox::No, [&] { w.Btn_ScanDecode->click(); }), text_of(state, 353));
        QVERIFY(requested.isEmpty());
        {
            auto closer = close_scan();
            // Answering Yes goes on to the window, with the same request string as without a file.
            answer_box(QMessageBox::Yes, [&] { w.Btn_ScanDecode->click(); });
        }
        QCOMPARE(next(), QStringLiteral("TFScanDecode 1 %1 0").arg(mbus));
    }

    void language_applies_to_every_window() {
        // Each line of the form STRn sets text n of the table.
        write_file(ws() / "LANGUAGE" / "Test.lng",
              "STR15 = Nuova\nSTR25 = Crea\nSTR33 = Apri\nSTR9 = Nessuna\n");
        AppState state;
        TFGatecraftFirmWare w(state, ws(), 1);
        // Before the language is applied, the button shows the default English text.
        QCOMPARE(w.Btn_New->text(), QStringLiteral("New Configuration"));
        state.language = "Test";
        load_stored_language(state);
        // Loads Test.lng into state, then Change_Language applies it to the window and to the
        // dialogs it owns.
        w.Change_Language();
        QCOMPARE(w.Btn_New->text(), QStringLiteral("Nuova"));
        QCOMPARE(w.L_Name_Conf->text(), QStringLiteral("Nessuna"));
        // Dialogs that have not been opened yet still receive their new titles.
        QCOMPARE(w.FNew_Project->windowTitle(), QStringLiteral("Crea"));
        QCOMPARE(w.FOpenConf->windowTitle(), QStringLiteral("Apri"));
    }

    void broken_settings_file_starts_with_defaults() {
        // The unclosed tag makes the settings file unreadable.
        write_file(ws() / "Gatecraft.xml", "<Conf_Settings><lastlang>");
        AppState state;
        TFGatecraftFirmWare w(state, ws(), 1);
        // An unreadable file leaves the defaults in place, English among them, and marks the
        // settings as unreadable.
        QCOMPARE(QString::fromStdString(state.language), QStringLiteral("English"));
        QVERIFY(state.settings_unreadable);
        w.close();
        // On close the broken file is kept as Gatecraft.xml.bak and a new file is written, which
        // then reads back with origin File.
        QVERIFY(fs::exists(ws() / "Gatecraft.xml.bak"));
        QCOMPARE(read_settings(ws() / "Gatecraft.xml").origin, SettingsOrigin::File);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
