// The scan window: see TFScanDecode.h.
#include "scan/TFScanDecode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <system_error>

#include "common/error.h"
#include "common/int_text.h"
#include "common/messages_qt.h"
#include "common/title_strip_qt.h"
#include "localisation/language_file.h"
#include "scan/TFScanDialogs.h"
#include "scan/save_conf.h"
#include "scan/scan_window_rules.h"
#include "scan/tree_lines.h"

namespace gatecraft {
namespace fs = std::filesystem;

namespace {

// Period of the poll of the engine's state while a scan runs; Timer_ScanTimer starts it again only
// while the engine still reports a scan.
constexpr int kTimerMs = 1000;
constexpr int kTextQuickScan = 930;  // "Quick scan (line timing)"
// Delay between asking the worker to abort on close and clearing its scan flag and run event.
constexpr int kCloseWaitMs = 100;
// Width of the address column of a "[NOT FOUND]" line; its mark is drawn from this offset, so the
// marks line up.
constexpr int kNotFoundColumnPx = 70;
const QColor kFoundColour(0x00, 0x00, 0xFF);
const QColor kNotFoundColour(0xFF, 0x00, 0x00);
// Address shown before FormShow reads the project's converter address; a field the project gives
// no value for keeps this default.
const QStringList kDefaultIp{QStringLiteral("192"), QStringLiteral("168"), QStringLiteral("2"),
                             QStringLiteral("205")};

// Tree items remember what they show: the meter and the variable (-1: the
// meter itself); detail lines carry nothing.
constexpr int kMeterRole = Qt::UserRole;
// Tree_ItemChanged reads both roles to find what a check box stands for; detail lines get neither
// role and are not checkable.
constexpr int kVariableRole = Qt::UserRole + 1;

// Splits a 0xRRGGBB value: 0x00FF80 gives red 0, green 255 and blue 128.
QColor rgb(uint32_t colour) { return QColor((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF); }

// The progress list: found lines in blue, "[NOT FOUND]" lines in red in two
// columns (the address, then the mark after a fixed first column).
class ProgressDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The list's own item colours are ignored here; the colour is chosen again from the line's
    // text on every paint.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const std::string line = index.data().toString().toStdString();
        p->save();
        // Only the selection is filled; an unselected row keeps the view's background.
        if (option.state & QStyle::State_Selected) p->fillRect(option.rect, option.palette.highlight());
        const QRect r = option.rect.adjusted(2, 0, 0, 0);
        const int flags = Qt::AlignVCenter | Qt::AlignLeft | Qt::TextExpandTabs;
        if (scan::is_not_found_line(line)) {
            // A not-found line is cut into its address and its mark, each drawn in its own
            // rectangle.
            const auto [address, mark] = scan::not_found_columns(line);
            p->setPen(kNotFoundColour);
            p->drawText(QRect(r.left(), r.top(), kNotFoundColumnPx, r.height()), flags, qtext(address));
            p->drawText(r.adjusted(kNotFoundColumnPx, 0, 0, 0), flags, qtext(mark));
        } else {
            p->setPen(kFoundColour);
            p->drawText(r, flags, qtext(line));
        }
        p->restore();
    }
};

// The object name is set so a style sheet or a lookup by name finds the control; the entries are
// added by the caller.
QComboBox* fixed_list(QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

QCheckBox* check_box(QWidget* parent, const char* name) {
    auto* c = new QCheckBox(parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

// Every button gets the same minimum width, so the row of buttons keeps its size when Set_Style
// shows a different set.
QPushButton* button(QWidget* parent, const char* name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setMinimumWidth(110);
    return b;
}

// Replaces a list's entries, keeping the chosen position.
void set_items(QComboBox* list, const QStringList& items) {
    // The index is saved before clear() resets it. With index 1 and two new entries it stays 1;
    // with -1 (an empty list) or an index past the new end it becomes 0.
    const int at = list->currentIndex();
    list->clear();
    list->addItems(items);
    list->setCurrentIndex(at >= 0 && at < items.size() ? at : 0);
}

// The item is checkable; its meter and variable indices let a later change of its check box be
// traced back to the result lists.
QTreeWidgetItem* checked_item(const QString& text, bool checked, int meter, int variable, const QIcon& icon) {
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    item->setData(0, kMeterRole, meter);
    item->setData(0, kVariableRole, variable);
    item->setIcon(0, icon);
    return item;
}

// The default button is Cancel, so Escape or Enter with nothing chosen leaves the save without
// writing.
int answer_append_question(QWidget* parent, const std::string& text) {
    return QMessageBox::question(parent, QStringLiteral("Confirm"), qtext(text),
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
}

}  // namespace

// Controls are built before the three dialogs, and the dialogs before Set_Lang, which also
// translates those dialogs.
TFScanDecode::TFScanDecode(const WindowContext& context, scan::ScanEnginePort& engine, scan::ScanResults& results,
                           QWidget* parent)
    : QDialog(parent), context_(context), texts_(context.text_source()), engine_(engine), results_(results) {
    const std::string software_code = shown_software_code(context.software_code, context.profile);
    setObjectName(QStringLiteral("TFScanDecode"));
    // Registers the meter type by name so it can travel through the queued wireless_notified
    // connection below.
    qRegisterMetaType<gatecraft::scan::TSlave_wMBus>("gatecraft::scan::TSlave_wMBus");
    Title = new TitleStrip(software_code, this);
    Build_Controls();
    FScanModbusStart = new TFScanModbusStart(texts_, software_code, this);
    FModbusStartAdd_SD = new TFModbusStartAdd_SD(texts_, software_code, this);
    FInsertKeyWireless = new TFInsertKeyWireless(texts_, this);

    // Restarted after each tick and stopped on close; it is never single-shot but is stopped at
    // the start of each tick.
    Timer_Scan = new QTimer(this);
    Timer_Scan->setObjectName(QStringLiteral("Timer_Scan"));
    Timer_Scan->setInterval(kTimerMs);
    connect(Timer_Scan, &QTimer::timeout, this, &TFScanDecode::Timer_ScanTimer);
    // Single-shot: done() starts it after aborting, and FormShow runs its step at once if the
    // window is opened again before it fires.
    close_step_ = new QTimer(this);
    close_step_->setSingleShot(true);
    close_step_->setInterval(kCloseWaitMs);
    connect(close_step_, &QTimer::timeout, this, [this] {
        engine_.Clear_FInScan();
        engine_.Reset_Event_Run();
    });

    // The engine's threads reach the window only through these.
    connect(this, &TFScanDecode::slave_list_notified, this, &TFScanDecode::Update_Slave_List,
            Qt::QueuedConnection);
    // The queued connections move each notification from the engine's thread onto the window's
    // thread, where the widgets may be touched.
    connect(this, &TFScanDecode::wireless_notified, this, &TFScanDecode::Update_Wireless_List,
            Qt::QueuedConnection);

    connect(Btn_StartScan, &QPushButton::clicked, this, &TFScanDecode::Btn_StartScanClick);
    connect(Btn_StopScan, &QPushButton::clicked, this, &TFScanDecode::Btn_StopScanClick);
    connect(Btn_AbortScan, &QPushButton::clicked, this, &TFScanDecode::Btn_AbortScanClick);
    connect(Btn_NewScan, &QPushButton::clicked, this, &TFScanDecode::Btn_NewScanClick);
    connect(Btn_SaveConf, &QPushButton::clicked, this, &TFScanDecode::Btn_SaveConfClick);
    connect(Btn_SaveNodeAdd, &QPushButton::clicked, this, &TFScanDecode::Btn_SaveNodeAddClick);
    // Any change of method, address kind, hardware, baud or parity shows or hides controls again.
    for (QComboBox* c : {CB_ScanMethod, CB_ScanBy, CB_SelHard, CB_Baud, CB_Parity}) {
        connect(c, &QComboBox::currentIndexChanged, this, [this] { Lay_Out(); });
    }
    // Both trees report check box changes through one handler, told which result list the item
    // belongs to.
    connect(TV_Slaves, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item) { Tree_ItemChanged(item, false); });
    connect(TV_Wireless, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item) { Tree_ItemChanged(item, true); });
    // A click shows the meter's values below the grid; a double click offers the key dialog at the
    // mouse.
    connect(SG_Meters, &QTableWidget::cellClicked, this, [this](int row, int) { Show_Wireless_Meter(row); });
    connect(SG_Meters, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { SG_MetersDblClick(row, QCursor::pos()); });

    // Texts first, then visibility, then the idle state with its buttons and panels.
    Set_Lang();
    Lay_Out();
    Set_Style(1);
}

void TFScanDecode::Build_Controls() {
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    L_ScanMethod = label("L_ScanMethod");
    CB_ScanMethod = fixed_list(this, "CB_ScanMethod");
    L_ScanBy = label("L_ScanBy");
    CB_ScanBy = fixed_list(this, "CB_ScanBy");
    L_SelHard = label("L_SelHard");
    CB_SelHard = fixed_list(this, "CB_SelHard");
    L_IP = label("L_IP");
    auto* ip_row = new QHBoxLayout;
    // Each octet field takes at most three characters; the event filter turns a typed "." into a
    // move to the next field.
    for (size_t i = 0; i < E_IP.size(); ++i) {
        E_IP[i] = new QLineEdit(kDefaultIp[static_cast<int>(i)], this);
        E_IP[i]->setObjectName(QStringLiteral("E_IP_%1").arg(i + 1));
        E_IP[i]->setMaxLength(3);
        E_IP[i]->setFixedWidth(46);
        E_IP[i]->installEventFilter(this);
        if (i > 0) ip_row->addWidget(new QLabel(QStringLiteral("."), this));
        ip_row->addWidget(E_IP[i]);
    }
    ip_row->addStretch(1);
    L_Port = label("L_Port");
    E_Port = new QLineEdit(QStringLiteral("502"), this);
    E_Port->setObjectName(QStringLiteral("E_Port"));
    E_Port->setFixedWidth(80);

    GB_MBus = new QGroupBox(this);
    GB_MBus->setObjectName(QStringLiteral("GB_MBus"));
    L_Baud = label("L_Baud");
    CB_Baud = fixed_list(GB_MBus, "CB_Baud");
    // The baud list is filled once here; Start_Wired_Scan reads its text back as a number.
    for (int baud : scan::kBaudRates) CB_Baud->addItem(QString::number(baud));
    CB_Baud->setCurrentIndex(scan::kDefaultBaudIndex);
    L_Parity = label("L_Parity");
    CB_Parity = fixed_list(GB_MBus, "CB_Parity");
    CB_Parity->addItems({QStringLiteral("NONE"), QStringLiteral("EVEN"), QStringLiteral("ODD")});
    CB_Parity->setCurrentIndex(scan::kDefaultParityIndex);
    L_Mode = label("L_Mode");
    CB_Mode = fixed_list(GB_MBus, "CB_Mode");
    for (const char* m : scan::kWirelessModeNames) CB_Mode->addItem(QLatin1String(m));
    L_RadioChannel = label("L_RadioChannel");
    CB_RadioChannel = fixed_list(GB_MBus, "CB_RadioChannel");
    for (const char* c : scan::kRadioChannelNames) CB_RadioChannel->addItem(QLatin1String(c));
    // The four rows of M-Bus settings; Lay_Out hides the baud and parity rows for a wireless
    // capture, and the mode and channel rows for a wired scan.
    auto* mbus = new QGridLayout(GB_MBus);
    mbus->addWidget(L_Baud, 0, 0);
    mbus->addWidget(CB_Baud, 0, 1);
    mbus->addWidget(L_Parity, 1, 0);
    mbus->addWidget(CB_Parity, 1, 1);
    mbus->addWidget(L_Mode, 2, 0);
    mbus->addWidget(CB_Mode, 2, 1);
    mbus->addWidget(L_RadioChannel, 3, 0);
    mbus->addWidget(CB_RadioChannel, 3, 1);

    GB_Options = new QGroupBox(this);
    GB_Options->setObjectName(QStringLiteral("GB_Options"));
    CB_AppReset = check_box(GB_Options, "CB_AppReset");
    E_AppResetByte = new QLineEdit(GB_Options);
    E_AppResetByte->setObjectName(QStringLiteral("E_AppResetByte"));
    E_AppResetByte->setFixedWidth(50);
    E_AppResetByte->installEventFilter(this);
    CB_SNDNKE = check_box(GB_Options, "CB_SNDNKE");
    L_CutAfter = label("L_CutAfter");
    // Cut-after starts at the scan's default; an entry that is not a number falls back to the same
    // default when the scan starts or the configuration is saved.
    E_CutAfter = new QLineEdit(QString::number(scan::kDefaultCutAfter), GB_Options);
    E_CutAfter->setObjectName(QStringLiteral("E_CutAfter"));
    E_CutAfter->setFixedWidth(50);
    CB_FixCField = check_box(GB_Options, "CB_FixCField");
    CB_FixCValue = fixed_list(GB_Options, "CB_FixCValue");
    CB_FixCValue->addItems({QStringLiteral("0x5X"), QStringLiteral("0x7X")});
    CB_CheckBCD = check_box(GB_Options, "CB_CheckBCD");
    CB_RemoteScan = check_box(GB_Options, "CB_RemoteScan");
    CB_QuickScan = check_box(GB_Options, "CB_QuickScan");
    auto* options = new QGridLayout(GB_Options);
    options->addWidget(CB_AppReset, 0, 0);
    options->addWidget(E_AppResetByte, 0, 1, Qt::AlignLeft);
    options->addWidget(CB_SNDNKE, 1, 0);
    options->addWidget(L_CutAfter, 2, 0);
    options->addWidget(E_CutAfter, 2, 1, Qt::AlignLeft);
    options->addWidget(CB_FixCField, 3, 0);
    options->addWidget(CB_FixCValue, 3, 1, Qt::AlignLeft);
    options->addWidget(CB_CheckBCD, 4, 0, 1, 2);
    options->addWidget(CB_RemoteScan, 5, 0, 1, 2);
    options->addWidget(CB_QuickScan, 6, 0, 1, 2);

    Btn_StartScan = button(this, "Btn_StartScan");
    Btn_StopScan = button(this, "Btn_StopScan");
    Btn_AbortScan = button(this, "Btn_AbortScan");
    Btn_NewScan = button(this, "Btn_NewScan");
    Btn_SaveConf = button(this, "Btn_SaveConf");
    Btn_SaveNodeAdd = button(this, "Btn_SaveNodeAdd");

    // The wired result panel: the progress list while scanning, the tree after.
    P_Wired = new QWidget(this);
    // The progress list and the tree share the panel; Set_Style shows the list while scanning
    // (style 2) and the tree afterwards (style 3).
    P_Wired->setObjectName(QStringLiteral("P_Wired"));
    L_Progress = new QLabel(P_Wired);
    L_Progress->setObjectName(QStringLiteral("L_Progress"));
    L_NumSlaves = new QLabel(P_Wired);
    L_NumSlaves->setObjectName(QStringLiteral("L_NumSlaves"));
    L_ScanProgress = new QLabel(P_Wired);
    L_ScanProgress->setObjectName(QStringLiteral("L_ScanProgress"));
    L_ListDevice = new QLabel(P_Wired);
    L_ListDevice->setObjectName(QStringLiteral("L_ListDevice"));
    LB_Device = new QListWidget(P_Wired);
    LB_Device->setObjectName(QStringLiteral("LB_Device"));
    LB_Device->setItemDelegate(new ProgressDelegate(LB_Device));
    TV_Slaves = new QTreeWidget(P_Wired);
    TV_Slaves->setObjectName(QStringLiteral("TV_Slaves"));
    TV_Slaves->setHeaderHidden(true);
    auto* count_row = new QHBoxLayout;
    count_row->addWidget(L_Progress);
    count_row->addWidget(L_NumSlaves);
    count_row->addStretch(1);
    auto* wired = new QVBoxLayout(P_Wired);
    wired->setContentsMargins(0, 0, 0, 0);
    wired->addLayout(count_row);
    wired->addWidget(L_ScanProgress);
    wired->addWidget(L_ListDevice);
    wired->addWidget(LB_Device, 1);
    wired->addWidget(TV_Slaves, 1);

    // The wireless result panel: the meters heard above the selected one's tree.
    P_Wireless = new QWidget(this);
    P_Wireless->setObjectName(QStringLiteral("P_Wireless"));
    SP_Wireless = new QSplitter(Qt::Vertical, P_Wireless);
    // The grid has as many columns as there are wireless column names; its rows are added by
    // Write_Grid_Row as meters are heard.
    SG_Meters = new QTableWidget(0, static_cast<int>(scan::kWirelessGridColumns.size()), SP_Wireless);
    SG_Meters->setObjectName(QStringLiteral("SG_Meters"));
    QStringList columns;
    for (const char* c : scan::kWirelessGridColumns) columns << QLatin1String(c);
    SG_Meters->setHorizontalHeaderLabels(columns);
    SG_Meters->verticalHeader()->hide();
    // The grid is read-only and selects whole rows, so a click anywhere in a row picks that meter.
    SG_Meters->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SG_Meters->setSelectionBehavior(QAbstractItemView::SelectRows);
    TV_Wireless = new QTreeWidget(SP_Wireless);
    TV_Wireless->setObjectName(QStringLiteral("TV_Wireless"));
    TV_Wireless->setHeaderHidden(true);
    L_WirelessProgress = new QLabel(P_Wireless);
    L_WirelessProgress->setObjectName(QStringLiteral("L_WirelessProgress"));
    auto* wireless = new QVBoxLayout(P_Wireless);
    wireless->setContentsMargins(0, 0, 0, 0);
    wireless->addWidget(L_WirelessProgress);
    wireless->addWidget(SP_Wireless);

    auto* settings = new QGridLayout;
    int row = 0;
    // Each label goes in column 0 and its control in column 1; `row` advances after each pair.
    for (auto [l, w] : std::initializer_list<std::pair<QWidget*, QWidget*>>{
             {L_ScanMethod, CB_ScanMethod}, {L_ScanBy, CB_ScanBy}, {L_SelHard, CB_SelHard}}) {
        settings->addWidget(l, row, 0);
        settings->addWidget(w, row++, 1);
    }
    settings->addWidget(L_IP, row, 0);
    settings->addLayout(ip_row, row++, 1);
    settings->addWidget(L_Port, row, 0);
    settings->addWidget(E_Port, row++, 1, Qt::AlignLeft);
    auto* left = new QVBoxLayout;
    left->addLayout(settings);
    left->addWidget(GB_MBus);
    left->addWidget(GB_Options);
    left->addStretch(1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Btn_StartScan, Btn_StopScan, Btn_AbortScan, Btn_NewScan, Btn_SaveConf, Btn_SaveNodeAdd}) {
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    left->addLayout(buttons);

    auto* columns_row = new QHBoxLayout;
    columns_row->addLayout(left, 0);
    columns_row->addWidget(P_Wired, 1);
    columns_row->addWidget(P_Wireless, 1);
    // The body is laid out below the title strip.
    QVBoxLayout* body = body_below_strip(this, Title);
    body->addLayout(columns_row, 1);
    resize(1240, 660);
}

// Every visible text is read from the text table; list entries go through set_items, so the chosen
// method, address kind and hardware survive a change of language.
void TFScanDecode::Set_Lang() {
    const TextSource& t = texts_;
    setWindowTitle(qtext(t[400]));
    Title->set_caption(label_text(t[402]));
    L_ScanMethod->setText(qtext(t[431]));
    set_items(CB_ScanMethod, {qtext(t[432]), qtext(t[433])});
    L_ScanBy->setText(qtext(t[403]));
    set_items(CB_ScanBy, {qtext(t[404]), qtext(t[405])});
    L_SelHard->setText(qtext(t[406]));
    set_items(CB_SelHard, {qtext(t[407]), qtext(t[408])});
    L_IP->setText(qtext(t[409]));
    L_Port->setText(qtext(t[436]));
    GB_MBus->setTitle(qtext(t[411]));
    L_Baud->setText(qtext(t[412]));
    L_Parity->setText(qtext(t[413]));
    L_Mode->setText(qtext(t[434]));
    L_RadioChannel->setText(qtext(t[435]));
    GB_Options->setTitle(qtext(t[414]));
    CB_AppReset->setText(qtext(t[415]));
    CB_SNDNKE->setText(qtext(t[416]));
    L_CutAfter->setText(qtext(t[417]));
    CB_FixCField->setText(qtext(t[440]));
    CB_CheckBCD->setText(qtext(t[441]));
    CB_RemoteScan->setText(qtext(t[442]));
    CB_QuickScan->setText(qtext(t[kTextQuickScan]));
    L_ListDevice->setText(qtext(t[420]));
    Btn_StartScan->setText(qtext(t[421]));
    Btn_StopScan->setText(qtext(t[422]));
    Btn_AbortScan->setText(qtext(t[423]));
    Btn_NewScan->setText(qtext(t[424]));
    Btn_SaveConf->setText(qtext(t[425]));
    Btn_SaveNodeAdd->setText(qtext(t[439]));
    // Set_Style sets the progress label from the text table, so it is applied again for the
    // current state to translate that label as well.
    Set_Style(style_);
    FScanModbusStart->Set_Lang();
    FModbusStartAdd_SD->Set_Lang();
    FInsertKeyWireless->Set_Lang();
}

// The method list is shown only when Form_Type is 1; otherwise the wireless capture cannot be
// chosen and every start is a wired scan.
bool TFScanDecode::Wireless_Selected() const { return Form_Type == 1 && CB_ScanMethod->currentIndex() == 1; }

// Only visibility changes here; enabling follows the scan state in Set_Style.
void TFScanDecode::Lay_Out() {
    const bool method = Form_Type == 1;
    const bool wireless = Wireless_Selected();
    L_ScanMethod->setVisible(method);
    CB_ScanMethod->setVisible(method);
    for (QWidget* w : std::initializer_list<QWidget*>{L_ScanBy, CB_ScanBy, L_Baud, CB_Baud, L_Parity, CB_Parity,
                                                      CB_AppReset, E_AppResetByte, CB_SNDNKE, L_CutAfter,
                                                      E_CutAfter, CB_FixCField, CB_FixCValue}) {
        w->setVisible(!wireless);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{L_Port, E_Port, L_Mode, CB_Mode, L_RadioChannel,
                                                      CB_RadioChannel}) {
        w->setVisible(wireless);
    }
    CB_QuickScan->setVisible(!wireless);  // a timing of the wired scan
}

// States: 1 idle, 2 wired scan running, 3 wired scan done, 4 wireless capture running, 5 capture
// done; buttons, panels and editable settings follow from it.
void TFScanDecode::Set_Style(int style) {
    style_ = style;
    // The hardware list is forced to its first entry and disabled with its signal blocked, so the
    // change does not call Lay_Out; both scans start over Ethernet.
    const QSignalBlocker quiet(CB_SelHard);
    CB_SelHard->setCurrentIndex(0);
    CB_SelHard->setEnabled(false);
    const bool idle = style == 1;
    const bool running = style == 2 || style == 4;
    const bool done = style == 3 || style == 5;
    Btn_StartScan->setVisible(idle);
    Btn_StopScan->setVisible(running);
    Btn_AbortScan->setVisible(running);
    Btn_NewScan->setVisible(done);
    Btn_SaveConf->setVisible(done);
    Btn_SaveNodeAdd->setVisible(done);
    // The settings say what was scanned; they change only while idle.
    for (QWidget* w : std::initializer_list<QWidget*>{CB_ScanMethod, CB_ScanBy, GB_MBus, GB_Options}) {
        w->setEnabled(idle);
    }
    for (QLineEdit* e : E_IP) e->setEnabled(idle);
    E_Port->setEnabled(idle);

    P_Wired->setVisible(style == 2 || style == 3);
    P_Wireless->setVisible(style == 4 || style == 5);
    // The progress label has one text while a wired scan runs (style 2) and another text in every
    // other state.
    L_Progress->setText(qtext(texts_[style == 2 ? 418 : 419]));
    L_NumSlaves->setVisible(style == 3);
    // The count of slaves found is refreshed on each call but shown only after a wired scan (style
    // 3).
    L_NumSlaves->setText(QString::number(results_.MBus_Slave_List.size()));
    L_ListDevice->setVisible(style == 2);
    L_ScanProgress->setVisible(style == 2);
    // A new wired scan starts with an empty progress line, not the last scan's.
    if (style == 2) L_ScanProgress->clear();
    LB_Device->setVisible(style == 2);
    TV_Slaves->setVisible(style == 3);
}

void TFScanDecode::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// Runs each time the window is shown, not only the first time.
void TFScanDecode::FormShow() {
    // A closing whose last step is still pending ends now, before the worker
    // is set turning again.
    if (close_step_->isActive()) {
        close_step_->stop();
        engine_.Clear_FInScan();
        engine_.Reset_Event_Run();
    }
    Lay_Out();
    // The run event is set only after the pending close step has run, so the worker is not stopped
    // again right after being started.
    engine_.Set_Event_Run();
    try {
        // Each address field the project gives replaces its octet; a missing one keeps what the
        // field shows.
        const auto fields = scan::converter_address_fields(context_.pargen_file);
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i]) E_IP[i]->setText(qtext(*fields[i]));
        }
    } catch (const Error& e) {
        // A project file that cannot be read is reported, and the window still opens with the
        // octets it had.
        show_error_box(this, e.what());
    }
    Set_Style(1);
}

