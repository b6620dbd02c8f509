// The "Live Values" window: see TFLive_Values.h.
#include "live/TFLive_Values.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>

#include "common/atomic_file.h"
#include "common/error.h"
#include "common/messages_qt.h"
#include "common/title_strip_qt.h"
#include "common/window_context.h"
#include "live/modbus_client_qt.h"

namespace gatecraft {
namespace {

// Texts of the window, after the design's 800.
enum Text {
    kTitle = 800, kRegister, kNode, kVariable, kRaw, kValue, kUnit, kStatus, kNodeState, kPresent,
    kNotPresent, kNotAnswering, kAddress, kStart, kStop, kCopy, kExport, kNoCompile, kNotWritten, kClose
};
constexpr int kColumns[] = {kRegister, kNode, kVariable, kRaw, kValue, kUnit, kStatus, kNodeState};
constexpr int kPollMs = 1000;

QString words_text(const std::vector<uint16_t>& words) {
    QString s;
    for (uint16_t w : words) s += (s.isEmpty() ? "" : " ") + QString::asprintf("%04X", w);
    return s;
}

}  // namespace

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
    Grid_Values->setMinimumSize(1000, 360);
    body->addWidget(Grid_Values, 1);

    L_Status = new QLabel(this);
    L_Status->setObjectName("L_Status");
    body->addWidget(L_Status);

    auto* buttons = new QHBoxLayout;
    Btn_Copy = new QPushButton(this);
    Btn_Export = new QPushButton(this);
    Btn_Close = new QPushButton(this);
    buttons->addWidget(Btn_Copy);
    buttons->addWidget(Btn_Export);
    buttons->addStretch(1);
    buttons->addWidget(Btn_Close);
    body->addLayout(buttons);

    Timer_Poll.setInterval(kPollMs);
    connect(&Timer_Poll, &QTimer::timeout, this, [this] { Timer_PollTimer(); });
    connect(Btn_Start, &QPushButton::clicked, this, [this] { Btn_StartClick(); });
    connect(Btn_Stop, &QPushButton::clicked, this, [this] { Btn_StopClick(); });
    connect(Btn_Copy, &QPushButton::clicked, this, [this] { Btn_CopyClick(); });
    connect(Btn_Export, &QPushButton::clicked, this, [this] { Btn_ExportClick(); });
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
    Btn_Close->setText(qtext(context_.text(kClose)));
    QStringList headers;
    for (int t : kColumns) headers << qtext(context_.text(t));
    Grid_Values->setHorizontalHeaderLabels(headers);
}

bool TFLive_Values::FormShow() {
    Btn_StopClick();
    Set_Lang();
    try {
        project_ = live::load_live_project(context_.project_folder, context_.profile);
    } catch (const Error& e) {
        show_error_box(this, context_.text(kNoCompile) + e.what());
        return false;
    }
    E_Address->setText(qtext(project_.address));
    show_values(std::vector<live::LiveValue>(project_.map.size()));
    return true;
}

void TFLive_Values::show_values(const std::vector<live::LiveValue>& values) {
    values_ = values;
    const auto& map = project_.map;
    Grid_Values->setRowCount(static_cast<int>(map.size()));
    for (size_t i = 0; i < map.size(); ++i) {
        const auto& r = map[i].range;
        const live::LiveValue v = i < values.size() ? values[i] : live::LiveValue{};
        const int presence_text = !v.answered && v.status.empty() ? 0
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
            words_text(v.raw),
            qtext(v.text),
            qtext(map[i].unit),
            qtext(v.status),
            presence_text ? qtext(context_.text(presence_text)) : QString(),
        };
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
    poller_.reset();  // a reply still out is dropped with its client
    Btn_Start->setEnabled(true);
    Btn_Stop->setEnabled(false);
    E_Address->setEnabled(true);
}

// Once a second: a new poll unless the last one is still waiting for answers,
// so a gateway that stops answering never piles up requests.
void TFLive_Values::Timer_PollTimer() {
    if (!poller_ || poller_->busy()) return;
    poller_->poll(project_.map, [this](std::vector<live::RegisterRead> reads) {
        show_values(live::interpret_all(project_.map, reads, project_.settings));
        L_Status->setText(QTime::currentTime().toString("HH:mm:ss"));
    });
}

void TFLive_Values::Btn_CopyClick() {
    QApplication::clipboard()->setText(qtext(live::live_values_csv(project_.map, values_)));
}

void TFLive_Values::Btn_ExportClick() {
    const QString file = QFileDialog::getSaveFileName(this, qtext(context_.text(kExport)), QString(), "CSV (*.csv)");
    if (file.isEmpty()) return;
    try {
        write_file_atomically(file.toStdString(), live::live_values_csv(project_.map, values_));
    } catch (const Error& e) {
        show_error_box(this, context_.text(kNotWritten) + e.what());
    }
}

void TFLive_Values::hideEvent(QHideEvent* event) {
    Btn_StopClick();
    QDialog::hideEvent(event);
}

}  // namespace gatecraft
