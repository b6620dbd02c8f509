// End to end on the simulated gateway: the sample project is compiled and
// flashed through Romloader7410 into gateway-sim with read-back; the bytes
// read back (the configuration region as far as the image goes, which is what
// the loader's read-back holds) are then compared with the project after a
// test changed it in two places, and `inspect --diff` names exactly those two.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>

#include "compiler/compile_bin.h"
#include "parameters/pargen.h"

using namespace gatecraft;
namespace fs = std::filesystem;

namespace {

const QString kBin = QStringLiteral(GATECRAFT_BINARY_DIR);
constexpr int kFirmwareRegionSize = 0x20000;

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a program to its end; its exit code and everything it printed.
std::pair<int, QString> run(const QString& program, const QStringList& arguments) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(120000)) p.kill();
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

}  // namespace

class CompareDeviceSim : public QObject {
    Q_OBJECT

private slots:
    void the_diff_names_what_changed_since_the_gateway_was_flashed() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const fs::path root = dir.path().toStdString();
        const fs::path project = root / "PROJECTS" / "Demo";
        const fs::path demo = fs::path(GATECRAFT_SOURCE_DIR) / "data" / "samples" / "Demo";
        fs::create_directories(project);
        for (const char* f : {"ParGen.xml", "M_Bus.xml"}) fs::copy_file(demo / f, project / f);
        compiler::Save_Bin(compiler::Compile_Bin(project, 1, 0), project / "bin", 1);
        const QByteArray bank = read_all(QString::fromStdString((project / "bin" / "bank.bin").string()));
        QVERIFY(!bank.isEmpty());

        const QString link = dir.filePath("ttyGW"), dump = dir.filePath("dump.bin");
        QProcess sim;
        sim.start(kBin + "/tools/gatewaysim/gateway-sim", {"--serial-link", link, "--dump", dump});
        QVERIFY(sim.waitForStarted(5000));
        QVERIFY(sim.waitForReadyRead(5000));
        QVERIFY(QString::fromUtf8(sim.readLine()).startsWith("serial: "));
        const auto [loader_exit, log] =
            run(kBin + "/apps/Romloader7410",
                {link, "NO", "NO", "PW", "PR", dir.filePath("none.sim"),
                 QString::fromStdString((project / "bin").string() + "/"), "--close-when-done"});
        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
        QVERIFY2(loader_exit == 0, qPrintable(log));

        // What the gateway holds, as its read-back gives it.
        const QByteArray region = read_all(dump).mid(kFirmwareRegionSize, bank.size());
        QVERIFY(region == bank);
        const QString read_back = dir.filePath("ParGen_readback.b79");
        QFile out(read_back);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(region) == region.size());
        out.close();

        const QString cli = kBin + "/apps/gatecraft-cli";
        const QString folder = QString::fromStdString(project.string());
        auto same = run(cli, {"inspect", "--diff", folder, read_back});
        QVERIFY2(same.first == 0, qPrintable(same.second));

        // Two changes on the laptop after the gateway was flashed.
        GeneralParameters p = load_general_parameters(project / "ParGen.xml", 1);
        apply_setting(p, "Meter_Baud", "9600", 1);
        save_general_parameters(p, project / "ParGen.xml", 1);
        QString mbus = QString::fromUtf8(read_all(QString::fromStdString((project / "M_Bus.xml").string())));
        const int at = mbus.indexOf(QStringLiteral(" ModReg=\"1\" "));
        QVERIFY(at > 0);
        mbus.replace(at, 12, QStringLiteral(" ModReg=\"5000\" "));
        QFile m(QString::fromStdString((project / "M_Bus.xml").string()));
        QVERIFY(m.open(QIODevice::WriteOnly | QIODevice::Truncate));
        m.write(mbus.toUtf8());
        m.close();

        const auto [exit_code, text] = run(cli, {"inspect", "--diff", folder, read_back});
        QCOMPARE(exit_code, 1);
        QCOMPARE(text, QStringLiteral("general parameter Meter_Baud: 9600 in the project, 2400 in the gateway\n"
                                      "node 1 \"Heat meter - substation A\": variable 1 \"Heat energy\": ModReg 5000 "
                                      "in the project, 1 in the gateway\n"
                                      "2 differences\n"));
    }
};

QTEST_MAIN(CompareDeviceSim)
#include "tst_compare_device_sim.moc"