// The timer is stopped first so no tick reads the engine while it aborts.
void TFScanDecode::done(int result) {
    // The worker is asked to abort and given 100 ms before it stops turning;
    // a converter left in analyzer or configuration mode stays so.
    Timer_Scan->stop();
    engine_.Abort_Scan();
    close_step_->start();
    QDialog::done(result);
}

// Installed on the four octet fields and on the reset-byte field; every other key passes to the
// dialog.
bool TFScanDecode::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->text() != QStringLiteral(".")) {
        return QDialog::eventFilter(watched, event);
    }
    // "." moves to the next address field and is never typed.
    for (size_t i = 0; i + 1 < E_IP.size(); ++i) {
        if (watched == E_IP[i]) {
            E_IP[i + 1]->setFocus();
            E_IP[i + 1]->selectAll();
        }
    }
    // Returning true keeps the "." out of the field.
    return true;
}

void TFScanDecode::Btn_StartScanClick() {
    if (Wireless_Selected()) Start_Wireless_Capture();
    else Start_Wired_Scan();
}

// A scan already running refuses a new one; the lists are cleared only after that check passes.
void TFScanDecode::Start_Wired_Scan() {
    if (engine_.FInScan()) {
        show_error_box(this, texts_[scan::kTextScanBusy]);
        return;
    }
    results_.MBus_Slave_List.clear();
    engine_.Clear_Slave_List();
    TV_Slaves->clear();
    // The reset byte is read only as far as application_reset_byte needs; a byte outside its range
    // stops the start, with the scan and list state unchanged.
    const auto reset_byte =
        scan::application_reset_byte(CB_AppReset->isChecked(), E_AppResetByte->text().trimmed().toStdString());
    if (!reset_byte) {
        show_error_box(this, texts_[scan::kTextResetByteRange]);
        return;
    }
    QStringList ip;
    for (QLineEdit* e : E_IP) ip << e->text();
    // The timing choice is given to the engine before the start, which reads it.
    engine_.Set_Quick_Scan(CB_QuickScan->isChecked());
    // The baud falls back to 2400 and cut-after to its default when their text is not a number;
    // the four octets are joined with dots into one address.
    const bool started = engine_.Start_Scan(
        CB_ScanBy->currentIndex() == 1 ? scan::TScanType::saSecondaryAddress : scan::TScanType::saPrimaryAddress,
        scan::TSelectHard::shEthernet, ip.join(QLatin1Char('.')).toStdString(),
        int_or(CB_Baud->currentText().toStdString(), 2400), CB_Parity->currentIndex(), CB_AppReset->isChecked(),
        CB_SNDNKE->isChecked(), int_or(E_CutAfter->text().toStdString(), scan::kDefaultCutAfter),
        CB_FixCField->isChecked(), static_cast<uint8_t>(CB_FixCValue->currentIndex()), CB_RemoteScan->isChecked(),
        *reset_byte, [this](int kind, int value, int found, int scan_type) {
            // Called on the engine's thread; emitting queues the call to Update_Slave_List on the
            // window's thread.
            emit slave_list_notified(kind, value, found, scan_type);
        });
    // A start the engine refuses is reported as a busy scan, and the window stays idle.
    if (!started) {
        show_error_box(this, texts_[scan::kTextScanBusy]);
        return;
    }
    LB_Device->clear();
    wireless_running_ = false;
    // The elapsed time feeds the progress text.
    scan_clock_.start();
    Set_Style(2);
    Timer_Scan->start();
}

