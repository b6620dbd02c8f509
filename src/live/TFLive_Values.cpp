// The "Live Values" window: see TFLive_Values.h.
#include "live/TFLive_Values.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/atomic_file.h"
#include "common/error.h"
#include "common/messages_qt.h"
#include "common/title_strip_qt.h"
#include "common/utf8_path.h"
#include "common/window_context.h"
#include "live/modbus_client_qt.h"

namespace gatecraft {
namespace {

// Texts of the window, after the design's 800.
enum Text {
    // The ids are consecutive from 800, so kRegister is 801 and kClose is 819. Inserting a name
    // shifts every later id.
    kTitle = 800, kRegister, kNode, kVariable, kRaw, kValue, kUnit, kStatus, kNodeState, kPresent,
    kNotPresent, kNotAnswering, kAddress, kStart, kStop, kCopy, kExport, kNoCompile, kNotWritten, kClose
};
// These ids give both the header texts and the column order. The cells array in show_values must
// have the same order and count.
constexpr int kColumns[] = {kRegister, kNode, kVariable, kRaw, kValue, kUnit, kStatus, kNodeState};
constexpr int kPollMs = 1000;
// Further text ids, outside the consecutive enum.
constexpr int kTextRecord = 838;
constexpr int kTextStopRecording = 839;
constexpr int kTextRecordingTo = 840;
constexpr int kTextTime = 841;
constexpr int kTextTrend = 842;
// More lines than this make the trend unreadable; the first ones selected are drawn.
constexpr int kMaxTrendLines = 8;

}  // namespace

// Builds the window without opening a connection; polling starts only in Btn_StartClick. Set_Lang
// runs last because it sets the texts of every widget built here.
TFLive_Values::TFLive_Values(const WindowContext& context, QWidget* parent) : QDialog(parent), context_(context) {
    setObjectName("TFLive_Values");
    auto* title = new TitleStrip(shown_software_code(context_.software_code, context_.profile), this,
                                 {.caption_below = true});
    QVBoxLayout* body = body_below_strip(this, title);

    auto* address_row = new QHBoxLayout;
    L_Address = new QLabel(this);
    E_Address = new QLineEdit(this);
    E_Address->setObjectName("E_Address");
    E_Address->setMinimumWidth(220);
    Btn_Start = new QPushButton(this);
    Btn_Start->setObjectName("Btn_Start");
    Btn_Stop = new QPushButton(this);
    Btn_Stop->setObjectName("Btn_Stop");
    // Stop stays disabled until a start, so the buttons always show whether a poller exists.
    Btn_Stop->setEnabled(false);
    address_row->addWidget(L_Address);
    address_row->addWidget(E_Address, 1);
    address_row->addWidget(Btn_Start);
    address_row->addWidget(Btn_Stop);
    body->addLayout(address_row);

    Grid_Values = new QTableWidget(this);
    Grid_Values->setObjectName("Grid_Values");
    Grid_Values->setColumnCount(static_cast<int>(std::size(kColumns)));
    Grid_Values->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_Values->verticalHeader()->hide();
    Grid_Values->horizontalHeader()->setStretchLastSection(true);
    Grid_Values->setMinimumSize(1000, 300);
    Grid_Values->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid_Values->setSelectionMode(QAbstractItemView::ExtendedSelection);

    // The axes are created once and kept. Each line series made in choose_trend_rows attaches to
    // these two.
    Chart_Trend = new QChartView(new QChart, this);
    Chart_Trend->setObjectName("Chart_Trend");
    trend_time_axis_ = new QDateTimeAxis;
    trend_time_axis_->setFormat("HH:mm:ss");
    trend_value_axis_ = new QValueAxis;
    Chart_Trend->chart()->addAxis(trend_time_axis_, Qt::AlignBottom);
    Chart_Trend->chart()->addAxis(trend_value_axis_, Qt::AlignLeft);
    Chart_Trend->setRenderHint(QPainter::Antialiasing);
    Chart_Trend->setMinimumHeight(280);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(Grid_Values);
    split->addWidget(Chart_Trend);
    // The table takes three fifths of the height and the trend two fifths.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    body->addWidget(split, 1);

    L_Status = new QLabel(this);
    L_Status->setObjectName("L_Status");
    body->addWidget(L_Status);

    auto* buttons = new QHBoxLayout;
    Btn_Copy = new QPushButton(this);
    Btn_Export = new QPushButton(this);
    Btn_Record = new QPushButton(this);
    Btn_Record->setObjectName("Btn_Record");
    Btn_Close = new QPushButton(this);
    buttons->addWidget(Btn_Copy);
    buttons->addWidget(Btn_Export);
    buttons->addWidget(Btn_Record);
    buttons->addStretch(1);
    buttons->addWidget(Btn_Close);
    body->addLayout(buttons);

    Timer_Poll.setInterval(kPollMs);
    connect(&Timer_Poll, &QTimer::timeout, this, [this] { Timer_PollTimer(); });
    connect(Btn_Start, &QPushButton::clicked, this, [this] { Btn_StartClick(); });
    connect(Btn_Stop, &QPushButton::clicked, this, [this] { Btn_StopClick(); });
    connect(Btn_Copy, &QPushButton::clicked, this, [this] { Btn_CopyClick(); });
    connect(Btn_Export, &QPushButton::clicked, this, [this] { Btn_ExportClick(); });
    connect(Btn_Record, &QPushButton::clicked, this, [this] { Btn_RecordClick(); });
    connect(Grid_Values, &QTableWidget::itemSelectionChanged, this, [this] { update_trend(); });
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::accept);
    Set_Lang();
    title->set_caption(context_.text(kTitle));
}

