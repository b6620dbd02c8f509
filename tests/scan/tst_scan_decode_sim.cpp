// The scan window on the program's real engine, UDP channel and worker thread
// against gateway-sim's simulated converter on loopback: a secondary search
// finds the two virtual meters, the tree shows their decoded records and the
// save writes them as the project's network.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>

#include "../shell/modal_helper.h"
#include "network/network_file.h"
#include "scan/TFScanDecode.h"
#include "scan/scan_station_qt.h"
#include "shell/app_state.h"

using namespace gatecraft;

namespace {

namespace fs = std::filesystem;

const fs::path kFrames = fs::path(GATECRAFT_TEST_DATA) / "mbus-frames" / "good";
const fs::path kSim = fs::path(GATECRAFT_BINARY_DIR) / "tools" / "gatewaysim" / "gateway-sim";
// An address of its own, so this test can run beside the engine's.
const QString kConverter = QStringLiteral("127.0.0.93");
const QString kRadio = QStringLiteral("127.0.0.94");
const fs::path kTelegrams = fs::path(GATECRAFT_TEST_DATA) / "wmbus" / "telegrams.tsv";

// Starts gateway-sim with `arguments` and waits until it says it serves `ready`.
bool start_sim(QProcess& sim, const QStringList& arguments, const char* ready) {
    sim.start(QString::fromStdString(kSim.string()), arguments);
    if (!sim.waitForStarted()) return false;
    QByteArray said;
    while (!said.contains(ready) && sim.waitForReadyRead(5000)) said += sim.readAllStandardOutput();
    return said.contains(ready);
}

}  // namespace

class TstScanDecodeSim : public QObject {
    Q_OBJECT

private slots:
    void secondarySearchFindsTheSimulatedMeters() {
        const fs::path frame = kFrames / "ELS_Elster-F96-Plus.hex";
        QVERIFY2(fs::exists(frame) && fs::exists(kSim), "the repository's meter frames or gateway-sim missing");
        QProcess sim;
        QVERIFY(start_sim(sim,
                          {QStringLiteral("--udp"), kConverter, QStringLiteral("--fast"), QStringLiteral("--meter"),
                           QStringLiteral("1:%1@12345678").arg(QString::fromStdString(frame.string())),
                           QStringLiteral("--meter"),
                           QStringLiteral("2:%1@87654321").arg(QString::fromStdString(frame.string()))},
                          "udp:"));

        QTemporaryDir dir;
        AppState state;
        scan::ScanStation station;
        scan::ScanResults results;
        TFScanDecode w(state, station.port(), results);
        w.XML_Code_Dev = 1;
        w.FileName_MBus = fs::path(dir.path().toStdString()) / "M_Bus.xml";
        w.show();
        const QStringList octets = kConverter.split(QLatin1Char('.'));
        for (int i = 0; i < 4; ++i) w.E_IP[static_cast<size_t>(i)]->setText(octets[i]);
        w.CB_ScanBy->setCurrentIndex(1);
        w.Btn_StartScanClick();
        QCOMPARE(w.Style(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(w.Style(), 3, 120000);

        QStringList lines;
        for (int i = 0; i < w.LB_Device->count(); ++i) lines << w.LB_Device->item(i)->text();
        QCOMPARE(lines, (QStringList{"Start Scan By Secondary Address", "ID = 12345678", "ID = 87654321",
                                     "Finish Scan By Secondary Address"}));
        QCOMPARE(w.TV_Slaves->topLevelItemCount(), 2);
        QVERIFY(w.TV_Slaves->topLevelItem(0)->text(0).contains(QStringLiteral("Secondary Address = 12345678")));
        QVERIFY(w.TV_Slaves->topLevelItem(0)->childCount() > 0);

        gatecraft::testing::answer_box(QMessageBox::Ok, [&] { w.Btn_SaveConfClick(); });
        const Network net = load_network(w.FileName_MBus, 1);
        QCOMPARE(net.size(), size_t(2));
        QCOMPARE(net[0].Node_Sec, 12345678);
        QCOMPARE(net[1].Node_Sec, 87654321);
        QCOMPARE(int(net[0].Node_ID_Type), 1);
        QCOMPARE(net[0].Var_List.size(), results.MBus_Slave_List[0].List_Var.size());

        w.close();
        sim.terminate();
        sim.waitForFinished();
    }

    // The radio model's form: the simulated Telit module hears the
    // repository's telegrams; the grid fills, Stop ends the capture, the meters are saved.
    // Telegrams come 20 ms apart, a busy site's pace: some arrive between a
    // reply of the module and the engine's next turn (40 ms), and must
    // neither replace that reply nor get lost.
    void wirelessCaptureOfTheSimulatedRadio() {
        QVERIFY2(fs::exists(kTelegrams) && fs::exists(kSim), "the repository's telegrams or gateway-sim missing");
        const QString port = QStringLiteral("15502");
        QProcess sim;
        QVERIFY(start_sim(sim,
                          {QStringLiteral("--radio"), QStringLiteral("telit"), QStringLiteral("--radio-ip"), kRadio,
                           QStringLiteral("--radio-port"), port, QStringLiteral("--telegrams"),
                           QString::fromStdString(kTelegrams.string()), QStringLiteral("--every-ms"),
                           QStringLiteral("20")},
                          "radio:"));
        QTemporaryDir dir;
        AppState state;
        state.profile = 7;
        scan::ScanStation station;
        scan::ScanResults results;
        TFScanDecode w(state, station.port(), results);
        w.XML_Code_Dev = 14;
        w.Form_Type = 1;
        w.FileName_MBus = fs::path(dir.path().toStdString()) / "M_Bus.xml";
        w.show();
        w.CB_ScanMethod->setCurrentIndex(1);
        const QStringList octets = kRadio.split(QLatin1Char('.'));
        for (int i = 0; i < 4; ++i) w.E_IP[static_cast<size_t>(i)]->setText(octets[i]);
        w.E_Port->setText(port);
        // A box would mean the capture failed; it is answered and reported.
        QStringList boxes;
        QTimer answer;
        connect(&answer, &QTimer::timeout, [&boxes] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes << box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        answer.start(10);
        w.Btn_StartScanClick();
        QCOMPARE(w.Style(), 4);
        QTRY_VERIFY_WITH_TIMEOUT(w.SG_Meters->rowCount() >= 3 || !boxes.isEmpty(), 30000);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('|'))));
        w.Btn_StopScanClick();
        QTRY_COMPARE_WITH_TIMEOUT(w.Style(), 5, 30000);
        QVERIFY(!results.wMBus_Slave_List.empty());

        w.Btn_SaveConfClick();
        QTRY_COMPARE(boxes.size(), 1);  // "Configuration saved!"
        const Network net = load_network(w.FileName_MBus, 7);
        QCOMPARE(net.size(), results.wMBus_Slave_List.size());
        QVERIFY(is_wireless_node(net[0], 7));
        w.close();
        sim.terminate();
        sim.waitForFinished();
    }
};

QTEST_MAIN(TstScanDecodeSim)
#include "tst_scan_decode_sim.moc"