void TFScanDecode::Start_Wireless_Capture() {
    if (engine_.FInScan()) {
        show_error_box(this, texts_[scan::kTextScanBusy]);
        return;
    }
    const int port = int_or(E_Port->text().toStdString(), -1);
    results_.wMBus_Slave_List.clear();
    engine_.Clear_wMBus_Slave_List();
    SG_Meters->setRowCount(0);
    TV_Wireless->clear();
    // -1: no meter's values are shown until one is clicked.
    shown_meter_ = -1;
    QStringList ip;
    for (QLineEdit* e : E_IP) ip << e->text();
    const bool started = engine_.Start_Scan_Wireless(
        scan::TSelectHard::shEthernet, ip.join(QLatin1Char('.')).toStdString(), static_cast<uint16_t>(port),
        scan::kWirelessModes[static_cast<size_t>(std::max(0, CB_Mode->currentIndex()))],
        CB_RadioChannel->currentIndex(), CB_RemoteScan->isChecked(),
        [this](int index, const scan::TSlave_wMBus& meter) { emit wireless_notified(index, meter); });
    if (!started) {
        // A port that cannot be opened is said as such, with the system's words.
        const std::string port_error = engine_.FInScan() ? std::string() : engine_.channel_error();
        // Three cases: a running scan is reported as busy; no port error means no analyzer; a port
        // error is the translated prefix followed by the system's words.
        show_error_box(this, port_error.empty()
                                 ? texts_[engine_.FInScan() ? scan::kTextScanBusy : scan::kTextAnalyzerNotFound]
                                 : texts_[scan::kTextCapturePortError] + port_error);
        return;
    }
    wireless_running_ = true;
    L_WirelessProgress->clear();
    Set_Style(4);
    Timer_Scan->start();
}