TFLive_Values::~TFLive_Values() = default;

void TFLive_Values::Set_Lang() {
    setWindowTitle(qtext(context_.text(kTitle)));
    L_Address->setText(qtext(context_.text(kAddress)));
    Btn_Start->setText(qtext(context_.text(kStart)));
    Btn_Stop->setText(qtext(context_.text(kStop)));
    Btn_Copy->setText(qtext(context_.text(kCopy)));
    Btn_Export->setText(qtext(context_.text(kExport)));
    // The Record text follows record_, so changing the language while recording keeps the button's
    // "stop" meaning.
    Btn_Record->setText(qtext(context_.text(record_ ? kTextStopRecording : kTextRecord)));
    Chart_Trend->chart()->setTitle(qtext(context_.text(kTextTrend)));
    trend_time_axis_->setTitleText(qtext(context_.text(kTextTime)));
    Btn_Close->setText(qtext(context_.text(kClose)));
    QStringList headers;
    for (int t : kColumns) headers << qtext(context_.text(t));
    Grid_Values->setHorizontalHeaderLabels(headers);
}

// Polling and recording stop before the project is reloaded, because both work on the old register
// map. If loading fails, the window is left stopped and false is returned. On success the address,
// history, trend lines and table are reset for the new map.
bool TFLive_Values::FormShow() {
    Btn_StopClick();
    stop_recording();  // a record file holds the rows of one register map
    Set_Lang();
    try {
        project_ = live::load_live_project(context_.project_folder, context_.profile);
    } catch (const Error& e) {
        show_error_box(this, context_.text(kNoCompile) + e.what());
        return false;
    }
    E_Address->setText(qtext(project_.address));
    history_.clear();
    choose_trend_rows({});  // the rows of another map
    // One default value per row, so the status and state cells show blank until the first poll.
    show_values(std::vector<live::LiveValue>(project_.map.size()));
    update_trend();
    return true;
}

// Keeps the values for Copy and Export. A row with no value in the list gets a default one. Status
// and node state stay blank for a value never read, that is, one not answered and still NotRead.
void TFLive_Values::show_values(const std::vector<live::LiveValue>& values) {
    values_ = values;
    const auto& map = project_.map;
    Grid_Values->setRowCount(static_cast<int>(map.size()));
    for (size_t i = 0; i < map.size(); ++i) {
        const auto& r = map[i].range;
        const live::LiveValue v = i < values.size() ? values[i] : live::LiveValue{};
        // 0 is not a text id here; it means the node state cell stays empty.
        const int presence_text = !v.answered && v.status == live::LiveStatus::NotRead ? 0
                                  : [&] {
                                        switch (live::node_presence(map, values, r.node_position)) {
                                            case live::NodePresence::Present: return int{kPresent};
                                            case live::NodePresence::NotPresent: return int{kNotPresent};
                                            case live::NodePresence::NotAnswering: return int{kNotAnswering};
                                        }
                                        return 0;
                                    }();
        const QString cells[] = {
            r.first == r.last ? QString::number(r.first) : QString("%1-%2").arg(r.first).arg(r.last),
            qtext(std::to_string(r.node_position) + " " + r.node_description),
            qtext(r.variable_description.empty() ? compiler::register_kind_text(r.kind) : r.variable_description),
            qtext(live::words_text(v.raw)),
            qtext(v.text),
            qtext(live::shown_unit(map[i])),
            !v.answered && v.status == live::LiveStatus::NotRead ? QString() : qtext(live::status_text(v, context_.text_source())),
            presence_text ? qtext(context_.text(presence_text)) : QString(),
        };
        // Each cell item is created only the first time its row is shown; later polls only replace
        // its text.
        for (int c = 0; c < static_cast<int>(std::size(cells)); ++c) {
            auto* item = Grid_Values->item(static_cast<int>(i), c);
            if (!item) {
                item = new QTableWidgetItem;
                Grid_Values->setItem(static_cast<int>(i), c, item);
            }
            item->setText(cells[c]);
        }
    }
    Grid_Values->resizeColumnsToContents();
}

