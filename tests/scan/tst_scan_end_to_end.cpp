// End to end over loopback UDP with the real clock: gateway-sim serves the
// converter with three real meters (two sharing seven digits of their
// identification), gatecraft-cli scans it by secondary and by primary
// address and saves the meters into a copy of the sample project, which the
// editor's reader loads and the compiler compiles.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

#include "network/network_file.h"

namespace {

const QString kBin = QStringLiteral(GATECRAFT_BINARY_DIR);
const QString kSource = QStringLiteral(GATECRAFT_SOURCE_DIR);
const QString kFrames = QStringLiteral(GATECRAFT_TEST_DATA) + "/mbus-frames/good/";
const QString kConverterIp = QStringLiteral("127.0.13.1");  // this test's own loopback address
const QString kTimedConverterIp = QStringLiteral("127.0.21.1");  // the same meters at the line's timing

struct CliRun {
    int exit_code = -1;
    QString out;
    QString err;
};

CliRun cli(const QStringList& arguments, int timeout_ms = 240000) {
    QProcess p;
    p.start(kBin + "/apps/gatecraft-cli", arguments);
    CliRun run;
    if (!p.waitForFinished(timeout_ms)) {
        p.kill();
        p.waitForFinished();
        run.err = "gatecraft-cli did not end";
        return run;
    }
    run.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// Standard error without the progress lines: the list lines as the window shows them.
QString list_lines(const QString& err) {
    QStringList kept;
    for (const QString& line : err.split('\n')) {
        if (!line.startsWith("Primary scan of ") && !line.startsWith("Secondary scan, ")) kept << line;
    }
    return kept.join('\n');
}

bool copy_folder(const QString& from, const QString& to) {
    std::error_code ec;
    std::filesystem::copy(from.toStdString(), to.toStdString(), std::filesystem::copy_options::recursive, ec);
    return !ec;
}

}  // namespace

class ScanEndToEnd : public QObject {
    Q_OBJECT

    QProcess sim_;
    QProcess timed_sim_;
    QTemporaryDir dir_;
    QString project_;
    QString design_secondary_json_;

    static QStringList meters() {
        return {"--meter", "1:" + kFrames + "ACW_Itron-BM-plus-m.hex", "--meter",
                "2:" + kFrames + "EFE_Engelmann-WaterStar.hex@22334450", "--meter",
                "3:" + kFrames + "ELS_Elster-F96-Plus.hex@22334451"};
    }
    static bool started(QProcess& sim, const QString& ip) {
        if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) return false;
        return QString::fromUtf8(sim.readLine()).startsWith("udp: " + ip);
    }

private slots:
    void initTestCase() {
        QVERIFY2(QFile::exists(kFrames + "ACW_Itron-BM-plus-m.hex"), "the repository's meter frames are not here");
        QVERIFY(dir_.isValid());
        project_ = dir_.filePath("Demo");
        QVERIFY(copy_folder(kSource + "/data/samples/Demo", project_));
        // Answers at once: these scans check what is found, not the line's time.
        sim_.start(kBin + "/tools/gatewaysim/gateway-sim", QStringList{"--udp", kConverterIp, "--fast"} + meters());
        QVERIFY2(started(sim_, kConverterIp), qPrintable(sim_.readAllStandardError()));
        // Answers 60 ms into their window: the edges of the window are the
        // virtual-time tests' (quick_scan_test.cpp); on the real clock a busy
        // machine's wake-ups would make them a race.
        timed_sim_.start(kBin + "/tools/gatewaysim/gateway-sim",
                         QStringList{"--udp", kTimedConverterIp, "--response-delay", "60"} + meters());
        QVERIFY2(started(timed_sim_, kTimedConverterIp), qPrintable(timed_sim_.readAllStandardError()));
    }

    void cleanupTestCase() {
        for (QProcess* sim : {&sim_, &timed_sim_}) {
            sim->terminate();
            sim->waitForFinished(5000);
        }
    }

