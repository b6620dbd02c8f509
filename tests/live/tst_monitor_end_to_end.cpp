// The whole road on loopback: the Demo project compiled, its bank.bin flashed
// into the simulated gateway through Romloader7410, then `gatecraft-cli
// monitor --json` against the simulator's Modbus TCP slave. Every register
// must carry the virtual meter's record as `gatecraft-cli decode` gives it,
// with the register's scale and size applied; the meter that is not on the
// line shows the "not present" node state.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cmath>

namespace {

// The build defines these macros as the build tree, where the programs run here live, and the
// source tree, where the samples and meter files are.
const QString kBin = QStringLiteral(GATECRAFT_BINARY_DIR);
const QString kSource = QStringLiteral(GATECRAFT_SOURCE_DIR);

// The offscreen platform lets Qt programs run without a display. The wait lasts at most 120 s. A
// crash counts as exit code -1. Only standard output is returned, and a caller that passes no
// exit_code ignores the status.
QByteArray run(const QString& program, const QStringList& args, int* exit_code = nullptr) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(120000);
    if (exit_code) *exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

// The records of a meter file as decode gives them.
QJsonArray decoded(const QString& file) {
    // Output that is not JSON gives an empty array, which the record counts checked later then
    // reject.
    const QByteArray out = run(kBin + "/apps/gatecraft-cli", {"decode", "--file", file, "--json"});
    return QJsonDocument::fromJson(out).object().value("records").toArray();
}

// The record's unscaled value from its data bytes: little-endian signed
// binary, or BCD digits.
double mantissa(const QJsonObject& record) {
    // BCD data comes least significant byte first, two digits per byte. Data 34 12 is read from
    // the end: 12, then 12 × 100 + 34 = 1234. Binary data is also little-endian and is
    // sign-extended from its top bit, so FE FF gives 0xFFFE, which is -2.
    const QByteArray data = QByteArray::fromHex(record.value("data").toString().toLatin1());
    if (record.value("bcd").toBool()) {
        double v = 0;
        for (int i = data.size() - 1; i >= 0; --i) {
            const auto b = static_cast<uint8_t>(data[i]);
            v = v * 100 + (b >> 4) * 10 + (b & 15);
        }
        return v;
    }
    int64_t v = 0;
    for (int i = data.size() - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(data[i]);
    const int bits = 8 * static_cast<int>(data.size());
    if (bits < 64 && (v >> (bits - 1)) & 1) v -= int64_t{1} << bits;
    return static_cast<double>(v);
}

// A signed value cut to the registers that publish it.
double cut(double v, int registers) {
    // cut keeps the low 16 × registers bits and reads them as signed, which is what that many
    // registers can hold. 70000 in one register becomes 70000 & 0xFFFF = 4464, and -2 stays -2. At
    // 53 bits or more, the width of a double's mantissa, the value is returned unchanged.
    const int bits = 16 * registers;
    if (bits >= 53) return v;
    const auto u = static_cast<uint64_t>(static_cast<int64_t>(v)) & ((uint64_t{1} << bits) - 1);
    const bool negative = (u >> (bits - 1)) & 1;
    return negative ? static_cast<double>(static_cast<int64_t>(u) - (int64_t{1} << bits)) : static_cast<double>(u);
}

// The fields of one CSV line (quotes doubled inside quoted fields).
QStringList csv_fields(const QString& line) {
    // A quote toggles quoting, a doubled quote inside quotes gives one quote, and only a comma
    // outside quotes ends a field. For example, a,"b,""c""" yields a and b,"c".
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    fields << field;
    return fields;
}

int free_port() {
    // Port 0 lets the system choose a free port. The server closes when s goes out of scope,
    // leaving the port for the simulator.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

}  // namespace

class MonitorEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void monitor_reads_the_meters_records_from_the_flashed_gateway() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The project is laid out under PROJECTS/Demo with a bin folder. The flashing step later
        // reads the compiled output from that bin folder, so compile must exit with 0 first.
        const QString project = dir.filePath("PROJECTS/Demo");
        QDir().mkpath(project + "/bin");
        for (const char* f : {"ParGen.xml", "M_Bus.xml"}) {
            QVERIFY(QFile::copy(kSource + "/data/samples/Demo/" + f, project + "/" + f));
        }
        int code = -1;
        run(kBin + "/apps/gatecraft-cli", {"compile", project}, &code);
        QCOMPARE(code, 0);

        // The heat meter goes on the line as node 1 and the water meter as node 2. No node 3 is
        // given, which the node-state checks at the end rely on.
        const QString heat = kSource + "/tests/data/live/heat_meter.hex";
        const QString water = kSource + "/tests/data/live/water_meter.hex";
        const QString link = dir.filePath("ttyGW");
        const int port = free_port();
        QProcess sim;
        sim.start(kBin + "/tools/gatewaysim/gateway-sim",
                  {"--serial-link", link, "--modbus-tcp", QString("127.0.0.1:%1").arg(port), "--meter",
                   "1:" + heat, "--meter", "2:" + water});
        QVERIFY(sim.waitForStarted(5000));
        // The test goes on only once the simulator has written some output.
        QVERIFY(sim.waitForReadyRead(5000));

        // Only the configuration: no firmware option, so the firmware file is not read.
        QFile fw(dir.filePath("sim7410.sim"));
        QVERIFY(fw.open(QIODevice::WriteOnly));
        fw.write(QByteArray(256, '\0'));
        fw.close();
        run(kBin + "/apps/Romloader7410",
            {link, "NO", "NO", "PW", "PR", fw.fileName(), project + "/bin/", "--close-when-done"}, &code);

        // The simulator takes a new configuration within a second.
        QJsonArray registers;
        // Each attempt runs a full monitor, and attempts are spaced 250 ms apart, 20 at most. The
        // loop stops once register 20, node 1's state, reads ok. If it never does, registers keeps
        // the last attempt and the checks below fail.
        for (int attempt = 0; attempt < 20; ++attempt) {
            const QByteArray out = run(kBin + "/apps/gatecraft-cli",
                                       {"monitor", project, "--tcp", QString("127.0.0.1:%1").arg(port), "--json"},
                                       &code);
            registers = QJsonDocument::fromJson(out).object().value("registers").toArray();
            bool node1_present = false;
            for (const auto& r : registers) {
                const QJsonObject o = r.toObject();
                if (o.value("first").toInt() == 20 && o.value("status").toString() == "ok") node1_present = true;
            }
            if (node1_present) break;
            QThread::msleep(250);
        }
        // The record file holds, poll by poll, what --json printed.
        const QString csv = dir.filePath("record.csv");
        // This run makes two polls 0.2 s apart. Each poll prints one JSON line and appends its
        // rows to the CSV file.
        QProcess monitor;
        monitor.start(kBin + "/apps/gatecraft-cli", {"monitor", project, "--tcp", QString("127.0.0.1:%1").arg(port),
                                                     "--json", "--count", "2", "--every", "0.2", "--csv", csv});
        QVERIFY(monitor.waitForFinished(30000));
        QList<QJsonArray> polls;
        for (const QByteArray& line : monitor.readAllStandardOutput().split('\n')) {
            if (!line.trimmed().isEmpty()) polls << QJsonDocument::fromJson(line).object().value("registers").toArray();
        }
        QCOMPARE(polls.size(), 2);
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Lines end in CRLF. After the header comes one line per register per poll, in the JSON
        // order.
        QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.takeFirst(), QString("time,first,last,kind,node,variable,raw,value,unit,status"));
        QCOMPARE(lines.size(), 2 * static_cast<int>(polls[0].size()));
        for (int i = 0; i < lines.size(); ++i) {
            const QStringList f = csv_fields(lines[i]);
            const QJsonObject j = polls[i / polls[0].size()][i % polls[0].size()].toObject();
            const QString where = lines[i];
            QVERIFY2(f.size() == 10, qPrintable(where));
            QVERIFY2(QDateTime::fromString(f[0], Qt::ISODateWithMs).isValid(), qPrintable(where));
            QVERIFY2(f[1].toInt() == j.value("first").toInt() && f[2].toInt() == j.value("last").toInt(), qPrintable(where));
            QStringList raw;
            // Each raw word becomes four upper-case hex digits, joined by spaces, so 255 becomes
            // 00FF.
            for (const auto& w : j.value("raw").toArray()) raw << QString("%1").arg(w.toInt(), 4, 16, QChar('0')).toUpper();
            QVERIFY2(f[6] == raw.join(' '), qPrintable(where));
            const QJsonValue value = j.value("value");
            // A numeric value is compared within a relative 1e-6, since the CSV carries it as
            // text. Any other value must match the JSON text exactly.
            if (value.isDouble()) QVERIFY2(std::fabs(f[7].toDouble() - value.toDouble()) <= 1e-6 * std::fabs(value.toDouble()), qPrintable(where));
            else QVERIFY2(f[7] == value.toString(), qPrintable(where));
            const QString unit = j.value("unit").toString();
            const bool marked = !unit.isEmpty() && !j.value("exact").toBool();
            // The CSV unit carries the " × 10ⁿ" mark exactly when the JSON row has a unit and is
            // not exact.
            QVERIFY2(f[8] == (marked ? unit + QString::fromUtf8(" \u00D7 10\u207F") : unit), qPrintable(where));
            QVERIFY2(f[9] == j.value("status").toString(), qPrintable(where));
        }
        sim.terminate();
        sim.waitForFinished(5000);
        // code here is the exit status of the last monitor attempt in the retry loop.
        QCOMPARE(code, 0);
        QVERIFY2(!registers.isEmpty(), "monitor printed no registers");