// Port 502 is used when the address gives none, as Modbus TCP does by default. An address that
// cannot be parsed shows an error box titled with the address label. A new poller is made for each
// start. A first poll is sent at once, and the timer then repeats it each second.
void TFLive_Values::Btn_StartClick() {
    const auto hp = live::parse_host_port(E_Address->text().trimmed().toStdString(), 502);
    if (!hp) {
        show_error_box(this, context_.text(kAddress));
        return;
    }
    live::ModbusTarget target;
    target.host = hp->host;
    target.port = hp->port;
    poller_ = std::make_unique<live::ModbusPoller>(target);
    Btn_Start->setEnabled(false);
    Btn_Stop->setEnabled(true);
    E_Address->setEnabled(false);
    Timer_PollTimer();
    Timer_Poll.start();
}

void TFLive_Values::Btn_StopClick() {
    Timer_Poll.stop();
    // Also runs from FormShow and hideEvent when nothing is polling; then only the button states
    // are set.
    poller_.reset();  // a reply still out is dropped with its client
    Btn_Start->setEnabled(true);
    Btn_Stop->setEnabled(false);
    E_Address->setEnabled(true);
}

// Once a second: a new poll unless the last one is still waiting for answers,
// so a gateway that stops answering never piles up requests.
void TFLive_Values::Timer_PollTimer() {
    if (!poller_ || poller_->busy()) return;
    // The time is taken when the request is sent, not when the answer arrives, and that time is
    // stamped on the poll's values.
    const auto time = live::WallClock::now();
    poller_->poll(project_.map, [this, time](std::vector<live::RegisterRead> reads) {
        take_poll(live::interpret_all(project_.map, reads, project_.settings), time);
    });
}

// Fills the table, then the history, then the record file. update_trend runs last so it draws the
// new history. If a write fails, recording stops before the error box is shown, so later polls do
// not write again.
void TFLive_Values::take_poll(const std::vector<live::LiveValue>& values, live::WallClock::time_point time) {
    show_values(values);
    history_.add_poll(values, time);
    QString status = QTime::currentTime().toString("HH:mm:ss");
    if (record_) {
        try {
            record_->append_poll(project_.map, values, time);
            status += "  " + qtext(context_.text(kTextRecordingTo) + utf8_from_path(record_->file()));
        } catch (const Error& e) {
            stop_recording();
            show_error_box(this, context_.text(kNotWritten) + e.what());
        }
    }
    L_Status->setText(status);
    update_trend();
}

QChart* TFLive_Values::trend() const { return Chart_Trend->chart(); }

// The lines of the trend follow the selection; only a new selection makes
// new lines, so a poll only replaces their points.
void TFLive_Values::choose_trend_rows(const std::vector<size_t>& rows) {
    // An unchanged selection keeps the existing series and their points. Otherwise the chart
    // removes and deletes all its series, which is why trend_lines_ is cleared at once. Units are
    // collected without duplicates, so two Wh rows give the value axis the title "Wh".
    if (rows == trend_rows_) return;
    QChart* chart = Chart_Trend->chart();
    chart->removeAllSeries();
    trend_lines_.clear();
    trend_rows_ = rows;
    QStringList units;
    for (size_t row : rows) {
        const live::LiveRegister& reg = project_.map[row];
        const std::string unit = live::shown_unit(reg);
        auto* series = new QLineSeries;
        series->setName(qtext(std::to_string(reg.range.node_position) + " " +
                              (reg.range.variable_description.empty() ? compiler::register_kind_text(reg.range.kind)
                                                                      : reg.range.variable_description) +
                              (unit.empty() ? "" : " (" + unit + ")")));
        chart->addSeries(series);
        series->attachAxis(trend_time_axis_);
        series->attachAxis(trend_value_axis_);
        trend_lines_.push_back(series);
        if (!unit.empty() && !units.contains(qtext(unit))) units << qtext(unit);
    }
    trend_value_axis_->setTitleText(units.join(", "));
}

