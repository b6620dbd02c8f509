// The scan over real UDP on loopback, with the real clock, against peers
// that misbehave on purpose: datagrams from anyone but the converter are not
// taken for its answers, and a flood of datagrams never blocks a send or the
// channel's close. Then gatecraft-cli scan against the simulated gateway: its
// progress lines, its save appended to a project that still compiles, and
// its refusal of a FIFO or a folder in the save file's place.
#include <QDir>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "common/gateway_interface.h"
#include "network/network_file.h"
#include "scan/mbus_frames.h"
#include "scan/scan_engine.h"
#include "scan/scan_worker.h"
#include "scan/udp_channel_qt.h"
#include "scan/wired_frame.h"

namespace {

using namespace gatecraft;
namespace gw = gatecraft::gateway;

const QString kBin = QStringLiteral(GATECRAFT_BINARY_DIR);
const QString kSource = QStringLiteral(GATECRAFT_SOURCE_DIR);
// This test's own loopback addresses.
const QString kConverter = QStringLiteral("127.0.187.1");
const QString kStranger = QStringLiteral("127.0.187.2");
const QString kFlooder = QStringLiteral("127.0.187.3");
const QString kSimulator = QStringLiteral("127.0.187.4");
const QString kNobody = QStringLiteral("127.0.187.250");

QByteArray text(std::string_view s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// A meter's answer (one record, volume) from `address` with identification `id`.
QByteArray meter_frame(uint8_t address, uint32_t id_bcd) {
    auto f = scan::parse_hex_bytes("68 15 15 68 08 05 72 78 56 34 12 2D 2C 01 07 00 00 00 00 0C 13 78 56 34 12 27 16").value();
    f[5] = address;
    for (int i = 0; i < 4; ++i) f[7 + i] = static_cast<uint8_t>(id_bcd >> (8 * i));
    scan::fix_long_frame_checksum(f);
    return QByteArray(reinterpret_cast<const char*>(f.data()), static_cast<qsizetype>(f.size()));
}

struct CliRun {
    int exit_code = -1;
    QString err;
};

CliRun cli(const QStringList& arguments) {
    QProcess p;
    p.start(kBin + "/apps/gatecraft-cli", arguments);
    CliRun run;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        run.err = "gatecraft-cli did not end";
        return run;
    }
    run.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

}  // namespace

class ScanHostileUdp : public QObject {
    Q_OBJECT

private slots:
    // A stranger on another address, and another port of the converter's
    // address, answer each read first with frames of the polled address; the
    // converter's own answer comes 150 ms later and is the one read.
    void onlyTheConverterAnswers() {
        QUdpSocket converter, stranger, other_port;
        const auto share = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
        QVERIFY(converter.bind(QHostAddress(kConverter), gw::kAnalyzerPort, share));
        QVERIFY(stranger.bind(QHostAddress(kStranger), gw::kAnalyzerPort, share));
        QVERIFY(other_port.bind(QHostAddress(kConverter), gw::kAnalyzerPort + 1, share));
        connect(&converter, &QUdpSocket::readyRead, this, [&] {
            while (converter.hasPendingDatagrams()) {
                const QNetworkDatagram d = converter.receiveDatagram();
                const QByteArray b = d.data();
                const QHostAddress to = d.senderAddress();
                const quint16 port = static_cast<quint16>(d.senderPort());
                if (b == text(gw::kEnableAnalyzerMode)) converter.writeDatagram(text(gw::kAnalyzerEnabledReply), to, port);
                else if (b == text(gw::kDisableAnalyzerMode)) converter.writeDatagram(text(gw::kAnalyzerDisabledReply), to, port);
                else if (b.size() == 17 && b[0] == 'O') converter.writeDatagram(text(gw::kSetLineReply), to, port);
                const auto r = scan::parse_request(std::span(reinterpret_cast<const uint8_t*>(b.constData()),
                                                             static_cast<size_t>(b.size())));
                if (!r || r->kind != scan::RequestKind::req_ud2) continue;
                stranger.writeDatagram(meter_frame(r->address, 0x99999999), to, port);
                other_port.writeDatagram(meter_frame(r->address, 0x88888888), to, port);
                QTimer::singleShot(150, &converter, [&converter, to, port, a = r->address] {
                    converter.writeDatagram(meter_frame(a, 0x12345678), to, port);
                });
            }
        });

        scan::SteadyTickClock clock;
        scan::ThreadSleeper sleeper;
        scan::UdpDatagramChannel channel;
        scan::TMBusScanDecode engine(clock, sleeper, channel);
        scan::ScanWorker worker(engine);
        engine.Event_Run().set();
        QVERIFY(engine.Start_Scan(scan::TScanType::saPrimaryAddress, scan::TSelectHard::shEthernet,
                                  kConverter.toStdString(), 2400, 1, false, false, 3, false, 0, false, -1, {},
                                  {7, 7}));
        QTRY_VERIFY_WITH_TIMEOUT(!engine.FInScan(), 20000);
        QCOMPARE(engine.FResult(), scan::kResultOk);
        const auto slaves = engine.MBus_Slave_List();
        QCOMPARE(slaves.size(), size_t{1});
        QCOMPARE(QString::fromStdString(slaves[0].Secondary_Addresss), QStringLiteral("12345678"));
    }

