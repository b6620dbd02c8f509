// The communication settings window. Rules, checks and the file live in
// parameters/pargen.h; this file only builds the controls, fills them,
// gathers them and shows the verdicts.
#include "parameters/TFParGen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "common/button_row_qt.h"
#include "common/error.h"
#include "common/messages_qt.h"
#include "common/profile.h"
#include "common/title_strip_qt.h"
#include "common/window_context.h"

namespace gatecraft {

namespace {

// Each section's controls sit in a grid: label in column 0, controls after it.
QGridLayout* grid_of(QWidget* body) { return static_cast<QGridLayout*>(body->layout()); }

}  // namespace

// Shows or hides the label and every control of one row together. A row built without a label
// holds only its controls, so nothing is left floating in column 0.
void TFParGen::Row::set_visible(bool visible) const {
    for (QWidget* w : widgets) w->setVisible(visible);
}

// The controls are built once here. They are first filled from a loaded_ made from the profile
// alone, and FormShow replaces that with the file's contents each time the window is shown.
TFParGen::TFParGen(const WindowContext& context, QWidget* parent)
    : QDialog(parent), context_(context), profile_(context.profile), loaded_(context.profile) {
    setObjectName("TFParGen");
    FormCreate();
}

// ---- Creation -----------------------------------------------------------------------

TFParGen::Section TFParGen::make_section(const char* name, bool* expanded) {
    // The box is appended to the sections' stack in call order, so the order of the make_section
    // calls is the order the sections stack in. The fold state lives in the bool that `expanded`
    // points at, not in the Section.
    Section s;
    s.box = new QGroupBox(sections_widget_);
    s.box->setObjectName(name);
    // The caption shares its strip with the fold buttons, so a folded section
    // is one line high.
    auto* outer = new QVBoxLayout(s.box);
    outer->setContentsMargins(6, 2, 6, 6);
    outer->setSpacing(2);
    auto* head = new QHBoxLayout;
    s.caption = new QLabel(s.box);
    s.caption->setObjectName(QString(name) + "_Caption");
    QFont bold = s.caption->font();
    bold.setBold(true);
    s.caption->setFont(bold);
    head->addWidget(s.caption);
    head->addStretch();
    s.collapse = new QToolButton(s.box);
    s.collapse->setObjectName(QString(name) + "_Collapse");
    s.collapse->setArrowType(Qt::UpArrow);
    s.collapse->setAutoRaise(true);
    s.expand = new QToolButton(s.box);
    s.expand->setObjectName(QString(name) + "_Expand");
    s.expand->setArrowType(Qt::DownArrow);
    s.expand->setAutoRaise(true);
    head->addWidget(s.collapse);
    head->addWidget(s.expand);
    outer->addLayout(head);
    s.body = new QWidget(s.box);
    // grid_of casts the body's layout to QGridLayout, which holds only because every body gets
    // this grid here.
    auto* grid = new QGridLayout(s.body);
    grid->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(s.body);
    sections_widget_->layout()->addWidget(s.box);
    s.expanded = expanded;
    return s;
}

// A negative index keeps the label out of labels_, so Set_Lang never overwrites it and its text
// must be set by hand, as L_MBus_NodeState's is.
QLabel* TFParGen::make_label(int text_index) {
    auto* label = new QLabel(this);
    if (text_index >= 0) labels_.emplace_back(label, text_index);
    return label;
}

// textChanged also fires for the setText calls of fill_controls. The filling_ guard keeps a fill
// from counting as a user change. Edits only mark a change and never relayout, since no visibility
// rule reads them.
QLineEdit* TFParGen::make_edit(const char* name, std::string_view element) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edits_.push_back({edit, element});
    connect(edit, &QLineEdit::textChanged, this, [this] {
        if (!filling_) Is_Change = true;
    });
    return edit;
}

// A list made with an empty element is neither filled nor registered in lists_, so fill_controls
// and gather skip it. Its caller fills it and either registers it itself or reads it separately.
QComboBox* TFParGen::make_list(const char* name, std::string_view element) {
    auto* list = new QComboBox(this);
    list->setObjectName(name);
    if (!element.empty()) {
        for (const ListEntry& e : list_entries(element, profile_)) list->addItem(qtext(e.text));
        lists_.push_back({list, element});
    }
    connect(list, &QComboBox::currentIndexChanged, this, &TFParGen::On_Change);
    return list;
}