// The selected rows' numbers over the session against the time of day; the
// value axis names the units of the lines drawn.
void TFLive_Values::update_trend() {
    // Selected rows arrive in selection order, so the limit keeps the first kMaxTrendLines
    // selected. They are then sorted by row number. Rows outside the map are skipped.
    std::vector<size_t> rows;
    for (const QModelIndex& index : Grid_Values->selectionModel()->selectedRows()) {
        const auto row = static_cast<size_t>(index.row());
        if (row < project_.map.size() && rows.size() < static_cast<size_t>(kMaxTrendLines)) rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    choose_trend_rows(rows);

    double low = 0, high = 0;
    qint64 first = 0, last = 0;
    bool any = false;
    for (size_t k = 0; k < trend_rows_.size(); ++k) {
        const auto& points = history_.row(trend_rows_[k]);
        QList<QPointF> line;
        line.reserve(static_cast<qsizetype>(points.size()));
        for (const live::TrendPoint& p : points) {
            const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(p.time.time_since_epoch()).count();
            line.append(QPointF(static_cast<qreal>(ms), p.value));
            // The first point seeds the bounds; every later point widens them.
            low = any ? std::min(low, p.value) : p.value;
            high = any ? std::max(high, p.value) : p.value;
            first = any ? std::min(first, ms) : ms;
            last = any ? std::max(last, ms) : ms;
            any = true;
        }
        trend_lines_[k]->replace(line);
    }
    if (any) {
        // A 5% margin pads each side: values from 10 to 20 give the range 9.5 to 20.5. A flat line
        // gets 5% of its value but at least 1: a flat 100 gives 95 to 105, and a flat 0 gives -1
        // to 1. The time axis spans at least one second, so a single poll does not give a
        // zero-width axis. With no points, both axes keep their last ranges.
        const double margin = high > low ? (high - low) * 0.05 : std::max(1.0, std::abs(high) * 0.05);
        trend_value_axis_->setRange(low - margin, high + margin);
        trend_time_axis_->setRange(QDateTime::fromMSecsSinceEpoch(first),
                                   QDateTime::fromMSecsSinceEpoch(std::max(last, first + 1000)));
    }
}

// Clicking Record while recording stops it. Otherwise it asks for a file without an overwrite
// prompt, and cancelling does nothing.
void TFLive_Values::Btn_RecordClick() {
    if (record_) {
        stop_recording();
        return;
    }
    const QString file = QFileDialog::getSaveFileName(this, qtext(context_.text(kTextRecord)), QString(), "CSV (*.csv)",
                                                      nullptr, QFileDialog::DontConfirmOverwrite);
    if (!file.isEmpty()) start_recording(file);
}

// If opening the file throws, record_ is unchanged and the button keeps its Record text.
bool TFLive_Values::start_recording(const QString& file) {
    try {
        record_ = std::make_unique<live::LiveRecordFile>(path_from_utf8(file.toStdString()));
    } catch (const Error& e) {
        show_error_box(this, context_.text(kNotWritten) + e.what());
        return false;
    }
    Btn_Record->setText(qtext(context_.text(kTextStopRecording)));
    return true;
}

void TFLive_Values::stop_recording() {
    record_.reset();  // every poll was flushed as it came
    Btn_Record->setText(qtext(context_.text(kTextRecord)));
}

// Copies the values last shown. Right after FormShow these are the blank defaults.
void TFLive_Values::Btn_CopyClick() {
    QApplication::clipboard()->setText(qtext(live::live_values_csv(project_.map, values_)));
}

// A cancelled dialog writes nothing. A failed write shows an error box and leaves the window as it
// was.
void TFLive_Values::Btn_ExportClick() {
    const QString file = QFileDialog::getSaveFileName(this, qtext(context_.text(kExport)), QString(), "CSV (*.csv)");
    if (file.isEmpty()) return;
    try {
        write_file_atomically(path_from_utf8(file.toStdString()), live::live_values_csv(project_.map, values_));
    } catch (const Error& e) {
        show_error_box(this, context_.text(kNotWritten) + e.what());
    }
}

// Hiding the window, Close included, stops both polling and recording, so nothing runs while it is
// not shown.
void TFLive_Values::hideEvent(QHideEvent* event) {
    Btn_StopClick();
    stop_recording();
    QDialog::hideEvent(event);
}

}  // namespace gatecraft
