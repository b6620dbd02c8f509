// The Live Values window on the sample project: the register map fills the
// table without contacting anybody; started against a loopback port where no
// gateway listens, every row says so and the meters are "not answering"
// within the time-out, and the window keeps answering meanwhile. Polls taken
// show a value without its exponent as such, draw the selected rows' trend
// and go into the record file while recording.
#include <QApplication>
#include <QChart>
#include <QClipboard>
#include <QFile>
#include <QLineSeries>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QLineEdit>
#include <QTableWidget>
#include <QTcpServer>
#include <QtTest>

#include "common/profile.h"
#include "live/TFLive_Values.h"
#include "shell/app_state.h"

using namespace gatecraft;

namespace {

// One poll of the Demo's map: every value range publishes `value`.
std::vector<live::LiveValue> poll_of(const std::vector<live::LiveRegister>& map, int value) {
    // Reads are index-aligned with the map, so interpret_all pairs reads[i] with map[i].
    std::vector<live::RegisterRead> reads(map.size());
    for (size_t i = 0; i < map.size(); ++i) {
        const auto& r = map[i].range;
        reads[i].status = live::ReadStatus::Ok;
        // The number of words the range covers; first 1 and last 2 give 2.
        const int count = static_cast<int>(r.last - r.first + 1);
        // Float ranges are encoded with encode_float whatever their word count. NodeState ranges
        // get one zero word. Every other range spreads the integer over count words.
        reads[i].words = map[i].encoding == live::Encoding::Float ? live::encode_float(static_cast<float>(value), 0)
                         : r.kind == compiler::RegisterKind::NodeState ? std::vector<uint16_t>{0}
                                                                       : live::encode_integer(value, count);
        // Split time points replace whatever the branch above produced with five fixed words.
        if (map[i].encoding == live::Encoding::TimePointSplit) reads[i].words = {2026, 12, 3, 8, 5};
    }
    return live::interpret_all(map, reads, {});
}

// Returns the index of the first integer Value range that has a unit and whose exact flag matches,
// or -1 if there is none. The tests pass false to find a value published without its exponent.
int row_where(const std::vector<live::LiveRegister>& map, bool exact) {
    for (size_t i = 0; i < map.size(); ++i) {
        if (map[i].range.kind == compiler::RegisterKind::Value && map[i].encoding == live::Encoding::Integer &&
            !map[i].unit.empty() && map[i].exact == exact) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

class TstLiveValues : public QObject {
    Q_OBJECT

    AppState state_;

    // Profile 1 and the Demo folder of the source tree. initTestCase runs this once, so all tests
    // share the state while each builds its own window.
    void SetUp() {
        state_.profile = 1;
        state_.software_code = std::string(profile_info(1).software_code);
        state_.project_name = "Demo";
        state_.project_folder = std::filesystem::path(GATECRAFT_SOURCE_DIR) / "data" / "samples" / "Demo";
    }

private slots:
    void initTestCase() { SetUp(); }

    void shows_the_register_map_of_the_project() {
        TFLive_Values window(state_);
        QVERIFY(window.FormShow());
        QVERIFY(!window.register_map().empty());
        // One table row per map entry. Row 0 is the range 1-2.
        QCOMPARE(window.table()->rowCount(), static_cast<int>(window.register_map().size()));
        QCOMPARE(window.table()->item(0, 0)->text(), QString("1-2"));
        QCOMPARE(window.table()->horizontalHeaderItem(0)->text(), QString("Register"));
        // The project's gateway address is offered, not contacted.
        QCOMPARE(window.address_edit()->text(), QString("192.168.0.10:502"));
        // Copying puts the table on the clipboard as CSV, header first.
        window.Btn_CopyClick();
        QVERIFY(QApplication::clipboard()->text().startsWith("first,last,kind,node,variable,raw,value,unit,status"));
    }

    void a_gateway_that_does_not_answer_shows_as_such() {
        // Listening and then closing yields a port where connecting is refused. Another process
        // could take it in between, but that is unlikely.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();  // nobody listens there now

        TFLive_Values window(state_);
        QVERIFY(window.FormShow());
        window.address_edit()->setText(QString("127.0.0.1:%1").arg(port));
        window.Btn_StartClick();
        // The connection result shows in column 6 within 5 s, and the meter state in column 7.
        QTRY_COMPARE_WITH_TIMEOUT(window.table()->item(0, 6)->text(), QString("not connected"), 5000);
        QCOMPARE(window.table()->item(0, 7)->text(), QString("not answering"));
        window.Btn_StopClick();
    }

    void a_value_without_its_exponent_says_so() {
        TFLive_Values window(state_);
        QVERIFY(window.FormShow());
        const int row = row_where(window.register_map(), false);
        QVERIFY2(row >= 0, "the Demo has a value published without its exponent");
        // The poll is handed to the window directly; no network is involved.
        window.take_poll(poll_of(window.register_map(), 201), live::WallClock::now());
        // Column 4 holds the raw integer as published; column 5 holds the unit marked with the
        // missing power of ten.
        QCOMPARE(window.table()->item(row, 4)->text(), QString("201"));
        QCOMPARE(window.table()->item(row, 5)->text(),
                 QString::fromStdString(window.register_map()[static_cast<size_t>(row)].unit) +
                     QString::fromUtf8(" \u00D7 10\u207F"));
        QCOMPARE(window.table()->item(row, 6)->text(), QString("scale not published"));
        QCOMPARE(window.table()->item(0, 6)->text(), QString("ok"));  // the float of register 1
    }

    void selected_rows_are_drawn_over_the_session_and_recorded() {
        QTemporaryDir dir;
        TFLive_Values window(state_);
        QVERIFY(window.FormShow());
        const QString file = dir.filePath("record.csv");
        // Recording starts before any poll, so all three polls go to the file.
        QVERIFY(window.start_recording(file));
        QVERIFY(window.recording());
        const auto t0 = live::WallClock::now();
        // Three polls, one second apart, with values 100, 101 and 102.
        for (int poll = 0; poll < 3; ++poll) {
            window.take_poll(poll_of(window.register_map(), 100 + poll), t0 + std::chrono::seconds(poll));
        }
        window.table()->selectRow(0);
        const int unscaled = row_where(window.register_map(), false);
        // The unscaled row is added to the selection of row 0, so two rows are drawn.
        window.table()->selectionModel()->select(window.table()->model()->index(unscaled, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const QList<QAbstractSeries*> series = window.trend()->series();
        QCOMPARE(series.size(), 2);
        // One point per poll taken.
        for (QAbstractSeries* s : series) QCOMPARE(static_cast<QLineSeries*>(s)->count(), 3);
        // series[0] follows row 0; its third point is the last poll's 102.
        QCOMPARE(static_cast<QLineSeries*>(series[0])->at(2).y(), 102.0);
        // The value axis names the units drawn, the unscaled one marked.
        const auto* values = static_cast<QValueAxis*>(window.trend()->axes(Qt::Vertical).first());
        QVERIFY2(values->titleText().contains(QString::fromUtf8("\u00D7 10\u207F")), qPrintable(values->titleText()));

        window.Btn_RecordClick();  // stops
        QVERIFY(!window.recording());
        window.take_poll(poll_of(window.register_map(), 7), t0 + std::chrono::seconds(5));  // not recorded
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
        // A header plus one line per row for each of the three recorded polls. The poll taken
        // after stopping adds nothing.
        QCOMPARE(lines.size(), 1 + 3 * static_cast<int>(window.register_map().size()));
        QVERIFY(lines[0].startsWith("time,first,last,"));
        // The first data line is the range 1-2 of kind value.
        QVERIFY2(lines[1].contains(",1,2,value,"), qPrintable(lines[1]));
    }
};

QTEST_MAIN(TstLiveValues)
#include "tst_tflive_values.moc"
