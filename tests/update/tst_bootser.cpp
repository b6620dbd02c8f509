// The serial update window: its two steps, the port list, the error box when
// no port is chosen, and what it starts.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "shell/app_state.h"
#include "update/TFBootSer.h"

using namespace gatecraft;

namespace {

// A probe that reports a fixed list. ports_ is public so a test can change it after the window has
// read it once, as refresh_reads_the_list_again does; each call returns a copy of the list as it
// is at that moment.
class ListProbe : public SerialPortProbe {
public:
    explicit ListProbe(std::vector<std::string> ports) : ports_(std::move(ports)) {}
    std::vector<std::string> list_serial_ports() override { return ports_; }
    std::vector<std::string> ports_;
};

// Records what the window handed to its launcher. tipo starts at -1 and calls at 0, so a test can
// tell a launch that never happened from one with argument 0.
struct Launch {
    QString program;
    QStringList arguments;
    int tipo = -1;
    int calls = 0;
};

}  // namespace

class BootSerTest : public QObject {
    Q_OBJECT

private:
    // The folder values set here are the ones the expected program path and arguments in
    // typed_device_path_starts_the_loader are written against; changing them means changing those
    // expectations too.
    AppState state() {
        AppState s;
        s.profile = 1;
        s.software_code = "CFG7410";
        s.workspace = "/opt/gc";
        s.master_folder = "/opt/gc/MASTER";
        s.project_folder = "/opt/gc/PROJECTS/Demo";
        return s;
    }
    // The launcher lambda holds launch by reference, so launch must outlive every Btn_UpdateClick
    // on the window. It always returns true, so the window treats every launch as started.
    void attach(TFBootSer& w, std::vector<std::string> ports, Launch& launch) {
        w.set_port_probe(std::make_shared<ListProbe>(std::move(ports)));
        w.set_launcher([&launch](const QString& p, const QStringList& a, quint8 t) {
            launch.program = p;
            launch.arguments = a;
            launch.tipo = t;
            ++launch.calls;
            return true;
        });
    }

private slots:
    void texts_and_first_step() {
        AppState s = state();
        Launch launch;
        TFBootSer w(s);
        attach(w, {"ttyS0", "ttyUSB0"}, launch);
        w.show();
        QCOMPARE(w.windowTitle(), QString("Update Device by Serial"));
        QCOMPARE(w.L_SW_Code->text(), QString("CFG7410"));
        QCOMPARE(w.L_Steps3->text(), QString("2 - Use the Dip-Switch to set the Boot Mode"));
        QCOMPARE(w.CB_Com->count(), 2);
        QCOMPARE(w.CB_Com->currentText(), QString("ttyS0"));
        QVERIFY(w.Btn_Next->isVisible());
        QVERIFY(!w.Btn_Update->isVisible());
        QVERIFY(w.CB_Firmware->isChecked() && w.CB_Read_Firm->isChecked() && w.CB_Conf->isChecked() &&
                w.CB_Read_Conf->isChecked());
    }

    // With no port listed, Next must open a modal error box. The zero-delay timer runs once an
    // event loop turns, which the modal box provides; it reads the box's text and accepts it so
    // Btn_NextClick can return. If no modal box is active by then, seen stays empty and the
    // comparison fails.
    void no_port_shows_the_error_and_stays() {
        AppState s = state();
        Launch launch;
        TFBootSer w(s);
        attach(w, {}, launch);
        w.show();
        QCOMPARE(w.CB_Com->count(), 0);
        QString seen;
        QTimer::singleShot(0, [&seen] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                seen = box->text();
                box->accept();
            }
        });
        w.Btn_NextClick();
        QCOMPARE(seen, QString("Error! Select the COM port to use for the Update"));
        QVERIFY(w.Btn_Next->isVisible());
        QVERIFY(!w.Btn_Update->isVisible());
    }

    void typed_device_path_starts_the_loader() {
        AppState s = state();
        Launch launch;
        TFBootSer w(s);
        attach(w, {}, launch);
        w.show();
        // A path typed into the editable combo box is accepted as the port even though the probe
        // listed none.
        w.CB_Com->setEditText("/dev/pts/7");
        w.Btn_NextClick();
        QVERIFY(w.Btn_Update->isVisible());
        QVERIFY(!w.CB_Com->isVisible());
        // With firmware, firmware read-back and configuration left checked and configuration
        // read-back cleared, the four option arguments come out as FW, FR, PW, NO in that order.
        w.CB_Read_Conf->setChecked(false);
        w.Btn_UpdateClick();
        QCOMPARE(launch.calls, 1);
        QCOMPARE(launch.tipo, 0);
#ifndef Q_OS_WIN
        // The program path and arguments are checked only off Windows.
        QCOMPARE(launch.program, QString("/opt/gc/Romloader7410"));
        QCOMPARE(launch.arguments, (QStringList{"/dev/pts/7", "FW", "FR", "PW", "NO", "/opt/gc/MASTER/sim7410.sim",
                                                "/opt/gc/PROJECTS/Demo/bin/"}));
#endif
        // The window stays in step 2.
        QVERIFY(w.Btn_Update->isVisible());
    }

    void refresh_reads_the_list_again() {
        AppState s = state();
        Launch launch;
        TFBootSer w(s);
        // The probe is kept by shared pointer so its list can be changed after the window's first
        // read; Btn_COM_ListClick must ask the probe again to see ttyACM0.
        auto probe = std::make_shared<ListProbe>(std::vector<std::string>{});
        w.set_port_probe(probe);
        w.show();
        QCOMPARE(w.CB_Com->count(), 0);
        probe->ports_ = {"ttyACM0"};
        w.Btn_COM_ListClick();
        QCOMPARE(w.CB_Com->currentText(), QString("ttyACM0"));
    }

    void wireless_profiles_start_nothing() {
        AppState s = state();
        // Under profile 7, the test expects Next and Update to end without any call to the
        // launcher.
        s.profile = 7;
        Launch launch;
        TFBootSer w(s);
        attach(w, {"ttyS0"}, launch);
        w.show();
        w.Btn_NextClick();
        w.Btn_UpdateClick();
        QCOMPARE(launch.calls, 0);
    }
};

QTEST_MAIN(BootSerTest)
#include "tst_bootser.moc"
