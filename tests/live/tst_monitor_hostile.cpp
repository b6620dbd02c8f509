// `gatecraft-cli monitor` against scripted Modbus TCP servers on loopback that
// misbehave on purpose: a reply's header and then nothing, answers to another
// transaction, silence, more or fewer registers than asked, another function
// code, a short body, another unit id. Every poll ends well within 10 s with
// exit 1, the first range carries its error and no value, and the ranges after
// a silent gateway are "not answering" without a wait of their own. Ctrl+C
// ends a recording with every poll in the file.
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Both paths are fixed at build time: the CLI is started from the binary tree, and the Demo
// project is read from the source tree.
const QString kBin = QStringLiteral(GATECRAFT_BINARY_DIR);
const QString kSource = QStringLiteral(GATECRAFT_SOURCE_DIR);

// Fields decoded from one 12-byte request: transaction from bytes 0-1, unit from byte 6, function
// from byte 7, first register from bytes 8-9 and count from bytes 10-11, each two-byte field high
// byte first.
struct Request {
    quint16 transaction;
    quint8 unit;
    quint8 function;
    quint16 first;
    quint16 count;
};

// Only the low 16 bits of v are kept, high byte first. For example, 300 becomes 0x01 0x2C.
QByteArray be16(int v) { return QByteArray(1, static_cast<char>(v >> 8)) + QByteArray(1, static_cast<char>(v)); }

// Builds the MBAP header: transaction, protocol 0, then a length that counts the unit byte plus
// the PDU, then the unit and the PDU. For registers(3, 2), the PDU has 6 bytes, so the length
// field is 7 and the frame has 13 bytes.
QByteArray frame(quint16 transaction, quint8 unit, const QByteArray& pdu) {
    return be16(transaction) + be16(0) + be16(static_cast<int>(pdu.size()) + 1) + QByteArray(1, static_cast<char>(unit)) +
           pdu;
}

// The reply body is the function, a byte count of 2 × count, then count words that are all 0x1234.
// With count 2, that gives 6 bytes, which the scripts then stretch, shorten or cut.
QByteArray registers(quint8 function, int count) {
    QByteArray pdu;
    pdu += static_cast<char>(function);
    pdu += static_cast<char>(2 * count);
    for (int i = 0; i < count; ++i) pdu += be16(0x1234);
    return pdu;
}

// A Modbus TCP server whose answer to each request is the script's.
class ScriptedServer : public QObject {
public:
    using Script = std::function<QByteArray(const Request&)>;
    // Port 0 lets the system pick a free loopback port. Each accepted socket then gets a readyRead
    // handler that feeds serve().
    explicit ScriptedServer(Script script) : script_(std::move(script)) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
            }
        });
    }
    // The port that listen() picked, passed to monitor as the --tcp address.
    quint16 port() const { return server_.serverPort(); }

private:
    // Requests may arrive split or several at once, so bytes pile up per socket. Each complete
    // 12-byte request is answered in arrival order. A script that returns an empty array writes
    // nothing, which is how silence is produced. A partial request waits for the next readyRead.
    void serve(QTcpSocket* s) {
        QByteArray& buffer = buffers_[s];
        buffer += s->readAll();
        // Every request is taken to be exactly 12 bytes: the 7-byte header plus function, first
        // register and count.
        while (buffer.size() >= 12) {
            // Reading each byte as unsigned keeps the shifts from sign-extending; 0x80 stays 128.
            const auto u = [&](int i) { return static_cast<quint8>(buffer[i]); };
            const Request r{static_cast<quint16>(u(0) << 8 | u(1)), u(6), u(7), static_cast<quint16>(u(8) << 8 | u(9)),
                            static_cast<quint16>(u(10) << 8 | u(11))};
            // The request is dropped before answering, so the loop moves on to the next one.
            buffer.remove(0, 12);
            s->write(script_(r));
        }
    }
    QTcpServer server_;
    Script script_;
    // Keyed by socket pointer. operator[] creates an entry on the first read from a socket.
    QHash<QTcpSocket*, QByteArray> buffers_;
};

}  // namespace

