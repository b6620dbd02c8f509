// End to end: gateway-sim on a pseudo-terminal and Romloader7410 run
// offscreen with the seven arguments, as the configurator starts it.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Build directory baked in at compile time; both gateway-sim and Romloader7410 are started from
// paths under it, so the test needs a built tree.
const QString kBin = QStringLiteral(GATECRAFT_BINARY_DIR);
// The simulator's dump holds this firmware region followed by the configuration region, so a full
// dump is 0x20000 + 0x4000 = 147456 bytes and bank.bin is found starting at offset 0x20000.
constexpr int kFirmwareRegionSize = 0x20000;
constexpr int kConfigurationRegionSize = 0x4000;

// Same seed, same bytes: each byte is the low eight bits of one 32-bit draw, so a failing run can
// be repeated with identical images.
QByteArray random_image(int size, quint32 seed) {
    QRandomGenerator gen(seed);
    QByteArray bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(gen.generate() & 0xFF);
    return bytes;
}

// True only when the file opened and every byte went out.
bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The last text each status line showed in the run's log.
QString final_status(const QString& log, const QString& label) {
    // Later matches overwrite earlier ones, so the last status wins; a label never logged gives an
    // empty string. For "INIT : OK", mid skips the label plus the three characters " : " and
    // leaves "OK".
    QString last;
    for (const QString& line : log.split('\n'))
        if (line.startsWith(label + " : ")) last = line.mid(label.size() + 3).trimmed();
    return last;
}

// Outcome of one flash run; exit_code stays -1 and the texts stay empty when the run returns early
// with a problem.
struct Run {
    QString log;
    QString errors;  // standard error: the transfers' progress lines
    int exit_code = -1;
    QProcess::ExitStatus exit_status = QProcess::NormalExit;
    QByteArray dump;
    qint64 elapsed_ms = 0;
    QStringList left_over;  // read-back files still on disk
    QString problem;        // why the run could not take place
};

}  // namespace

