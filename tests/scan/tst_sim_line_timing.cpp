// gateway-sim's M-Bus at the line's timing, measured on the real clock: a
// 100-byte answer at 2400 baud takes at least its 1100 bit times (458 ms)
// through the converter's UDP channel (and comes at once with --fast), and
// the meters' serial face (--mbus-serial) answers a SND_NKE with E5 and a
// REQ_UD2 with the meter's frame, as a meter on a serial M-Bus does.
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include "common/gateway_interface.h"
#include "scan/mbus_frames.h"
#include "scan/wired_frame.h"

namespace {

namespace gw = gatecraft::gateway;

const QString kSim = QStringLiteral(GATECRAFT_BINARY_DIR) + "/tools/gatewaysim/gateway-sim";
const QString kTimedIp = QStringLiteral("127.0.21.2");  // this test's own loopback addresses
const QString kFastIp = QStringLiteral("127.0.21.3");
constexpr qint64 kHundredBytesAt2400Ms = 458;  // 1100 bits / 2400 bit/s

QByteArray bytes(const std::vector<uint8_t>& v) { return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size())); }

// A valid long frame of exactly 100 bytes: the header, 13 volume records
// 0C 13 and an idle filler 2F (79 record bytes), checksum, stop.
std::vector<uint8_t> hundred_byte_frame() {
    std::vector<uint8_t> f = *gatecraft::scan::parse_hex_bytes("68 5E 5E 68 08 05 72 78 56 34 12 2D 2C 01 07 00 00 00 00");
    for (int i = 0; i < 13; ++i)
        for (uint8_t b : {0x0C, 0x13, 0x78, 0x56, 0x34, 0x12}) f.push_back(b);
    f.insert(f.end(), {0x2F, 0x00, 0x16});
    gatecraft::scan::fix_long_frame_checksum(f);
    return f;
}

// Starts gateway-sim and waits for its line starting with `ready`.
bool start_sim(QProcess& sim, const QStringList& args, const QString& ready) {
    sim.start(kSim, args);
    if (!sim.waitForStarted(5000)) return false;
    QString said;
    while (!said.contains(ready) && sim.waitForReadyRead(5000)) said += QString::fromUtf8(sim.readAllStandardOutput());
    return said.contains(ready);
}

void stop_sim(QProcess& sim) {
    sim.terminate();
    sim.waitForFinished(5000);
}

// One datagram to the converter and its reply; the reply's time in `ms`.
QByteArray ask(QUdpSocket& socket, const QString& ip, const QByteArray& datagram, qint64* ms = nullptr) {
    QElapsedTimer timer;
    timer.start();
    socket.writeDatagram(datagram, QHostAddress(ip), gw::kAnalyzerPort);
    while (!socket.hasPendingDatagrams() && timer.elapsed() < 3000) socket.waitForReadyRead(100);
    if (ms) *ms = timer.elapsed();
    return socket.hasPendingDatagrams() ? socket.receiveDatagram().data() : QByteArray();
}

// Bytes from the serial port until `count` came or `limit_ms` passed.
QByteArray read_serial(QSerialPort& port, int count, int limit_ms, qint64* ms = nullptr) {
    QElapsedTimer timer;
    timer.start();
    QByteArray got;
    while (got.size() < count && timer.elapsed() < limit_ms) {
        if (port.waitForReadyRead(50)) got += port.readAll();
    }
    if (ms) *ms = timer.elapsed();
    return got;
}

}  // namespace

class TstSimLineTiming : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString meter_file_;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        meter_file_ = dir_.filePath("hundred.hex");
        QFile f(meter_file_);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes(hundred_byte_frame()).toHex(' '));
    }

    void hundredByteAnswerTakesItsLineTime() {
        QProcess timed, fast;
        QVERIFY(start_sim(timed, {"--udp", kTimedIp, "--meter", "5:" + meter_file_}, "udp:"));
        QVERIFY(start_sim(fast, {"--udp", kFastIp, "--fast", "--meter", "5:" + meter_file_}, "udp:"));
        QUdpSocket socket;
        QVERIFY(socket.bind(QHostAddress::AnyIPv4, 0));
        struct Run { QString ip; bool timed; };
        for (const Run& r : {Run{kTimedIp, true}, Run{kFastIp, false}}) {
            QCOMPARE(ask(socket, r.ip, QByteArray(gw::kEnableAnalyzerMode.data(), qsizetype(gw::kEnableAnalyzerMode.size()))),
                     QByteArray(gw::kAnalyzerEnabledReply.data(), qsizetype(gw::kAnalyzerEnabledReply.size())));
            QCOMPARE(ask(socket, r.ip, bytes(gatecraft::scan::build_set_line(2400, 1))), QByteArray("\n\rDone!"));
            qint64 ms = 0;
            const QByteArray answer = ask(socket, r.ip, bytes(gatecraft::scan::build_req_ud2(0x7B, 5)), &ms);
            QCOMPARE(answer.size(), 100);
            if (r.timed) {
                QVERIFY2(ms >= kHundredBytesAt2400Ms, qPrintable(QString::number(ms)));
                QVERIFY2(ms < kHundredBytesAt2400Ms + 500, qPrintable(QString::number(ms)));
            } else {
                QVERIFY2(ms < 200, qPrintable(QString::number(ms)));
            }
        }
        stop_sim(timed);
        stop_sim(fast);
    }

    void serialFaceAnswersAsAMeter() {
        const QString link = dir_.filePath("mbus");
        QProcess sim;
        QVERIFY(start_sim(sim, {"--mbus-serial", link, "--meter", "5:" + meter_file_ + "@87654321"}, "mbus-serial:"));
        QSerialPort port;
        port.setPortName(link);
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        port.setBaudRate(2400);
        port.setDataBits(QSerialPort::Data8);
        port.setParity(QSerialPort::EvenParity);
        port.setStopBits(QSerialPort::OneStop);

        port.write(bytes(gatecraft::scan::build_snd_nke(5)));
        QCOMPARE(read_serial(port, 1, 1000), QByteArray("\xE5", 1));

        port.write(bytes(gatecraft::scan::build_snd_nke(6)));
        QVERIFY2(read_serial(port, 1, 400).isEmpty(), "nobody is at address 6");

        qint64 ms = 0;
        port.write(bytes(gatecraft::scan::build_req_ud2(0x7B, 5)));
        const QByteArray answer = read_serial(port, 100, 3000, &ms);
        QCOMPARE(answer.size(), 100);
        QVERIFY(gatecraft::scan::check_long_frame(std::span(reinterpret_cast<const uint8_t*>(answer.constData()), 100)).empty());
        QCOMPARE(answer.mid(5, 6), QByteArray::fromHex("057221436587"));  // its address and identification
        QVERIFY2(ms >= kHundredBytesAt2400Ms, qPrintable(QString::number(ms)));

        // A broken frame is no request: silence, then the next frame is answered.
        port.write(QByteArray::fromHex("10400546") + bytes(gatecraft::scan::build_snd_nke(5)));
        QCOMPARE(read_serial(port, 2, 1000), QByteArray("\xE5", 1));
        port.close();
        stop_sim(sim);
        QVERIFY2(!QFile::exists(link), "the link goes with the simulator");
    }
};

QTEST_GUILESS_MAIN(TstSimLineTiming)
#include "tst_sim_line_timing.moc"