void TFScanDecode::Btn_StopScanClick() {
    if (engine_.FInScan()) engine_.Stop_Scan();
}

void TFScanDecode::Btn_AbortScanClick() {
    if (engine_.FInScan()) engine_.Abort_Scan();
}

void TFScanDecode::Btn_NewScanClick() {
    results_.MBus_Slave_List.clear();
    engine_.Clear_Slave_List();
    TV_Slaves->clear();
    Set_Style(1);
}

void TFScanDecode::Timer_ScanTimer() {
    // Stopping first keeps a slow tick from overlapping the next one; the timer is started again
    // only while the engine still scans.
    Timer_Scan->stop();
    if (wireless_running_) Show_Wireless_Progress();
    if (engine_.FInScan()) {
        Show_Scan_Progress();
        Timer_Scan->start();
        return;
    }
    // An analyzer that was not found sends the window back to idle before any result is read.
    if (engine_.FResult() == scan::kResultNoAnalyzer) {
        Set_Style(1);
        show_error_box(this, texts_[scan::kTextAnalyzerNotFound]);
        return;
    }
    if (wireless_running_) {
        // The capture's last word on every meter, with the keys it accepted.
        results_.wMBus_Slave_List = engine_.wMBus_Slave_List();
        for (size_t i = 0; i < results_.wMBus_Slave_List.size(); ++i) {
            Write_Grid_Row(static_cast<int>(i), results_.wMBus_Slave_List[i]);
        }
        // The meter being shown gets its tree rebuilt from the final data.
        if (shown_meter_ >= 0) Show_Wireless_Meter(shown_meter_);
        Set_Style(5);
    } else {
        // The wired results arrive only at the end: the tree is built from the engine's final
        // list.
        results_.MBus_Slave_List = engine_.MBus_Slave_List();
        Build_Tree();
        Set_Style(3);
        // A search that stopped early keeps what it read, and says why.
        if (const auto why = scan::scan_stopped_early_text(engine_.FResult(), texts_)) {
            QMessageBox::warning(this, QStringLiteral("Warning"), qtext(*why));
        }
    }
}