class EndToEnd : public QObject {
    Q_OBJECT

private:
    // `words`: arguments 2 to 5. With `terminate_on`, the loader gets SIGTERM
    // as soon as its log shows that text.
    Run flash(const QStringList& sim_options, const QByteArray& firmware, const QByteArray& bank,
              const QStringList& words = {"FW", "FR", "PW", "PR"}, const QString& terminate_on = {}) {
        // The temporary folder and everything in it, including the dump and any read-back files,
        // is removed when flash returns, so all results are copied into Run first.
        Run run;
        QTemporaryDir dir;
        if (!dir.isValid()) {
            run.problem = "no temporary folder";
            return run;
        }
        // Firmware sits under MASTER and bank.bin under PROJECTS/Demo/bin; bin keeps its trailing
        // slash because it is both the folder argument and the prefix for bank.bin.
        QDir(dir.path()).mkpath("MASTER");
        QDir(dir.path()).mkpath("PROJECTS/Demo/bin");
        const QString fw = dir.filePath("MASTER/sim7410.sim");
        const QString bin = dir.filePath("PROJECTS/Demo/bin/");
        write(fw, firmware);
        write(bin + "bank.bin", bank);
        const QString link = dir.filePath("ttyGW");
        const QString dump = dir.filePath("dump.bin");

        // The simulator creates the serial link named `link` and writes into `dump`; sim_options
        // select its faults and protection.
        QProcess sim;
        sim.start(kBin + "/tools/gatewaysim/gateway-sim",
                  QStringList{"--serial-link", link, "--dump", dump} + sim_options);
        sim.waitForStarted(5000);
        sim.waitForReadyRead(5000);
        // The first stdout line must begin with "serial: " before the loader is started, otherwise
        // the loader could open a link that does not exist yet.
        const QString announced = QString::fromUtf8(sim.readLine());
        if (!announced.startsWith("serial: ")) {
            run.problem = "gateway-sim did not start: " + sim.errorString() + " " +
                          QString::fromUtf8(sim.readAllStandardError());
            return run;
        }

        QProcess loader;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        loader.setProcessEnvironment(env);
        loader.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer timer;
        timer.start();
        // Argument order: link, the four words, firmware file, project bin folder, and the flag
        // that closes the window when done.
        loader.start(kBin + "/apps/Romloader7410", QStringList{link} + words + QStringList{fw, bin, "--close-when-done"});
        if (!terminate_on.isEmpty()) {
            // Collects stdout every 100 ms until the text appears, the loader ends or 60 s pass;
            // terminate is sent in every case, even if the text never showed.
            while (!run.log.contains(terminate_on) && loader.state() != QProcess::NotRunning &&
                   timer.elapsed() < 60000) {
                loader.waitForReadyRead(100);
                run.log += QString::fromUtf8(loader.readAllStandardOutput());
            }
            loader.terminate();
        }
        // Up to two minutes; past that the loader is killed and the run is marked as a problem.
        if (!loader.waitForFinished(120000)) {
            run.problem = "Romloader7410 did not end: " + loader.errorString();
            loader.kill();
            loader.waitForFinished(5000);
        }
        run.elapsed_ms = timer.elapsed();
        run.log += QString::fromUtf8(loader.readAllStandardOutput());
        run.errors = QString::fromUtf8(loader.readAllStandardError());
        run.exit_code = loader.exitCode();
        run.exit_status = loader.exitStatus();

        // The dump file is only read once the simulator has been stopped.
        sim.terminate();
        sim.waitForFinished(5000);
        QFile d(dump);
        if (d.open(QIODevice::ReadOnly)) run.dump = d.readAll();
        // Any *.b79 file left in either folder counts as left over.
        for (const QString& folder : {dir.filePath("MASTER"), bin})
            run.left_over += QDir(folder).entryList({"*.b79"}, QDir::Files);
        return run;
    }

private slots:
    // Runs that must end in a failure, said as such, with nothing written that should not be.
    void failures_are_reported_and_leave_nothing_behind() {
        const QByteArray firmware = random_image(3000, 11);
        const QByteArray bank = random_image(16 * 1024, 12);
        // All 0xFF: the erased state; only its configuration part is compared below.
        const QByteArray erased(kFirmwareRegionSize + kConfigurationRegionSize, '\xFF');
        struct Row {
            const char* name;
            QStringList sim;
            QByteArray firmware, bank;
            QStringList words;
            QString terminate_on;
            QString init, fw, project;
            int exit_code;
            QString says;  // a line the log must hold
        };
        // Expected final text of INIT, FIRMWARE and PROJECT, exit code and an optional log line
        // for each case; 128 + 15 is the conventional exit code after signal 15, SIGTERM, which
        // the loader is expected to turn into a normal exit.
        const Row rows[] = {
            // The zeros of a missing reply must not read as a writable device.
            {"silent device at INIT", {"--silent-after", "0"}, firmware, bank, {"FW", "FR", "PW", "PR"}, {},
             "Device Not Found", "Waiting...", "Waiting...", 1, {}},
            {"empty firmware", {}, QByteArray(), bank, {"FW", "FR", "PW", "PR"}, {},
             "OK", "Error", "Waiting...", 1, "FIRMWARE : sim7410.sim is empty"},
            {"empty bank.bin", {}, firmware, QByteArray(), {"NO", "NO", "PW", "PR"}, {},
             "OK", "Not Used", "Error", 1, "PROJECT : bank.bin is empty"},
            {"bank.bin larger than the configuration region", {}, firmware, random_image(16 * 1024 + 1, 13),
             {"NO", "NO", "PW", "PR"}, {}, "OK", "Not Used", "Error: File Too Large", 1,
             "PROJECT : bank.bin has 16385 bytes, the region holds 16384"},
            // Stopped from outside while the configuration is read back: the
            // file being read back goes with the run.
            {"SIGTERM during the read-back", {"--pace", "115200"}, firmware, bank, {"NO", "NO", "PW", "PR"},
             "PROJECT : Read in Progress...", "OK", "Not Used", "Read in Progress...", 128 + 15, {}},
        };
        for (const Row& r : rows) {
            const Run run = flash(r.sim, r.firmware, r.bank, r.words, r.terminate_on);
            QVERIFY2(run.problem.isEmpty(), qPrintable(QString(r.name) + ": " + run.problem));
            QCOMPARE(final_status(run.log, "INIT"), r.init);
            QCOMPARE(final_status(run.log, "FIRMWARE"), r.fw);
            QCOMPARE(final_status(run.log, "PROJECT"), r.project);
            QVERIFY2(run.exit_status == QProcess::NormalExit, r.name);
            QCOMPARE(run.exit_code, r.exit_code);
            QVERIFY2(r.says.isEmpty() || run.log.contains(r.says), qPrintable(QString(r.name) + ":\n" + run.log));
            QVERIFY2(run.left_over.isEmpty(), qPrintable(QString(r.name) + ": " + run.left_over.join(' ')));
            // Only when the run was not stopped from outside and the project did not succeed must
            // the configuration region still read erased.
            if (r.terminate_on.isEmpty() && r.project != "OK")
                QVERIFY2(run.dump.mid(kFirmwareRegionSize) == erased.mid(kFirmwareRegionSize), r.name);
        }
    }

