// The commissioning report end to end, read back by an independent reader
// (pdftotext of poppler-utils): the Demo project compiled, the simulated
// gateway publishing its registers on loopback, `gatecraft-cli report --live`;
// every meter, every register range of `regmap`, the SHA-256 of every image
// and the live values must be in the PDF. A project of many meters in Italian
// spans pages: every page of a table repeats its header, the Italian texts and
// the units (m³, °C) come out as written.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kBin = QStringLiteral(GATECRAFT_BINARY_DIR);
const QString kSource = QStringLiteral(GATECRAFT_SOURCE_DIR);
const QString kCli = kBin + "/apps/gatecraft-cli";

struct Result {
    int exit_code = -1;
    QString out;
};

Result run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// The PDF's text as pdftotext gives it in drawing order (a cell's wrapped
// lines one after the other), pages separated by form feeds.
QString pdf_text(const QString& pdf) {
    const Result r = run("pdftotext", {"-raw", "-enc", "UTF-8", pdf, "-"});
    return r.exit_code == 0 ? r.out : QString();
}

// The pages, each with its white space folded to single blanks, so a text
// wrapped in its cell reads as written.
QStringList pdf_pages(const QString& pdf) {
    QStringList pages = pdf_text(pdf).split('\f', Qt::SkipEmptyParts);
    for (QString& p : pages) p = " " + p.simplified() + " ";
    pages.removeAll("  ");
    return pages;
}

QString demo_project(const QTemporaryDir& dir) {
    const QString project = dir.filePath("PROJECTS/Demo");
    QDir().mkpath(project + "/bin");
    for (const char* f : {"ParGen.xml", "M_Bus.xml"}) QFile::copy(kSource + "/data/samples/Demo/" + f, project + "/" + f);
    return project;
}

int free_port() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// "first-last" (or "first") of every range of the project's register map.
QStringList register_ranges(const QString& project) {
    QStringList ranges;
    const QStringList lines = run(kCli, {"regmap", project}).out.split("\r\n", Qt::SkipEmptyParts);
    for (const QString& line : lines.mid(1)) {
        const QStringList f = line.split(',');
        ranges << (f[0] == f[1] ? f[0] : f[0] + "-" + f[1]);
    }
    return ranges;
}

}  // namespace

class ReportEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty()) QFAIL("pdftotext missing: run scripts/install-deps.sh");
    }

    void report_with_live_values_from_the_simulated_gateway() {
        QTemporaryDir dir;
        const QString project = demo_project(dir);
        QCOMPARE(run(kCli, {"compile", project}).exit_code, 0);

        const int port = free_port();
        QProcess sim;
        sim.start(kBin + "/tools/gatewaysim/gateway-sim",
                  {"--modbus-tcp", QString("127.0.0.1:%1").arg(port), "--bank", project + "/bin/bank.bin", "--meter",
                   "1:" + kSource + "/tests/data/live/heat_meter.hex", "--meter",
                   "2:" + kSource + "/tests/data/live/water_meter.hex"});
        QVERIFY(sim.waitForStarted(5000));
        QVERIFY(sim.waitForReadyRead(5000));
        bool listening = false;
        for (int i = 0; i < 50 && !listening; ++i) {
            listening = sim.readAll().contains("modbus-tcp:") || listening;
            if (!listening) sim.waitForReadyRead(100);
        }

        const QString pdf = dir.filePath("report.pdf");
        const QString html = dir.filePath("report.html");
        const Result r = run(kCli, {"report", project, "--out", pdf, "--html", html, "--live", "--tcp",
                                    QString("127.0.0.1:%1").arg(port)});
        sim.terminate();
        sim.waitForFinished(5000);
        QVERIFY2(r.exit_code == 0, qPrintable(r.out));
        QVERIFY(r.out.contains("Report written: " + pdf));

        const QString text = pdf_pages(pdf).join(' ');
        QVERIFY2(!text.trimmed().isEmpty(), "pdftotext read nothing");
        // The sections, in their order.
        qsizetype at = -1;
        for (const char* title : {"Commissioning report", "Communication parameters", "Meters", "Register map",
                                  "Check", "Images in bin", "Live Values"}) {
            const qsizetype next = text.indexOf(title, at + 1);
            QVERIFY2(next > at, title);
            at = next;
        }
        for (const char* meter :
             {"Heat meter - substation A", "Water meter - flat 3", "Electricity meter - main board"}) {
            QVERIFY2(text.contains(meter), meter);
        }
        const QStringList ranges = register_ranges(project);
        QVERIFY(ranges.size() >= 20);  // the Demo project maps its three meters on some twenty ranges
        const qsizetype map_at = text.indexOf("Register map");
        const QString map = text.mid(map_at, text.indexOf(" Check ", map_at) - map_at);
        for (const QString& range : ranges) {
            QVERIFY2(map.contains(" " + range + " "), qPrintable(range));
        }
        const QStringList images = QDir(project + "/bin").entryList(QDir::Files);
        QVERIFY(!images.isEmpty());
        for (const QString& image : images) {
            QFile f(project + "/bin/" + image);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            const QString hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
            QVERIFY2(text.contains(hash), qPrintable(image + " " + hash));
            QVERIFY2(text.contains(" " + image + " " + QString::number(bytes.size()) + " " + hash + " "),
                     qPrintable(image));
        }
        // One poll: where it went, and what each range answered.
        QVERIFY(text.contains(QString("127.0.0.1:%1").arg(port)));
        QVERIFY(text.contains(" ok "));
        QVERIFY(text.contains(" °C "));

        QFile h(html);
        QVERIFY(h.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(h.readAll());
        QVERIFY(page.contains("<thead>"));
        QVERIFY(page.contains("Water meter - flat 3"));
    }

    void long_tables_repeat_their_header_on_every_page_in_italian() {
        constexpr int kCopies = 30;
        QTemporaryDir dir;
        const QString project = demo_project(dir);
        // Thirty copies of the heat meter, each named, addressed and mapped
        // apart (its registers moved up by 100 a copy), so the check is clean.
        QFile mbus(project + "/M_Bus.xml");
        QVERIFY(mbus.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(mbus.readAll());
        mbus.close();
        const qsizetype begin = xml.indexOf("<Nodo ");
        const qsizetype end = xml.indexOf("</Nodo>") + 7;
        const QString node = xml.mid(begin, end - begin);
        QString nodes;
        const QRegularExpression registers(
            "\\b(ModReg|ModScale|Node_State|Ident_Num|TP_Mod_Year|Manufacturer_Specific_Data|Access_Number)=\"(\\d+)\"");
        for (int i = 1; i <= kCopies; ++i) {
            QString copy = node;
            copy.replace("Heat meter - substation A", QString("Contatore calore %1").arg(i, 2, 10, QChar('0')));
            copy.replace("ID_Primary=\"1\"", QString("ID_Primary=\"%1\"").arg(i));
            QString moved;
            qsizetype from = 0;
            for (auto m = registers.globalMatch(copy); m.hasNext();) {
                const auto match = m.next();
                const int value = match.captured(2).toInt();
                moved += copy.mid(from, match.capturedStart() - from) + match.captured(1) + "=\"" +
                         QString::number(value ? value + 100 * (i - 1) : 0) + "\"";
                from = match.capturedEnd();
            }
            nodes += moved + copy.mid(from);
        }
        QVERIFY(mbus.open(QIODevice::WriteOnly | QIODevice::Truncate));
        mbus.write(("<M-Bus_Network>" + nodes + "</M-Bus_Network>").toUtf8());
        mbus.close();

        const QString workspace = dir.filePath("ws");
        QDir().mkpath(workspace + "/LANGUAGE");
        QVERIFY(QFile::copy(kSource + "/data/LANGUAGE/Italiano.lng", workspace + "/LANGUAGE/Italiano.lng"));
        const QString pdf = dir.filePath("rapporto.pdf");
        const Result r =
            run(kCli, {"report", project, "--out", pdf, "--language", "Italiano", "--workspace", workspace});
        QVERIFY2(r.exit_code == 0, qPrintable(r.out));

        const QStringList pages = pdf_pages(pdf);
        const QString text = pages.join(' ');
        QVERIFY2(pages.size() >= 4, qPrintable(QString::number(pages.size())));
        QVERIFY(text.contains("Rapporto di messa in servizio"));
        QVERIFY(text.contains("Mappa dei registri"));
        QVERIFY(text.contains("Sovrapposizioni"));
        QVERIFY(text.contains("m³"));
        QVERIFY(text.contains("°C"));
        QVERIFY2(text.contains("Verifica") && !text.contains("Compilation refused"), qPrintable(r.out));
        for (int i = 1; i <= kCopies; ++i) QVERIFY(text.contains(QString("Contatore calore %1").arg(i, 2, 10, QChar('0'))));
        // Every page that carries rows of the meters or of the register map
        // starts its table with the header ("Nodo" heads a column of both).
        int table_pages = 0;
        for (const QString& p : pages) {
            // A meter's name in quotes is check's warning about it, not a table row.
            if (!p.contains(QRegularExpression("(?<!\")Contatore calore"))) continue;
            ++table_pages;
            QVERIFY2(p.contains(QRegularExpression("\\bNodo\\b")), qPrintable(p.left(400)));
        }
        QVERIFY(table_pages >= 3);
    }
};

QTEST_MAIN(ReportEndToEnd)
#include "tst_report_end_to_end.moc"
