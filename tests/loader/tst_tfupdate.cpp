// The loader window: its panels by mode, and closing it while a transfer
// runs (the worker stops, the file read back is removed, nothing more is written).
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "loader/TFUpdate.h"

using namespace gatecraft::loader;

// Drives a real TFUpdate window; the transfer test also runs the gateway simulator as a child
// process and inspects the memory it dumps.
class TFUpdateTest : public QObject {
    Q_OBJECT

private slots:
    // Service mode must show only the service panel; the automatic panel stays hidden and the
    // version label holds its fixed text.
    void service_mode_shows_no_status_lines() {
        TFUpdate w(LoaderMode::Service, {});
        w.show();
        QCOMPARE(w.windowTitle(), QString("CFG7410 Serial Update"));
        QVERIFY(w.findChild<QWidget*>("P_Service")->isVisible());
        QVERIFY(!w.findChild<QWidget*>("P_Auto")->isVisible());
        QCOMPARE(w.findChild<QLabel*>("L_Version")->text(), QString("Ver. 1.101"));
    }

    // Writes a 40000-byte firmware image and a 600-byte bin/bank.bin, runs the transfer against
    // the simulator, and closes the window mid read-back. It then checks that no .b79 file
    // remains, that the project line never advanced, and that the firmware reached memory while
    // the configuration did not.
    void closing_during_read_back_stops_and_cleans_up() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString fw = dir.filePath("sim7410.sim");
        {
            QFile f(fw);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(40000, '\x5A'));
        }
        QDir(dir.path()).mkpath("bin");
        {
            QFile f(dir.filePath("bin/bank.bin"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(600, '\x11'));
        }
        // Paced at the real line rate so the read-back lasts long enough to be interrupted.
        QProcess sim;
        sim.start(QStringLiteral(GATECRAFT_BINARY_DIR) + "/tools/gatewaysim/gateway-sim",
                  {"--pace", "115200", "--dump", dir.filePath("dump.bin")});
        QVERIFY(sim.waitForReadyRead(5000));
        // The simulator's first output line carries the port as its second space-separated word,
        // and it must name a /dev/ device.
        const QString port = QString::fromUtf8(sim.readLine()).section(' ', 1, 1).trimmed();
        QVERIFY(port.startsWith("/dev/"));

        // The firmware file path comes sixth and the bin folder, with its trailing slash, seventh.
        LoaderArguments args = parse_loader_arguments(
            {port.toStdString(), "FW", "FR", "PW", "PR", fw.toStdString(), dir.filePath("bin/").toStdString()});
        TFUpdate w(LoaderMode::Automatic, args);
        w.show();
        QTimer watch;
        bool closed = false;
        // Polls every 20 ms; the closed flag makes sure the window is grabbed and closed once, and
        // only after the read-back has shown some progress.
        connect(&watch, &QTimer::timeout, [&] {
            if (!closed && w.status_text_of(StatusLine::Firmware) == "Read in Progress..." && w.progress_value() > 0) {
                w.grab().save(QStringLiteral(GATECRAFT_BINARY_DIR) + "/loader_window.png");
                closed = true;
                w.close();
            }
        });
        watch.start(20);
        QTRY_VERIFY_WITH_TIMEOUT(closed, 30000);
        // Gives the worker 300 ms to stop and delete its read-back file before the checks run.
        QTest::qWait(300);
        QVERIFY(!w.isVisible());
        QVERIFY(QDir(dir.path()).entryList({"*.b79"}, QDir::Files).isEmpty());
        QCOMPARE(w.status_text_of(StatusLine::Project), QString("Waiting..."));

        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
        QFile dump(dir.filePath("dump.bin"));
        QVERIFY(dump.open(QIODevice::ReadOnly));
        const QByteArray memory = dump.readAll();
        // The configuration area must still hold erased bytes, so closing stopped the sequence
        // before the configuration step.
        QCOMPARE(memory.mid(0x20000, 600), QByteArray(600, '\xFF'));  // configuration never written
        QCOMPARE(memory.left(40000), QByteArray(40000, '\x5A'));
    }
};

QTEST_MAIN(TFUpdateTest)
#include "tst_tfupdate.moc"