    // A peer floods the channel faster than its receiver takes datagrams: a
    // send and the close still return at once.
    void floodNeverBlocksSendOrClose() {
        scan::UdpDatagramChannel channel;
        std::atomic<int> received{0};
        channel.set_receiver([&](std::span<const uint8_t>) {
            ++received;
            // A receiver with work to do per datagram (a telegram to decode).
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
            while (std::chrono::steady_clock::now() < until) {
            }
        });
        std::string error;
        QVERIFY2(channel.open(0, error), error.c_str());

        std::atomic<bool> stop{false};
        std::atomic<bool> bound{false};
        std::atomic<bool> flood_over{false};  // the flooder's own deadline passed
        std::atomic<bool> hello_seen{false};
        std::thread flooder([&] {
            QUdpSocket socket;
            if (!socket.bind(QHostAddress(kFlooder), gw::kAnalyzerPort)) return;
            bound = true;
            // The channel's address: the datagram it sends first.
            if (!socket.waitForReadyRead(5000)) return;
            const QNetworkDatagram hello = socket.receiveDatagram();
            hello_seen = true;
            const QByteArray junk(200, '\x68');
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
            while (!stop && std::chrono::steady_clock::now() < end)
                socket.writeDatagram(junk, hello.senderAddress(), static_cast<quint16>(hello.senderPort()));
            flood_over = std::chrono::steady_clock::now() >= end;
        });
        // Stopped and joined however the test ends.
        struct Join {
            std::atomic<bool>& stop;
            std::thread& thread;
            ~Join() {
                stop = true;
                if (thread.joinable()) thread.join();
            }
        } join{stop, flooder};
        QTRY_VERIFY(bound.load());
        const uint8_t hello[] = {'h', 'i'};
        QVERIFY(channel.send(kFlooder.toStdString(), gw::kAnalyzerPort, hello));
        QTRY_VERIFY2_WITH_TIMEOUT(received.load() > 200,
                                  qPrintable(QString("received %1, hello seen %2").arg(received.load()).arg(hello_seen.load())),
                                  10000);

        using Clock = std::chrono::steady_clock;
        const auto ms_since = [](Clock::time_point t) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
        };
        auto t = Clock::now();
        QVERIFY(channel.send(kFlooder.toStdString(), gw::kAnalyzerPort, hello));
        const auto send_ms = ms_since(t);
        t = Clock::now();
        channel.close();
        const auto close_ms = ms_since(t);
        stop = true;
        flooder.join();
        QVERIFY2(!flood_over.load(), "the flood ended before the send and the close returned");
        QVERIFY(received.load() > 200);
        QVERIFY2(send_ms < 1000, qPrintable(QString("send took %1 ms").arg(send_ms)));
        QVERIFY2(close_ms < 1000, qPrintable(QString("close took %1 ms").arg(close_ms)));
        QVERIFY(!channel.is_open());
    }