void TFScanDecode::Show_Scan_Progress() {
    // During a wireless capture the progress text is shown by Show_Wireless_Progress.
    if (wireless_running_) return;
    const auto progress = engine_.Progress();
    if (!progress || !progress->running) return;
    // Elapsed milliseconds become seconds for the text: 2500 ms gives 2.5.
    L_ScanProgress->setText(
        qtext(scan::scan_progress_text(*progress, texts_, static_cast<double>(scan_clock_.elapsed()) / 1000.0)));
}

void TFScanDecode::Update_Slave_List(int kind, int value, int found, int scan_type) {
    // progress_line gives no line for notifications that add nothing to the list.
    const auto line = scan::progress_line(kind, value, found, scan_type, texts_);
    if (!line) return;
    auto* item = new QListWidgetItem(qtext(*line), LB_Device);
    // The item's colour is set as well, though ProgressDelegate draws the line with colours of its
    // own.
    item->setForeground(scan::is_not_found_line(*line) ? kNotFoundColour : kFoundColour);
    LB_Device->scrollToBottom();
}

void TFScanDecode::Fill_Variable_Items(QTreeWidgetItem* parent, const std::vector<scan::TVariable_MBus>& vars,
                                       bool wireless) {
    // The variable items take the meter index stored on their parent, so a check box change finds
    // its meter.
    const int meter = parent->data(0, kMeterRole).toInt();
    const QIcon variable_icon = style()->standardIcon(QStyle::SP_FileIcon);
    const QIcon detail_icon = style()->standardIcon(QStyle::SP_FileDialogInfoView);
    for (size_t k = 0; k < vars.size(); ++k) {
        const scan::TVariable_MBus& v = vars[k];
        const std::string line = wireless ? scan::wireless_variable_line(v) : scan::variable_line(v);
        QTreeWidgetItem* item = checked_item(qtext(line), v.Enable, meter, static_cast<int>(k), variable_icon);
        // Detail lines are added with no check box and no roles, so a change to them is ignored.
        for (const std::string& detail : scan::variable_detail_lines(v)) {
            auto* d = new QTreeWidgetItem(item, QStringList{qtext(detail)});
            d->setIcon(0, detail_icon);
        }
        parent->addChild(item);
    }
}