    // The secondary search finds all three, saves them, and the project compiles.
    void secondarySearchSaveLoadCompile() {
        const QString file = project_ + "/M_Bus.xml";
        const CliRun run = cli({"scan", "--ip", kConverterIp, "--secondary", "--json", "--save", file});
        QVERIFY2(run.exit_code == 0, qPrintable(run.err));
        design_secondary_json_ = run.out;
        QCOMPARE(list_lines(run.err).split('\n').mid(0, 5),
                 QStringList({"Start Scan By Secondary Address", "ID = 11490378", "ID = 22334450", "ID = 22334451",
                              "Finish Scan By Secondary Address"}));

        const QJsonArray slaves = QJsonDocument::fromJson(run.out.toUtf8()).object()["slaves"].toArray();
        QCOMPARE(slaves.size(), 3);
        const QStringList ids = {"11490378", "22334450", "22334451"};
        for (int i = 0; i < 3; ++i) {
            const QJsonObject slave = slaves[i].toObject()["slave"].toObject();
            QCOMPARE(slave["secondary_address"].toString(), ids[i]);
            QCOMPARE(slave["primary_address"].toInt(), i + 1);
            QVERIFY(!slaves[i].toObject()["records"].toArray().isEmpty());
        }
        QCOMPARE(slaves[0].toObject()["slave"].toObject()["manufacturer"].toString(), QString("ACW"));

        // The editor's reader takes the file back: one node per meter,
        // addressed by secondary address, one variable per record.
        const auto network = gatecraft::load_network(file.toStdString(), 1);
        QCOMPARE(network.size(), size_t{3});
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(int(network[i].Node_ID_Type), 1);
            QCOMPARE(network[i].Var_List.size(), size_t(slaves[i].toObject()["records"].toArray().size()));
        }
        QCOMPARE(QString::fromStdString(network[0].Description), QString("ACW"));

        const CliRun compiled = cli({"compile", project_});
        QVERIFY2(compiled.exit_code == 0, qPrintable(compiled.out + compiled.err));
        QVERIFY(QFile::exists(project_ + "/bin/bank.bin"));
    }

    // A primary scan over a short range, appended to the file just saved.
    void primaryScanOfARangeAppended() {
        const QString file = project_ + "/M_Bus.xml";
        const CliRun run = cli({"scan", "--ip", kConverterIp, "--primary", "--range", "2-4", "--save", file,
                                "--append", "--start", "200"});
        QVERIFY2(run.exit_code == 0, qPrintable(run.err));
        QVERIFY(list_lines(run.err).startsWith("ID = 2\nID = 3\nID = 4\t[NOT FOUND]\n"));
        QVERIFY(run.out.startsWith("Primary Address = 2 - Secondary Address = 22334450 - Manufacturer = EFE"));
        QVERIFY(run.out.contains("\nPrimary Address = 3 - Secondary Address = 22334451"));

        const auto network = gatecraft::load_network(file.toStdString(), 1);
        QCOMPARE(network.size(), size_t{5});
        QCOMPARE(network[3].Node_Pri, 2);
        QCOMPARE(int(network[3].Node_ID_Type), 0);
        QCOMPARE(network[3].Var_List.front().Modbus_Register, 200);
        const CliRun compiled = cli({"compile", project_});
        QVERIFY2(compiled.exit_code == 0, qPrintable(compiled.out + compiled.err));
    }

    // On the bus with the line's timing, the quick scan finds the same meters
    // with the same records as the design's scan, by primary and by secondary address.
    void quickScanFindsWhatTheDesignsFinds() {
        const QStringList primary = {"scan", "--ip", kTimedConverterIp, "--primary", "--range", "0-4", "--json"};
        const CliRun design = cli(primary);
        const CliRun quick = cli(primary + QStringList{"--quick"});
        QVERIFY2(design.exit_code == 0 && quick.exit_code == 0, qPrintable(design.err + quick.err));
        QVERIFY(design.out.contains("22334451"));
        QCOMPARE(quick.out, design.out);
        QCOMPARE(list_lines(quick.err), list_lines(design.err));  // the progress lines differ in their times

        QVERIFY(!design_secondary_json_.isEmpty());
        const CliRun secondary = cli({"scan", "--ip", kTimedConverterIp, "--secondary", "--json", "--quick"});
        QVERIFY2(secondary.exit_code == 0, qPrintable(secondary.err));
        QCOMPARE(secondary.out, design_secondary_json_);
    }

    // Nobody listens on this address: exit 2 and the window's message.
    void noConverter() {
        const CliRun run = cli({"scan", "--ip", "127.0.13.250", "--primary", "--range", "0-0"});
        QCOMPARE(run.exit_code, 2);
        QVERIFY2(run.err.contains("Error! Device Analyzer not found"), qPrintable(run.err));
    }

    void wrongArguments() {
        for (const QStringList& args : {QStringList{"--primary", "--secondary"}, QStringList{"--secondary", "--range", "1-2"},
                                        QStringList{"--primary", "--range", "5-251"}, QStringList{"--primary", "--parity", "mark"},
                                        QStringList{"--primary", "--app-reset=256"}, QStringList{"--primary", "--fix-c", "6"}}) {
            const CliRun run = cli(QStringList{"scan", "--ip", "127.0.13.250"} + args);
            QVERIFY2(run.exit_code != 0, qPrintable(args.join(' ')));
            QVERIFY2(run.err.startsWith("Error: "), qPrintable(run.err));
        }
    }
};

QTEST_GUILESS_MAIN(ScanEndToEnd)
#include "tst_scan_end_to_end.moc"