// clicked is emitted only by user interaction, not by setChecked, so filling a check box never
// reaches On_Change.
QCheckBox* TFParGen::make_check(const char* name, std::string_view element) {
    auto* check = new QCheckBox(this);
    check->setObjectName(name);
    checks_.push_back({check, element});
    connect(check, &QCheckBox::clicked, this, &TFParGen::On_Change);
    return check;
}

// The order matters. The sections exist before their rows, Set_Lang runs after every label is
// registered, the width is measured after the texts are set, and Move_GroupBoxs runs last because
// it applies fixed_width_.
void TFParGen::FormCreate() {
    auto* main = new QVBoxLayout(this);
    // The software code alone, in the window's own size.
    auto* strip = new TitleStrip(shown_software_code(context_.software_code, profile_), this, {.code_scale = 1.0});
    L_Title = strip->L_SW_Code;
    L_Title->setObjectName("L_Title");
    main->addWidget(strip);

    // The sections stack in a scroll area so a small screen still reaches every field.
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sections_widget_ = new QWidget;
    auto* stack = new QVBoxLayout(sections_widget_);
    stack->setContentsMargins(0, 0, 0, 0);

    GB_Select_Device = make_section("GB_Select_Device", &GB_Select_Device_Visible);
    GB_Sel_Dev_Wire_Present = make_section("GB_Sel_Dev_Wire_Present", &GB_Sel_Dev_Wire_Present_Visible);
    GB_Ethernet_Connection = make_section("GB_Ethernet_Connection", &GB_Ethernet_Connection_Visible);
    GB_Modbus_TCP_Slave = make_section("GB_Modbus_TCP_Slave", &GB_Modbus_TCP_Slave_Visible);
    GB_Modbus_Slave = make_section("GB_Modbus_Slave", &GB_Modbus_Slave_Visible);
    GB_MBus = make_section("GB_MBus", &GB_MBus_Visible);
    GB_wMBus = make_section("GB_wMBus", &GB_wMBus_Visible);
    // Pointers to the member Sections, which live as long as the dialog. The fold lambdas capture
    // these Sections by reference for the same reason.
    sections_ = {&GB_Select_Device,    &GB_Sel_Dev_Wire_Present, &GB_Ethernet_Connection,
                 &GB_Modbus_TCP_Slave, &GB_Modbus_Slave,         &GB_MBus,
                 &GB_wMBus};
    // The stretch after the last box keeps the sections packed at the top when the scroll area is
    // taller than they are.
    stack->addStretch();

    // A labelled row in a section; returns its widgets for showing and hiding.
    auto add_row = [](Section& s, QWidget* label, std::initializer_list<QWidget*> controls) {
        QGridLayout* g = grid_of(s.body);
        const int r = g->rowCount();
        Row row;
        if (label) {
            g->addWidget(label, r, 0);
            row.widgets.push_back(label);
        }
        int c = 1;
        for (QWidget* w : controls) {
            g->addWidget(w, r, c, 1, controls.size() == 1 ? 4 : 1);
            row.widgets.push_back(w);
            ++c;
        }
        return row;
    };

    // Select Device
    CB_Select_Device = make_list("CB_Select_Device", "Sel_Dev");
    add_row(GB_Select_Device, nullptr, {CB_Select_Device});

    // M-Bus on Wire (fixed texts)
    auto* wire_label = new QLabel("M-Bus on Wire", this);
    CB_SD_Wire_Present_MBus = make_list("CB_SD_Wire_Present_MBus", "Sel_Dev_MBus_Present");
    add_row(GB_Sel_Dev_Wire_Present, wire_label, {CB_SD_Wire_Present_MBus});

    // Ethernet Connection
    CB_EthConn_En_DHCP_Cable = make_check("CB_EthConn_En_DHCP_Cable", "Eth_Conn_DHCP_Cable");
    // The pair gives Set_Lang the table text to put on the check box.
    button_texts_.emplace_back(CB_EthConn_En_DHCP_Cable, 396);
    add_row(GB_Ethernet_Connection, nullptr, {CB_EthConn_En_DHCP_Cable});

    // Modbus TCP Slave / Ethernet: the twelve octet edits in focus order.
    static constexpr const char* kOctetNames[] = {"E_IP1",  "E_IP2",  "E_IP3",  "E_IP4",
                                                  "E_SM1",  "E_SM2",  "E_SM3",  "E_SM4",
                                                  "E_GAT1", "E_GAT2", "E_GAT3", "E_GAT4"};
    static constexpr std::string_view kOctetElements[] = {"IP_1", "IP_2", "IP_3", "IP_4", "SM_1", "SM_2",
                                                          "SM_3", "SM_4", "GA_1", "GA_2", "GA_3", "GA_4"};
    // address_edits_ ends up in IP, mask and gateway order, four octets each. KeyPress_Address
    // relies on this order, and the event filter lets it catch the full stop. The width fits the
    // text "0x000" plus a margin.
    for (int i = 0; i < 12; ++i) {
        QLineEdit* e = make_edit(kOctetNames[i], kOctetElements[i]);
        e->setAlignment(Qt::AlignRight);
        e->setMinimumWidth(fontMetrics().horizontalAdvance("0x000") + 12);
        e->installEventFilter(this);
        address_edits_.push_back(e);
    }
    {
        QGridLayout* g = grid_of(GB_Modbus_TCP_Slave.body);
        CB_ModTCPs_EN_GAT = make_check("CB_ModTCPs_EN_GAT", "Gat_Enable");
        button_texts_.emplace_back(CB_ModTCPs_EN_GAT, 98);
        QWidget* heads[] = {make_label(96), make_label(97), CB_ModTCPs_EN_GAT};
        // Head r and edits r*4 to r*4+3 share grid row r: row 1 column 3, for instance, holds
        // address_edits_[6], E_SM3. These three rows come before any add_row call, so the port row
        // gets rowCount 3.
        for (int r = 0; r < 3; ++r) {
            g->addWidget(heads[r], r, 0);
            for (int c = 0; c < 4; ++c) g->addWidget(address_edits_[r * 4 + c], r, c + 1);
        }
    }
    // The row handles are kept so Move_GroupBoxs can show and hide single rows inside a visible
    // section.
    row_port_ = add_row(GB_Modbus_TCP_Slave, make_label(99), {make_edit("E_PORT", "TCP_Port")});
    row_conn_to_ =
        add_row(GB_Modbus_TCP_Slave, make_label(100), {make_edit("E_MTCPs_Conn_TO", "TCP_Conn_TimeOut")});
    QCheckBox* reset = make_check("CB_Ethernet_Reset_24h", "Reset_24H");
    button_texts_.emplace_back(reset, 393);
    row_reset_ = add_row(GB_Modbus_TCP_Slave, nullptr, {reset});

    // Modbus Slave
    CB_Serial_Modbus_Slave = make_list("CB_Serial_Modbus_Slave", "Mod_Ser");
    row_slave_serial_ = add_row(GB_Modbus_Slave, make_label(278), {CB_Serial_Modbus_Slave});
    add_row(GB_Modbus_Slave, make_label(279), {make_list("CB_Baud_Modbus_Slave", "Mod_Baud")});
    add_row(GB_Modbus_Slave, make_label(280), {make_list("CB_Par_Modbus_Slave", "Mod_Par")});
    add_row(GB_Modbus_Slave, make_label(352), {make_list("CB_ModSlave_StopBits", "Mod_StopBit")});
    add_row(GB_Modbus_Slave, make_label(281), {make_edit("E_ID_Modbus_Slave", "Mod_Id")});
    CB_Protocol_Modbus_Slave = make_list("CB_Protocol_Modbus_Slave", "Mod_Protocol");
    row_slave_protocol_ = add_row(GB_Modbus_Slave, make_label(282), {CB_Protocol_Modbus_Slave});

    // M-Bus
    row_mbus_baud_ = add_row(GB_MBus, make_label(102), {make_list("CB_MBus_Baud", "Meter_Baud")});
    row_mbus_parity_ = add_row(GB_MBus, make_label(103), {make_list("CB_MBus_Parity", "Meter_Par")});
    // No element is bound here: the polls value goes through meter_request in fill_controls and
    // gather, not through lists_.
    CB_MBus_Polls = make_list("CB_MBus_Polls", {});  // filled from the text table by Set_Lang
    row_polls_ = add_row(GB_MBus, make_label(104), {CB_MBus_Polls});
    row_delay_ = add_row(GB_MBus, make_label(105), {make_edit("E_MBus_Delay", "Meter_Req_Delay")});
    L_MBus_NodeState = make_label(-1);  // two texts, one per line
    L_MBus_NodeState->setObjectName("L_MBus_NodeState");
    row_node_state_ = add_row(GB_MBus, L_MBus_NodeState, {make_edit("E_MBus_NodeState", "Node_State")});
    QCheckBox* fix = make_check("CB_MBus_Fix_CField", "Enable_Use_Fix_C_Field");
    button_texts_.emplace_back(fix, 377);
    // The check box is the row's label, so hiding the row hides the check box together with its
    // value list.
    row_fix_c_ = add_row(GB_MBus, fix, {make_list("CB_MBus_Fix_CField_Val", "Use_Fix_C_Field_Value")});
    CB_MBus_Exception_Until_First_Read =
        make_check("CB_MBus_Exception_Until_First_Read", "Reply_Exception_Until_First_Read");
    button_texts_.emplace_back(CB_MBus_Exception_Until_First_Read, 388);
    row_exception_ = add_row(GB_MBus, nullptr, {CB_MBus_Exception_Until_First_Read});
    CB_MBus_ConvInFloatOpt = make_list("CB_MBus_ConvInFloatOpt", {});  // filled by Set_Lang
    // The list is registered by hand so that fill_controls and gather handle it like any other
    // list, while refill_text_lists supplies its table texts.
    lists_.push_back({CB_MBus_ConvInFloatOpt, "MBus_Convert_Float_Option_Words_Order"});
    row_float_ = add_row(GB_MBus, make_label(389), {CB_MBus_ConvInFloatOpt});
    row_ext_to_ =
        add_row(GB_MBus, make_label(392), {make_edit("E_MBus_Ext_TimeOut", "Meter_Extention_TimeOut")});
    CB_MBus_Serial = make_list("CB_MBus_Serial", "MBUS_Ser");
    row_mbus_serial_ = add_row(GB_MBus, new QLabel("Serial", this), {CB_MBus_Serial});

    // wM-Bus
    add_row(GB_wMBus, make_label(284), {make_list("CB_wMBus_Mode", "wMBus_Mode")});
    add_row(GB_wMBus, make_label(344), {make_list("CB_wMBus_Radio_Channel", "wMBus_Radio_Channel")});

    scroll_->setWidget(sections_widget_);
    main->addWidget(scroll_);

    const OkCancelRow buttons = make_ok_cancel_row(this, EnterKey::PressesOk);
    Btn_OK = buttons.ok;
    Btn_Cancel = buttons.cancel;
    main->addLayout(buttons.layout);
    connect(Btn_OK, &QPushButton::clicked, this, &TFParGen::Btn_OKClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &TFParGen::Btn_CancelClick);

    // User choices only (not fills): profile 4 keeps one of its two ports on RS485.
    for (QComboBox* serial : {CB_Serial_Modbus_Slave, CB_MBus_Serial}) {
        // activated is emitted only for a user's choice, so the fills of fill_controls and
        // refill_text_lists never run this exclusion.
        connect(serial, &QComboBox::activated, this, [this, serial] {
            GeneralParameters p = gather();
            const std::string_view changed = serial == CB_MBus_Serial ? "MBUS_Ser" : "Mod_Ser";
            apply_serial_exclusion(p, changed, profile_);
            QComboBox* other = serial == CB_MBus_Serial ? CB_Serial_Modbus_Slave : CB_MBus_Serial;
            // The other list takes the index apply_serial_exclusion left for the element that was
            // not changed. This setCurrentIndex reaches On_Change, so the change is marked and the
            // layout redone.
            other->setCurrentIndex(p.list_index(changed == "MBUS_Ser" ? "Mod_Ser" : "MBUS_Ser"));
        });
    }

    for (Section* s : sections_) Collapse_Expand_Creation(*s);
    Set_Lang();
    // Is_Change is reset after fill_controls below, so a change reported for this initial choice
    // does not survive creation.
    CB_Select_Device->setCurrentIndex(CB_Select_Device->count() > 0 ? 0 : -1);

    // The width is that of the widest section, fixed for good; the height follows
    // the sections shown.
    const int sections_width = sections_widget_->sizeHint().width();
    scroll_->setMinimumWidth(sections_width + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    fixed_width_ = sizeHint().width();
    fill_controls(loaded_);
    Is_Change = false;
    Move_GroupBoxs();
}

// Every section starts unfolded. The lambdas hold the Section by reference, so each fold button
// acts on its own section's state.
void TFParGen::Collapse_Expand_Creation(Section& s) {
    *s.expanded = true;
    connect(s.collapse, &QToolButton::clicked, this, [this, &s] { Btn_GB_Collapse(s); });
    connect(s.expand, &QToolButton::clicked, this, [this, &s] { Btn_GB_Expande(s); });
}

void TFParGen::Set_Lang() {
    const TextSource& t = context_.text_source();
    auto tx = [&t](int i) { return QString::fromStdString(t.text(i)); };
    setWindowTitle(tx(90));
    // Captions keep their blanks in the table; the strip shows the words.
    auto caption = [](Section& sec, const QString& text) {
        sec.caption->setText(text.trimmed());
        sec.box->setAccessibleName(text.trimmed());
    };
    caption(GB_Select_Device, tx(94));
    caption(GB_Ethernet_Connection, tx(395));
    // The caption index comes from a view of the profile's default parameters, so it depends on
    // the profile only and not on the current choices.
    caption(GB_Modbus_TCP_Slave, tx(pargen_view(GeneralParameters(profile_), profile_).address_caption));
    caption(GB_MBus, tx(101));
    caption(GB_Modbus_Slave, tx(277));
    caption(GB_wMBus, tx(283));
    // The caption lambda trims this fixed text to "Select Device".
    caption(GB_Sel_Dev_Wire_Present, " Select Device ");
    for (auto& [label, index] : labels_) label->setText(tx(index));
    for (auto& [button, index] : button_texts_) button->setText(tx(index));
    L_MBus_NodeState->setText(tx(106) + "\n" + tx(107));
    for (Section* s : sections_) {
        s->collapse->setToolTip(tx(108));
        s->expand->setToolTip(tx(109));
    }
    Btn_OK->setText(tx(92));
    Btn_Cancel->setText(tx(93));
    // The two table-filled lists are rebuilt and reset to their first entry, which is why creation
    // fills the controls only after Set_Lang.
    refill_text_lists();
}

void TFParGen::refill_text_lists() {
    // The previous filling_ is restored rather than cleared, so a call made during a fill does not
    // end that fill early. clear and addItem emit currentIndexChanged, which filling_ silences.
    const bool was_filling = filling_;
    filling_ = true;
    for (auto [list, element] : {std::pair{CB_MBus_Polls, std::string_view("Meter_Req_Type")},
                                 std::pair{CB_MBus_ConvInFloatOpt,
                                           std::string_view("MBus_Convert_Float_Option_Words_Order")}}) {
        list->clear();
        for (const ListEntry& e : list_entries(element, profile_)) {
            list->addItem(QString::fromStdString(context_.text(e.text_index)));
        }
        list->setCurrentIndex(0);
    }
    filling_ = was_filling;
}

// ---- Showing ---------------------------------------------------------------------------

void TFParGen::showEvent(QShowEvent* event) {
    // Only shows the application asks for reload the file. A spontaneous show from the window
    // system, such as a restore, keeps the edits. FormActivate waits on a zero timer until the
    // window is up.
    if (!event->spontaneous()) {
        FormShow();
        QTimer::singleShot(0, this, &TFParGen::FormActivate);
    }
    QDialog::showEvent(event);
}

void TFParGen::FormShow() {
    // A file that cannot be read leaves the defaults in place and says why.
    load_error_.clear();
    try {
        // Only gatecraft::Error is caught here; any other exception leaves FormShow unhandled.
        loaded_ = load_general_parameters(context_.pargen_file, profile_);
    } catch (const Error& e) {
        // Shown once the window is up, which then closes: OK must not replace
        // a file that could not be read with defaults.
        loaded_ = default_general_parameters(profile_);
        load_error_ = QString::fromStdString(e.what());
    }
    fill_controls(loaded_);
    Is_Change = false;
    Move_GroupBoxs();
}

void TFParGen::fill_controls(const GeneralParameters& p) {
    filling_ = true;
    for (auto& b : edits_) b.edit->setText(QString::fromStdString(p.value(b.element)));
    // An index beyond its list leaves the list without a choice; gather() then
    // keeps the text that was read.
    for (auto& b : lists_) b.list->setCurrentIndex(b.list->count() > 0 ? p.list_index(b.element) : -1);
    for (auto& b : checks_) b.check->setChecked(p.flag(b.element));
    // The meter request's enum value is used directly as the polls list index.
    CB_MBus_Polls->setCurrentIndex(static_cast<int>(p.meter_request()));
    // A serial slave without a protocol choice speaks the first one.
    const ModelCapabilities* caps = find_capabilities(profile_);
    // This runs after the lists are filled, so the forced first protocol is what gather then
    // stores.
    if (caps && caps->modbus == ModbusSide::Serial && !caps->slave_protocol_choice) {
        CB_Protocol_Modbus_Slave->setCurrentIndex(0);
    }
    // filling_ is cleared rather than restored, so fill_controls must not be called from inside
    // another fill.
    filling_ = false;
}

// On a load error the message appears over the shown window and the dialog is rejected, so nothing
// is saved. Otherwise a frame whose top lies above the screen's available area is moved down to
// it, keeping its x.
void TFParGen::FormActivate() {
    if (!load_error_.isEmpty()) {
        QMessageBox::critical(this, windowTitle(), load_error_);
        reject();
        return;
    }
    const QScreen* s = screen();
    if (!s) return;
    const int top = s->availableGeometry().top();
    if (frameGeometry().top() < top) move(x(), top);
}

// gather starts from loaded_, so every value the window has no control for, and every list left
// without a choice, keeps the value that was read.
GeneralParameters TFParGen::gather() const {
    GeneralParameters p = loaded_;
    for (const auto& b : edits_) p.set_value(b.element, b.edit->text().toStdString());
    for (const auto& b : lists_) {
        if (b.list->currentIndex() >= 0) p.set_list_index(b.element, b.list->currentIndex());
    }
    for (const auto& b : checks_) p.set_flag(b.element, b.check->isChecked());
    if (CB_MBus_Polls->currentIndex() >= 0) p.set_meter_request(static_cast<MeterRequest>(CB_MBus_Polls->currentIndex()));
    return p;
}

// ---- Changes, layout, folding ----------------------------------------------------------

void TFParGen::On_Change() {
    if (filling_) return;
    Is_Change = true;
    // The device variant, DHCP, the wired M-Bus and the polling choose what is shown and enabled.
    Move_GroupBoxs();
}

void TFParGen::Move_GroupBoxs() {
    // The view is computed from gather(), so visibility follows the unsaved choices.
    const ParGenView v = pargen_view(gather(), profile_);
    GB_Select_Device.box->setVisible(v.select_device);
    GB_Sel_Dev_Wire_Present.box->setVisible(v.wire_present);
    GB_Ethernet_Connection.box->setVisible(v.ethernet_connection);
    GB_Modbus_TCP_Slave.box->setVisible(v.address_section);
    GB_Modbus_Slave.box->setVisible(v.modbus_slave);
    GB_MBus.box->setVisible(v.mbus);
    GB_wMBus.box->setVisible(v.wmbus);

    row_port_.set_visible(v.port);
    row_conn_to_.set_visible(v.connection_timeout);
    row_reset_.set_visible(v.reset_24h);
    row_mbus_baud_.set_visible(v.mbus_line);
    row_mbus_parity_.set_visible(v.mbus_line);
    row_polls_.set_visible(v.mbus_polls);
    row_delay_.set_visible(v.mbus_polls);
    row_node_state_.set_visible(v.node_state);
    row_fix_c_.set_visible(v.fix_c_field);
    row_exception_.set_visible(v.exception_until_first_read);
    row_float_.set_visible(v.float_order);
    row_ext_to_.set_visible(v.ext_timeout);
    row_mbus_serial_.set_visible(v.mbus_serial);
    row_slave_serial_.set_visible(v.modbus_slave_serial);
    row_slave_protocol_.set_visible(v.modbus_slave_protocol);

    for (QLineEdit* e : address_edits_) e->setEnabled(v.address_edits_enabled);
    CB_ModTCPs_EN_GAT->setEnabled(v.address_edits_enabled);
    CB_MBus_Polls->setEnabled(v.mbus_polls_enabled);
    CB_MBus_Exception_Until_First_Read->setEnabled(v.exception_until_first_read_enabled);

    for (Section* s : sections_) {
        // A folded section keeps its box and caption but hides its body, and exactly one of its
        // two fold buttons is shown.
        s->body->setVisible(*s->expanded);
        s->collapse->setVisible(*s->expanded);
        s->expand->setVisible(!*s->expanded);
    }

    // The height follows the last visible section, up to what the screen can hold.
    sections_widget_->layout()->invalidate();
    sections_widget_->layout()->activate();
    const int content = sections_widget_->layout()->sizeHint().height();
    const QScreen* s = screen();
    // The limit is the available screen height less 160, but at least 200. With 900 available and
    // content of 1000 the area is 740 high and scrolls; content of 500 is shown whole. Without a
    // screen the content height is used.
    const int limit = s ? std::max(200, s->availableGeometry().height() - 160) : content;
    scroll_->setFixedHeight(std::min(content, limit));
    layout()->invalidate();
    layout()->activate();
    // The width stays fixed_width_; only the height follows the sections shown.
    setFixedSize(fixed_width_, layout()->sizeHint().height());
}

void TFParGen::Btn_GB_Collapse(Section& s) {
    *s.expanded = false;
    Move_GroupBoxs();
}

void TFParGen::Btn_GB_Expande(Section& s) {
    *s.expanded = true;
    Move_GroupBoxs();
}

// ---- Address entry ---------------------------------------------------------------------

bool TFParGen::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses in the twelve octet edits are examined; every other event goes to QDialog
    // unchanged.
    if (event->type() == QEvent::KeyPress) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit && std::find(address_edits_.begin(), address_edits_.end(), edit) != address_edits_.end()) {
            bool handled = false;
            KeyPress_Address(edit, static_cast<QKeyEvent*>(event), handled);
            if (handled) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFParGen::KeyPress_Address(QLineEdit* edit, QKeyEvent* event, bool& handled) {
    // The full stop is never typed into an octet: it moves on to the next one,
    // so a dotted address can be typed in one go.
    if (event->text() != ".") return;
    handled = true;
    // The full stop moves from E_IP4 on to E_SM1 as well, since the list runs across the three
    // rows. In the last edit, E_GAT4, it is swallowed and focus stays.
    const auto it = std::find(address_edits_.begin(), address_edits_.end(), edit);
    if (it + 1 == address_edits_.end()) return;
    QLineEdit* next = *(it + 1);
    // The key is swallowed even when the next edit is disabled or hidden; focus then stays where
    // it is.
    if (next->isEnabled() && next->isVisible()) next->setFocus(Qt::TabFocusReason);
}

// ---- OK and Cancel ---------------------------------------------------------------------

void TFParGen::show_error(int text_index) {
    QMessageBox box(QMessageBox::Critical, windowTitle(), QString::fromStdString(context_.text(text_index)),
                    QMessageBox::Ok, this);
    box.exec();
}

bool TFParGen::Controllo_Dati() {
    // The profile check reports the text index of the failure it finds, and that text is shown in
    // a modal box.
    if (const auto failed = gatecraft::Controllo_Dati(gather(), profile_)) {
        show_error(*failed);
        return false;
    }
    return true;
}

// The dialog is accepted only after the checks pass and the file is saved. A save error keeps the
// window open with the edits intact.
void TFParGen::Btn_OKClick() {
    if (!Controllo_Dati()) return;
    try {
        save_general_parameters(gather(), context_.pargen_file, profile_);
    } catch (const std::exception& e) {
        QMessageBox::critical(this, windowTitle(), QString::fromStdString(e.what()));
        return;
    }
    accept();
}

void TFParGen::Btn_CancelClick() {
    // The question is asked only after a user change, and its default answer is No, so Enter keeps
    // the window open.
    if (Is_Change) {
        const auto answer = QMessageBox::question(this, windowTitle(),
                                                  QString::fromStdString(context_.text(126)),
                                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
    }
    reject();
}

void TFParGen::keyPressEvent(QKeyEvent* event) {
    // Escape is the Cancel button, with its question; the close box closes at once.
    if (event->key() == Qt::Key_Escape) {
        Btn_CancelClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace gatecraft