    // Unattended, a run with nothing to do prints why and ends with a failure
    // instead of waiting on a box nobody will close.
    void nothing_to_do_ends_unattended_runs() {
        // Every word NO, and no arguments beyond the flag: both must end at once with exit code 1
        // and the message.
        const QStringList commands[] = {
            {"/dev/null", "NO", "NO", "NO", "NO", "fw", "dir/", "--close-when-done"},
            {"--close-when-done"},
        };
        for (const QStringList& arguments : commands) {
            QProcess loader;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QT_QPA_PLATFORM", "offscreen");
            loader.setProcessEnvironment(env);
            loader.start(kBin + "/apps/Romloader7410", arguments);
            // Twenty seconds; a loader still running is taken as waiting on a dialog and is
            // killed.
            const bool ended = loader.waitForFinished(20000);
            if (!ended) {
                loader.kill();
                loader.waitForFinished(5000);
            }
            QVERIFY2(ended, qPrintable(arguments.join(' ')));
            QCOMPARE(loader.exitCode(), 1);
            QVERIFY(QString::fromUtf8(loader.readAllStandardOutput())
                        .contains("Error!!! No update must do into device."));
        }
    }

    void writes_both_images_and_verifies_them() {
        // 112740 bytes is 880 blocks of 128 plus 100 bytes, so the last block is partly padding;
        // 6196 bytes of bank leave the configuration region only partly used.
        const QByteArray firmware = random_image(110 * 1024 + 100, 7);
        const QByteArray bank = random_image(6 * 1024 + 52, 8);
        const Run run = flash({}, firmware, bank);
        QVERIFY2(run.problem.isEmpty(), qPrintable(run.problem));
        QCOMPARE(final_status(run.log, "INIT"), QString("OK"));
        QCOMPARE(final_status(run.log, "FIRMWARE"), QString("OK"));
        QCOMPARE(final_status(run.log, "PROJECT"), QString("OK"));
        QCOMPARE(run.dump.size(), kFirmwareRegionSize + kConfigurationRegionSize);
        QVERIFY(run.dump.left(firmware.size()) == firmware);
        QVERIFY(run.dump.mid(kFirmwareRegionSize, bank.size()) == bank);
        // The rest of the last block is padded with zeros.
        QCOMPARE(run.dump.at(firmware.size()), '\0');
        QVERIFY(run.left_over.isEmpty());
        QCOMPARE(run.exit_code, 0);
        QVERIFY(run.log.contains("FIRMWARE : Write in Progress..."));
        QVERIFY(run.log.contains("PROJECT : Read in Progress..."));

        // Standard error is a pipe here: plain progress lines, each transfer
        // from its start to every byte of its file, percent rising.
        const QStringList lines = run.errors.split('\n', Qt::SkipEmptyParts);
        // Each of the four transfers is checked on its own lines of standard error.
        for (const auto& [what, size] : {std::pair{QString("FIRMWARE : write"), firmware.size()},
                                         std::pair{QString("FIRMWARE : read back"), firmware.size()},
                                         std::pair{QString("PROJECT : write"), bank.size()},
                                         std::pair{QString("PROJECT : read back"), bank.size()}}) {
            QStringList mine;
            for (const QString& l : lines)
                if (l.startsWith(what + ": ")) mine << l;
            // At least a starting line and a final line, the first below 100 %.
            QVERIFY2(mine.size() >= 2, qPrintable(what + "\n" + run.errors));
            QVERIFY2(!mine.first().contains("(100 %)"), qPrintable(mine.first()));
            QCOMPARE(mine.last(), what + QString(": %1 of %1 bytes (100 %), about 0 s left").arg(size));
            int percent = -1;
            for (const QString& l : mine) {
                // For "... 4096 of 65536 bytes (6 %), about 12 s left" the text after the first
                // '(' begins "6 %), ..." and its first word gives 6.
                const int p = l.section('(', 1).section(' ', 0, 0).toInt();
                QVERIFY2(p >= percent, qPrintable(l));
                percent = p;
            }
        }
    }