void TFScanDecode::Build_Tree() {
    // Signals are blocked while the items are created and checked, so itemChanged does not fire
    // for each one.
    const QSignalBlocker quiet(TV_Slaves);
    TV_Slaves->clear();
    const QIcon slave_icon = style()->standardIcon(QStyle::SP_DriveNetIcon);
    for (size_t i = 0; i < results_.MBus_Slave_List.size(); ++i) {
        scan::TSlave_MBus& s = results_.MBus_Slave_List[i];
        // Every slave and value starts checked.
        s.Enable = true;
        for (scan::TVariable_MBus& v : s.List_Var) v.Enable = true;
        QTreeWidgetItem* top = checked_item(qtext(scan::slave_line(s)), true, static_cast<int>(i), -1, slave_icon);
        TV_Slaves->addTopLevelItem(top);
        Fill_Variable_Items(top, s.List_Var, false);
    }
}

void TFScanDecode::Tree_ItemChanged(QTreeWidgetItem* item, bool wireless) {
    // Detail lines and other uncheckable items are ignored, as is a partial state.
    if (!(item->flags() & Qt::ItemIsUserCheckable)) return;
    const Qt::CheckState state = item->checkState(0);
    if (state == Qt::PartiallyChecked) return;
    const bool on = state == Qt::Checked;
    const int meter = item->data(0, kMeterRole).toInt();
    const int variable = item->data(0, kVariableRole).toInt();
    // One body serves both result lists; an index out of range changes nothing, and variable -1
    // switches the meter itself.
    auto apply = [&](auto& list) {
        if (meter < 0 || static_cast<size_t>(meter) >= list.size()) return;
        auto& m = list[static_cast<size_t>(meter)];
        if (variable < 0) m.Enable = on;
        else if (static_cast<size_t>(variable) < m.List_Var.size()) m.List_Var[static_cast<size_t>(variable)].Enable = on;
    };
    if (wireless) {
        apply(results_.wMBus_Slave_List);
        // Only the wireless capture is told of the change; wired choices live only in the result
        // list.
        engine_.Set_wMBus_Enable(meter, variable, on);
    } else {
        apply(results_.MBus_Slave_List);
    }
}