    // Progress lines of a primary and a secondary scan against the simulated
    // gateway; the primary scan appended to a project, which keeps its bytes,
    // reads back in the editor and compiles; the save's word on values
    // published without their power of ten.
    void cliProgressSaveAndCompile() {
        QProcess sim;
        sim.start(kBin + "/tools/gatewaysim/gateway-sim",
                  {"--udp", kSimulator, "--fast", "--meter", "2:" + kSource + "/tests/data/live/water_meter.hex"});
        QVERIFY(sim.waitForStarted(5000));
        QVERIFY(sim.waitForReadyRead(5000));
        QVERIFY(QString::fromUtf8(sim.readLine()).startsWith("udp: " + kSimulator));

        QTemporaryDir dir;
        const QString project = dir.filePath("Demo");
        std::filesystem::copy((kSource + "/data/samples/Demo").toStdString(), project.toStdString(),
                              std::filesystem::copy_options::recursive);
        const QString file = project + "/M_Bus.xml";
        QFile original_file(file);
        QVERIFY(original_file.open(QIODevice::ReadOnly));
        const QByteArray original = original_file.readAll();
        original_file.close();

        const CliRun primary = cli({"scan", "--ip", kSimulator, "--primary", "--range", "1-3", "--save", file,
                                    "--append", "--start", "300"});
        QVERIFY2(primary.exit_code == 0, qPrintable(primary.err));
        for (const QString& line : {QStringLiteral("Primary scan of 1-3, meters found: 0, address 1: 1 of 3 (33 %)"),
                                    QStringLiteral("Primary scan of 1-3, meters found: 1, address 3: 3 of 3 (100 %)"),
                                    QStringLiteral("ID = 1\t[NOT FOUND]\n"), QStringLiteral("ID = 2\n"),
                                    QStringLiteral("value(s) are published as the meter's integer")}) {
            QVERIFY2(primary.err.contains(line), qPrintable(line + " not in:\n" + primary.err));
        }
        // The project's nodes are untouched in front of the new one.
        QFile saved_file(file);
        QVERIFY(saved_file.open(QIODevice::ReadOnly));
        const QByteArray saved = saved_file.readAll();
        const qsizetype end_tag = original.lastIndexOf("</M-Bus_Network>");
        QCOMPARE(saved.left(end_tag), original.left(end_tag));
        QVERIFY(saved.endsWith(original.mid(end_tag)));
        const auto network = load_network(file.toStdString(), 1);
        QCOMPARE(network.back().Node_Pri, 2);
        QCOMPARE(network.back().Var_List.front().Modbus_Register, 300);
        const CliRun compiled = cli({"compile", project});
        QVERIFY2(compiled.exit_code == 0, qPrintable(compiled.err));

        // A new file in the scan's own attributes: the editor reads it and the project compiles.
        const QString fresh = dir.filePath("Fresh");
        std::filesystem::copy((kSource + "/data/samples/Demo").toStdString(), fresh.toStdString(),
                              std::filesystem::copy_options::recursive);
        const CliRun secondary = cli({"scan", "--ip", kSimulator, "--secondary", "--save", fresh + "/M_Bus.xml"});
        QVERIFY2(secondary.exit_code == 0, qPrintable(secondary.err));
        const auto scanned = load_network((fresh + "/M_Bus.xml").toStdString(), 1);
        QCOMPARE(scanned.size(), size_t{1});
        QCOMPARE(scanned[0].Node_Sec, 12345678);
        const CliRun fresh_compiled = cli({"compile", fresh});
        QVERIFY2(fresh_compiled.exit_code == 0, qPrintable(fresh_compiled.err));
        for (const QString& line : {QStringLiteral("Secondary scan, meters found: 0, digit 1 of 8: 0*******\n"),
                                    QStringLiteral("Secondary scan, meters found: 1, digit 1 of 8: 2*******\n"),
                                    QStringLiteral("ID = 12345678\n")}) {
            QVERIFY2(secondary.err.contains(line), qPrintable(line + " not in:\n" + secondary.err));
        }
        sim.terminate();
        sim.waitForFinished(5000);
    }

    // Something other than a file in the save file's place is refused before
    // any scanning (nobody answers at this address) and stays as it was.
    void cliSaveRefusesWhatIsNotAFile() {
#ifdef Q_OS_WIN
        QSKIP("no FIFO on this system");
#endif
        QTemporaryDir dir;
        const QString fifo = dir.filePath("fifo.xml");
        QCOMPARE(QProcess::execute("mkfifo", {fifo}), 0);
        const QString folder = dir.filePath("folder.xml");
        QVERIFY(QDir().mkdir(folder));
        for (const QString& target : {fifo, folder}) {
            const CliRun run = cli({"scan", "--ip", kNobody, "--primary", "--range", "0-0", "--save", target});
            QCOMPARE(run.exit_code, 2);
            QVERIFY2(run.err.contains("not a regular file"), qPrintable(run.err));
            QVERIFY2(!run.err.contains("Device Analyzer"), qPrintable(run.err));
        }
        QCOMPARE(std::filesystem::status(fifo.toStdString()).type(), std::filesystem::file_type::fifo);
        QVERIFY(QFileInfo(folder).isDir());
    }
};

QTEST_GUILESS_MAIN(ScanHostileUdp)
#include "tst_scan_hostile_udp.moc"