    void protected_device_gets_nothing_written() {
        // Protection word 1 is not one that allows writing, so all three lines must show
        // PROTECTION.
        const Run run = flash({"--protection", "1"}, random_image(4096, 1), random_image(512, 2));
        QVERIFY2(run.problem.isEmpty(), qPrintable(run.problem));
        for (const char* line : {"INIT", "FIRMWARE", "PROJECT"})
            QCOMPARE(final_status(run.log, line), QString("PROTECTION"));
        QCOMPARE(run.dump.size(), kFirmwareRegionSize + kConfigurationRegionSize);
        // Every byte of both regions is still 0xFF.
        QCOMPARE(run.dump.count('\xFF'), run.dump.size());  // still erased
    }

    // The simulator stops answering after ten commands, partway into the firmware.
    void silent_device_ends_with_error_in_bounded_time() {
        // Silent after the protection read and a few blocks of firmware.
        const Run run = flash({"--silent-after", "10"}, random_image(20000, 3), random_image(512, 4));
        QVERIFY2(run.problem.isEmpty(), qPrintable(run.problem));
        QCOMPARE(final_status(run.log, "INIT"), QString("OK"));
        QCOMPARE(final_status(run.log, "FIRMWARE"), QString("Error"));
        QCOMPARE(final_status(run.log, "PROJECT"), QString("Waiting..."));  // never reached
        // Three attempts of about 11 s at the stuck block, with room for a busy machine.
        QVERIFY2(run.elapsed_ms < 90000, qPrintable(QString::number(run.elapsed_ms)));
        QVERIFY(run.log.contains("Update finished"));
    }

    void corrupted_read_back_is_reported() {
        // Every fifth answer is corrupted, so the read-back check fails, the project stage is
        // never started and no read-back file is left.
        const Run run = flash({"--corrupt-every", "5"}, random_image(9000, 5), random_image(512, 6));
        QVERIFY2(run.problem.isEmpty(), qPrintable(run.problem));
        QCOMPARE(final_status(run.log, "FIRMWARE"), QString("Error After Read"));
        QCOMPARE(final_status(run.log, "PROJECT"), QString("Waiting..."));
        QVERIFY(run.left_over.isEmpty());
    }
};

// Runs the slots without a GUI application object; the moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(EndToEnd)
#include "tst_end_to_end.moc"