void TFScanDecode::Update_Wireless_List(int index, const scan::TSlave_wMBus& meter) {
    if (index < 0) return;
    auto& list = results_.wMBus_Slave_List;
    // Notifications can skip indices: index 3 on a list of one meter grows it to four, and entries
    // 1 and 2 keep default meters until their turn comes.
    if (list.size() <= static_cast<size_t>(index)) list.resize(static_cast<size_t>(index) + 1);
    list[static_cast<size_t>(index)] = meter;
    Write_Grid_Row(index, meter);
    if (index == shown_meter_) Show_Wireless_Meter(index);
}

void TFScanDecode::Write_Grid_Row(int index, const scan::TSlave_wMBus& meter) {
    // The grid grows to the row being written; a meter heard again is written again in place.
    if (SG_Meters->rowCount() <= index) SG_Meters->setRowCount(index + 1);
    const auto cells = scan::wireless_grid_row(index, meter);
    // Encrypted and readable meters get different row colours; column 0 keeps the default
    // background.
    const QColor colour = rgb(meter.Cripted ? scan::kEncryptedRowColour : scan::kReadableRowColour);
    for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
        auto* item = new QTableWidgetItem(qtext(cells[static_cast<size_t>(c)]));
        if (c != 0) item->setBackground(colour);
        SG_Meters->setItem(index, c, item);
    }
    // The image, centred in its cell: first when encrypted, second when not.
    auto* image = new QLabel;
    // A new label replaces the cell's widget on every write; its colour and icon follow the
    // meter's encryption.
    image->setObjectName(QStringLiteral("Img_Cripted"));
    image->setAlignment(Qt::AlignCenter);
    image->setAutoFillBackground(true);
    QPalette palette = image->palette();
    palette.setColor(QPalette::Window, colour);
    image->setPalette(palette);
    image->setPixmap(style()->standardIcon(meter.Cripted ? QStyle::SP_MessageBoxCritical
                                                         : QStyle::SP_DialogApplyButton).pixmap(16, 16));
    // The encryption state is also stored on the widget as a property.
    image->setProperty("cripted", meter.Cripted);
    SG_Meters->setCellWidget(index, scan::kCriptedColumn, image);
    // Columns are fitted to their contents after each row.
    SG_Meters->resizeColumnsToContents();
}

void TFScanDecode::Show_Wireless_Progress() {
    L_WirelessProgress->setText(qtext(scan::capture_progress_text(engine_.wireless_progress(), texts_)));
}

void TFScanDecode::Show_Wireless_Meter(int row) {
    // A row outside the list is ignored and leaves the meter being shown unchanged.
    if (row < 0 || static_cast<size_t>(row) >= results_.wMBus_Slave_List.size()) return;
    shown_meter_ = row;
    const scan::TSlave_wMBus& m = results_.wMBus_Slave_List[static_cast<size_t>(row)];
    // Blocked so that the check states set while filling the tree do not reach Tree_ItemChanged
    // and the engine.
    const QSignalBlocker quiet(TV_Wireless);
    TV_Wireless->clear();
    QTreeWidgetItem* top = checked_item(qtext(scan::wireless_meter_line(m)), m.Enable, row, -1,
                                        style()->standardIcon(QStyle::SP_DriveNetIcon));
    TV_Wireless->addTopLevelItem(top);
    Fill_Variable_Items(top, m.List_Var, true);
    top->setExpanded(true);
}