        const QJsonArray heat_records = decoded(heat);
        const QJsonArray water_records = decoded(water);
        // These are the same files the simulator serves, so the records are exactly what it
        // published.
        QCOMPARE(heat_records.size(), 9);
        QCOMPARE(water_records.size(), 4);

        // register -> the record it publishes and how (written from the Demo project).
        enum How { Float, Mantissa, Scaled, TimePoint };
        struct Row {
            int first;
            const QJsonArray* meter;
            int record;
            How how;
            int registers;
        };
        // Each row is the first register, the meter's records, the record index, how it is
        // published and how many registers it spans. Node 1's rows start at 1, node 2's at 101.
        const Row rows[] = {
            {1, &heat_records, 0, Float, 2},     {3, &heat_records, 1, Mantissa, 2}, {5, &heat_records, 2, Mantissa, 2},
            {7, &heat_records, 3, Mantissa, 2},  {9, &heat_records, 4, Mantissa, 1}, {10, &heat_records, 5, Mantissa, 1},
            {11, &heat_records, 6, Mantissa, 1}, {12, &heat_records, 7, TimePoint, 5}, {18, &heat_records, 8, Float, 2},
            {101, &water_records, 0, Scaled, 2}, {103, &water_records, 1, Mantissa, 2},
            {105, &water_records, 2, Mantissa, 1}, {106, &water_records, 3, Mantissa, 2},
        };
        QHash<int, QJsonObject> by_first;
        // These values come from the last retry-loop run, not from the two CSV polls.
        for (const auto& r : registers) by_first.insert(r.toObject().value("first").toInt(), r.toObject());
        for (const Row& row : rows) {
            const QJsonObject got = by_first.value(row.first);
            const QJsonObject record = (*row.meter)[row.record].toObject();
            QVERIFY2(!got.isEmpty(), qPrintable(QString("register %1 missing").arg(row.first)));
            const QString where = QString("register %1").arg(row.first);
            // A mantissa of a quantity with a unit is published without its
            // exponent: the value is the meter's integer, and says so.
            const bool unscaled = row.how == Mantissa && !got.value("unit").toString().isEmpty();
            QVERIFY2(got.value("status").toString() == (unscaled ? "scale not published" : "ok"), qPrintable(where));
            QVERIFY2(got.value("exact").toBool() == !unscaled, qPrintable(where));
            switch (row.how) {
                case Float:
                    // The register holds single precision, so the record's number is rounded to
                    // float before an exact comparison.
                    QVERIFY2(got.value("value").toDouble() ==
                                 static_cast<double>(static_cast<float>(record.value("number").toDouble())),
                             qPrintable(where));
                    break;
                case Scaled:
                    QVERIFY2(std::fabs(got.value("value").toDouble() - record.value("number").toDouble()) < 1e-9,
                             qPrintable(where));
                    break;
                case Mantissa:
                    // Single-register rows keep only 16 bits, so the expected mantissa is cut the
                    // same way before comparing.
                    QVERIFY2(got.value("value").toDouble() == cut(mantissa(record), row.registers), qPrintable(where));
                    break;
                case TimePoint: {
                    // decode writes dd/mm/yy hh:mm
                    const QString d = record.value("value").toString();
                    // The two-digit year gets the prefix 20, day and year change places, and
                    // characters 9 to 13 carry hh:mm unchanged.
                    const QString expected =
                        "20" + d.mid(6, 2) + "-" + d.mid(3, 2) + "-" + d.mid(0, 2) + " " + d.mid(9, 5);
                    QCOMPARE(got.value("value").toString(), expected);
                    break;
                }
            }
        }
        // Node states and identification numbers; meter 3 is not on the line.
        QCOMPARE(by_first.value(20).value("value").toDouble(), 0.0);
        QCOMPARE(by_first.value(120).value("value").toDouble(), 0.0);
        QCOMPARE(by_first.value(220).value("status").toString(), QString("not present"));
        QCOMPARE(by_first.value(221).value("status").toString(), QString("not present"));
        QCOMPARE(by_first.value(121).value("value").toString(), QString("12345678"));

    }

    void monitor_tells_an_unreachable_gateway() {
        int code = -1;
        // Nothing listens on the chosen port. The 300 passed as --timeout, meant to cut the wait
        // short, must still end with exit code 2 and a "not connected" status in the JSON.
        const QByteArray out = run(kBin + "/apps/gatecraft-cli",
                                   {"monitor", kSource + "/data/samples/Demo", "--tcp",
                                    QString("127.0.0.1:%1").arg(free_port()), "--json", "--timeout", "300"},
                                   &code);
        QCOMPARE(code, 2);
        QVERIFY(out.contains("\"not connected\""));
    }
};

// The test runs without a GUI application object.
QTEST_GUILESS_MAIN(MonitorEndToEnd)
#include "tst_monitor_end_to_end.moc"