class MonitorHostile : public QObject {
    Q_OBJECT

private slots:
    // Each case runs a fresh server and a fresh monitor process, and checks its run time, exit
    // code and JSON output.
    void every_poll_ends_in_time_and_nothing_that_does_not_fit_is_a_value() {
        struct Case {
            const char* what;
            ScriptedServer::Script script;
            QString first_status;
            // An empty later_status means any answered status is accepted for the last range; see
            // the check after the loop's comparison of the first range.
            QString later_status;  // of the last range
        };
        // The well-formed reply echoes the request's transaction, unit, function and count. Most
        // cases use it for every range except the one that starts at register 1.
        const auto good = [](const Request& r) { return frame(r.transaction, r.unit, registers(r.function, r.count)); };
        const QString not_answering = "not answering";
        const QString ok_or_unscaled = "";  // any answered status
        const Case cases[] = {
            {"header only", [](const Request& r) { return frame(r.transaction, r.unit, registers(3, 2)).left(7); },
             "timeout", not_answering},
            {"another transaction",
             [](const Request& r) { return frame(r.transaction + 1, r.unit, registers(r.function, r.count)); },
             "timeout", not_answering},
            {"silence", [](const Request&) { return QByteArray(); }, "timeout", not_answering},
            {"more registers",
             [&](const Request& r) {
                 // The first range asks for 2 registers, so count + 1 sends 3 words with a byte
                 // count of 6, which matches the expected "3 registers instead of 2".
                 return r.first == 1 ? frame(r.transaction, r.unit, registers(r.function, r.count + 1)) : good(r);
             },
             "reply does not fit the request: 3 registers instead of 2", ok_or_unscaled},
            {"fewer registers",
             [&](const Request& r) {
                 // Sends 1 word with a byte count of 2. The expected text uses the singular
                 // "register".
                 return r.first == 1 ? frame(r.transaction, r.unit, registers(r.function, r.count - 1)) : good(r);
             },
             "reply does not fit the request: 1 register instead of 2", ok_or_unscaled},
            {"function code",
             [&](const Request& r) { return r.first == 1 ? frame(r.transaction, r.unit, registers(4, r.count)) : good(r); },
             "reply does not fit the request: function 4 instead of 3", ok_or_unscaled},
            {"short body",
             [&](const Request& r) {
                 // left(4) keeps function, byte count 4 and only one word. The MBAP length (5)
                 // matches what is sent, so the frame is complete, but the body holds 2 data bytes
                 // against its stated 4.
                 return r.first == 1 ? frame(r.transaction, r.unit, registers(r.function, r.count).left(4)) : good(r);
             },
             "reply does not fit the request: the answer's length does not match its byte count", ok_or_unscaled},
            {"unit id",
             [&](const Request& r) { return r.first == 1 ? frame(r.transaction, 9, registers(r.function, r.count)) : good(r); },
             "reply does not fit the request: unit id 9 instead of 1", ok_or_unscaled},
        };
        // Server and process are local to each pass, so every case gets its own port and process.
        for (const Case& c : cases) {
            ScriptedServer server(c.script);
            QProcess monitor;
            QElapsedTimer clock;
            clock.start();
            monitor.start(kBin + "/apps/gatecraft-cli", {"monitor", kSource + "/data/samples/Demo", "--tcp",
                                                         QString("127.0.0.1:%1").arg(server.port()), "--json"});
            QVERIFY(monitor.waitForStarted(5000));
            // The 15 s wait outlasts the 10 s bound, so a slow case fails with its name on the
            // next check rather than on the wait.
            QTRY_VERIFY_WITH_TIMEOUT(monitor.state() == QProcess::NotRunning, 15000);
            const qint64 took = clock.elapsed();
            QVERIFY2(took < 10000, c.what);
            // Exit code 1 is expected even where only the first range misbehaved.
            QCOMPARE(monitor.exitCode(), 1);
            // If stdout is not a JSON object, this yields an empty array, which then fails the
            // size check.
            const QJsonArray regs =
                QJsonDocument::fromJson(monitor.readAllStandardOutput()).object().value("registers").toArray();
            // More than 10 ranges means the last range is well past the first one that the scripts
            // break.
            QVERIFY2(regs.size() > 10, c.what);
            const QJsonObject first = regs.first().toObject();
            // The scripts pick their victim by r.first == 1, so this range is the one carrying the
            // error.
            QCOMPARE(first.value("first").toInt(), 1);
            QCOMPARE(first.value("status").toString(), c.first_status);
            QVERIFY2(first.value("value").isNull(), c.what);
            const QString last = regs.last().toObject().value("status").toString();
            // For the silent-gateway cases, the last range must report "not answering". Otherwise
            // it must have been read, scaled or not.
            if (!c.later_status.isEmpty()) QCOMPARE(last, c.later_status);
            else QVERIFY2(last == "ok" || last == "scale not published", qPrintable(QString(c.what) + ": " + last));
        }
    }

    // Ctrl+C while polling into a record file: monitor ends at once, and the
    // file holds every poll taken, each with all its rows.
    void ctrl_c_ends_a_recording_with_every_poll_written() {
#ifdef Q_OS_UNIX
        // Every request gets a well-formed reply, so only the signal can end the run.
        ScriptedServer server(
            [](const Request& r) { return frame(r.transaction, r.unit, registers(r.function, r.count)); });
        QTemporaryDir dir;
        const QString csv = dir.filePath("record.csv");
        QProcess monitor;
        // 100000 polls at 0.1 s would run for hours; ending the process is left to SIGINT.
        monitor.start(kBin + "/apps/gatecraft-cli",
                      {"monitor", kSource + "/data/samples/Demo", "--tcp", QString("127.0.0.1:%1").arg(server.port()),
                       "--count", "100000", "--every", "0.1", "--csv", csv});
        QVERIFY(monitor.waitForStarted(5000));
        // The file is reread on every call. Before monitor creates it, the result is an empty
        // list. Rows end in CRLF.
        const auto lines = [&] {
            QFile f(csv);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts)
                                               : QStringList();
        };
        QTRY_VERIFY_WITH_TIMEOUT(lines().size() > 60, 10000);  // a few polls of the Demo's rows
        // The external kill command sends SIGINT. execute returns kill's own exit code, which is 0
        // when the signal was delivered.
        QCOMPARE(QProcess::execute("kill", {"-INT", QString::number(monitor.processId())}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(monitor.state() == QProcess::NotRunning, 3000);
        // A normal exit with code 0 shows the signal was handled rather than killing the process.
        QCOMPARE(monitor.exitStatus(), QProcess::NormalExit);
        QCOMPARE(monitor.exitCode(), 0);
        const QStringList written = lines();
        // mid(1) drops the header line.
        const QStringList rows = written.mid(1);
        QVERIFY(!rows.isEmpty());
        // Whole polls only: every poll's rows share its time, and each poll has the same rows.
        QMap<QString, int> per_poll;
        // Rows are grouped by their first CSV field, the poll's time. A poll cut off half-way
        // would show up as a smaller group.
        for (const QString& row : rows) ++per_poll[row.section(',', 0, 0)];
        const int first = per_poll.first();
        for (int n : per_poll) QCOMPARE(n, first);
        QVERIFY(per_poll.size() >= 2);
#else
        QSKIP("sends SIGINT");
#endif
    }
};

QTEST_GUILESS_MAIN(MonitorHostile)
#include "tst_monitor_hostile.moc"