void TFScanDecode::SG_MetersDblClick(int row, const QPoint& global_pos) {
    if (row < 0 || static_cast<size_t>(row) >= results_.wMBus_Slave_List.size()) return;
    // Only encrypted meters take a key; double clicks on readable rows do nothing.
    if (!results_.wMBus_Slave_List[static_cast<size_t>(row)].Cripted) return;
    // At the mouse, moved left and up as far as needed to lie inside the window.
    FInsertKeyWireless->adjustSize();
    const QRect window = frameGeometry();
    const QSize size = FInsertKeyWireless->size();
    QPoint at = global_pos;
    // Clamped so the dialog lies inside the window's frame: with a frame from 100 to 900 and a
    // dialog 300 wide, a mouse at x 800 puts the dialog at 600.
    at.setX(std::max(window.left(), std::min(at.x(), window.right() - size.width())));
    at.setY(std::max(window.top(), std::min(at.y(), window.bottom() - size.height())));
    FInsertKeyWireless->move(at);
    FInsertKeyWireless->Set_Meter(scan::identification_text(results_.wMBus_Slave_List[static_cast<size_t>(row)].ALA_Address));
    if (FInsertKeyWireless->exec() != QDialog::Accepted) return;
    // The typed key is turned into bytes and given to the engine for that meter; a cancelled
    // dialog sends nothing.
    engine_.Insert_Wireless_Key(row, scan::wireless_key_bytes(FInsertKeyWireless->E_Key->text().toStdString()));
}

void TFScanDecode::Save_Conf(bool node_add) {
    const bool wireless = Wireless_Selected();
    scan::TSaveConfXML d;
    std::error_code ec;
    // An existing file leads to a question: Cancel ends the save, Yes appends, No sets Append to
    // 0; with no file Append keeps the value TSaveConfXML gives it.
    if (fs::exists(FileName_MBus, ec)) {
        const int answer = answer_append_question(this, texts_[scan::kTextAppendQuestion]);
        if (answer == QMessageBox::Cancel) return;
        d.Append = answer == QMessageBox::Yes ? 1 : 0;
    }
    // Modbus numbering starts at 1 unless an append without node addresses asks for the start in
    // FScanModbusStart.
    d.Mod_Start = 1;
    // With node addresses, the start-address dialog gets one row per meter or slave found,
    // wireless or wired as chosen.
    if (node_add) {
        std::vector<std::string> ids;
        if (wireless) {
            for (const auto& m : results_.wMBus_Slave_List) ids.push_back(scan::node_row_id(m));
        } else {
            for (const auto& s : results_.MBus_Slave_List) ids.push_back(scan::node_row_id(s));
        }
        FModbusStartAdd_SD->Set_Rows(ids);
        if (FModbusStartAdd_SD->exec() != QDialog::Accepted) return;
    } else if (d.Append == 1) {
        if (FScanModbusStart->exec() != QDialog::Accepted) return;
        d.Mod_Start = FScanModbusStart->StartModAdd;
    }
    d.XML_Code_Dev = XML_Code_Dev;
    d.Node_ID_Type = CB_ScanBy->currentIndex();
    // Line settings are saved only for a wired scan; a capture has no baud, parity or reset
    // options.
    if (!wireless) {
        d.Index_Baud = CB_Baud->currentIndex();
        d.Index_Par = CB_Parity->currentIndex();
        d.SND_NKE = CB_SNDNKE->isChecked() ? 1 : 0;
        d.Reset_App = CB_AppReset->isChecked() ? 1 : 0;
        d.Cut_After = int_or(E_CutAfter->text().toStdString(), scan::kDefaultCutAfter);
    }
    d.StartModnode = node_add ? 1 : 0;
    // The start registers and the two check boxes are read from the node-address dialog even when
    // that dialog was not shown for this save.
    for (const std::string& text : FModbusStartAdd_SD->Start_Texts()) {
        d.SMN_Array.push_back(scan::node_start_register(text));
    }
    d.En_NodeState = FModbusStartAdd_SD->CB_NodeState->isChecked();
    d.En_IdeNum = FModbusStartAdd_SD->CB_IdeNum->isChecked();
    d.File_Name = FileName_MBus;
    bool saved = false;
    try {
        // The save uses the list that matches the chosen method, with the BCD check box passed on;
        // a thrown error is reported and ends the save.
        saved = wireless ? scan::Save_XML_Conf_Wireless(d, CB_CheckBCD->isChecked(), results_.wMBus_Slave_List, context_.profile)
                         : scan::Save_XML_Conf_Wired(d, CB_CheckBCD->isChecked(), results_.MBus_Slave_List, context_.profile);
    } catch (const Error& e) {
        show_error_box(this, e.what());
        return;
    }
    // A save that reports false shows no message.
    if (saved) {
        // The save's summary also says which values the gateway publishes
        // without their power of ten.
        const std::string unscaled =
            wireless ? scan::unscaled_values_text(scan::unscaled_variables(results_.wMBus_Slave_List), texts_)
                     : scan::unscaled_values_text(scan::unscaled_variables(results_.MBus_Slave_List), texts_);
        std::string message = texts_[scan::kTextConfigurationSaved];
        if (!unscaled.empty()) message += "\n\n" + unscaled;
        QMessageBox::information(this, QStringLiteral("Information"), qtext(message));
    }
}

}  // namespace gatecraft
