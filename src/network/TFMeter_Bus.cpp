// The network editor window. Everything it decides (what a page holds, what a
// node or variable becomes, captions, layouts, checks, files) comes from the
// network core; this file builds the controls, fills and gathers them, keeps
// the tree in step with the editor's core (network_editor.h) and shows the
// verdicts.
#include "network/TFMeter_Bus.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "common/button_row_qt.h"
#include "common/error.h"
#include "common/profile.h"
#include "network/TFNewIDNode.h"
#include "network/editor_widgets_qt.h"
#include "network/network_file.h"
#include "network/network_tables.h"
#include "parameters/pargen.h"
#include "common/window_context.h"

namespace gatecraft {

namespace {

// Converts the edit's current text to std::string through QString::toStdString, which gives UTF-8.
std::string str(const QLineEdit* e) { return e->text().toStdString(); }

// Shows or hides a whole row at once: label, fields and any trailing label, as PageGrid::add
// returned them or as append() joined them into a group.
void set_visible(const std::vector<QWidget*>& row, bool visible) {
    for (QWidget* w : row) w->setVisible(visible);
}

// Entries are appended in span order, so a box's item index equals the index into the list. The
// forms store that index, not the text.
void fill_list(QComboBox* box, std::span<const std::string_view> entries) {
    for (std::string_view e : entries) box->addItem(qtext(e));
}

// A stored index beyond the list leaves the box without a choice; gathering
// then keeps the stored value instead of storing -1.
int index_or(const QComboBox* box, int stored) { return box->currentIndex() >= 0 ? box->currentIndex() : stored; }

// FormShow fills CB_Cut_After with the entries "1" to "250", so item index i shows the number i +
// 1.
constexpr int kCutAfterFrames = 250;

}  // namespace

// The base class opens the popup, then it is moved so its right edge lines up with the box's right
// edge. A wide popup therefore grows to the left instead of off the screen's right side.
void WideComboBox::showPopup() {
    QComboBox::showPopup();
    QWidget* popup = view()->window();
    const QScreen* screen = this->screen();
    if (!popup || !screen) return;
    const QRect area = screen->availableGeometry();
    const QPoint box_right = mapToGlobal(QPoint(width(), 0));
    int x = box_right.x() - popup->width();
    // The upper bound is never below area.left(), which std::clamp needs. For example, with an
    // area from 0 to 1919 and a popup 2000 wide, right + 1 - width is -80, so the bound becomes 0
    // and the popup starts at x = 0.
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - popup->width()));
    popup->move(x, popup->y());
}

// editor_ is built from the profile here, but the network file is opened only in FormShow on each
// show. Before that the forms hold the editor's starting values.
TFMeter_Bus::TFMeter_Bus(const WindowContext& context, QWidget* parent)
    : QDialog(parent), context_(context), profile_(context.profile), editor_(context.profile) {
    setObjectName("TFMeter_Bus");
    FormCreate();
}

// ---- Creation ---------------------------------------------------------------------------

QLabel* TFMeter_Bus::text_label(int text_index, QWidget* parent) {
    auto* l = new QLabel(parent);
    labels_.emplace_back(l, text_index);
    return l;
}

QLineEdit* TFMeter_Bus::edit(const char* name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// A negative text index keeps the box out of buttons_, so Set_Lang never overwrites a caption that
// the caller sets itself (CB_Force_Int32).
QCheckBox* TFMeter_Bus::check(const char* name, int text_index, QWidget* parent) {
    auto* c = new QCheckBox(parent);
    c->setObjectName(name);
    if (text_index >= 0) buttons_.emplace_back(c, text_index);
    return c;
}

// Every list is a WideComboBox, so each of them gets the right-aligned popup placement.
QComboBox* TFMeter_Bus::list(const char* name, QWidget* parent) {
    auto* c = new WideComboBox(parent);
    c->setObjectName(name);
    return c;
}

// The order matters. The pages must be built before the connects, because btn_Add_Node, CB_Var_ToD
// and the other connected widgets are created in the build functions. Set_Lang comes last, after
// every captioned widget and FNewIDNode exist.
void TFMeter_Bus::FormCreate() {
    auto* main = new QVBoxLayout(this);

    L_Title = add_title_strip(main, this, context_);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName("Splitter");
    TW = new QTreeWidget(splitter_);
    TW->setObjectName("TW");
    TW->setHeaderHidden(true);
    TW->setColumnCount(1);
    TW->setSelectionMode(QAbstractItemView::SingleSelection);
    TW->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TW->setMinimumWidth(200);
    TW->setContextMenuPolicy(Qt::CustomContextMenu);

    PC = new QTabWidget(splitter_);
    PC->setObjectName("PC");
    // Tab 0 is the node page and tab 1 is the variable page; TWClick switches between them by
    // these indexes.
    PC->addTab(build_node_page(), QString());
    PC->addTab(build_variable_page(), QString());
    splitter_->addWidget(TW);
    splitter_->addWidget(PC);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 2);
    splitter_->setChildrenCollapsible(false);
    splitter_->setSizes({280, 560});
    main->addWidget(splitter_, 1);

    Btn_ImportNet = new QPushButton(this);
    Btn_ImportNet->setObjectName("Btn_ImportNet");
    // Enter in an edit must not close the window.
    Btn_ImportNet->setAutoDefault(false);
    // The Import button goes first in the same row as OK and Cancel.
    const OkCancelRow buttons = make_ok_cancel_row(this, EnterKey::NoButton);
    Btn_OK = buttons.ok;
    Btn_Cancel = buttons.cancel;
    buttons.layout->insertWidget(0, Btn_ImportNet);
    main->addLayout(buttons.layout);

    // The tree's context menu, in this order.
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName("PopupMenu");
    // The actions are created without text; Set_Lang gives them texts 346 to 350.
    CopyVariable1 = PopupMenu->addAction(QString());
    PasteVariable1 = PopupMenu->addAction(QString());
    PopupMenu->addSeparator();
    CopyNode1 = PopupMenu->addAction(QString());
    PasteNode1 = PopupMenu->addAction(QString());
    PopupMenu->addSeparator();
    DeleteItem1 = PopupMenu->addAction(QString());
    CopyVariable1->setObjectName("CopyVariable1");
    PasteVariable1->setObjectName("PasteVariable1");
    CopyNode1->setObjectName("CopyNode1");
    PasteNode1->setObjectName("PasteNode1");
    DeleteItem1->setObjectName("DeleteItem1");
    connect(CopyVariable1, &QAction::triggered, this, &TFMeter_Bus::CopyVariable1Click);
    connect(PasteVariable1, &QAction::triggered, this, &TFMeter_Bus::PasteVariable1Click);
    connect(CopyNode1, &QAction::triggered, this, &TFMeter_Bus::CopyNode1Click);
    connect(PasteNode1, &QAction::triggered, this, &TFMeter_Bus::PasteNode1Click);
    connect(DeleteItem1, &QAction::triggered, this, &TFMeter_Bus::DeleteItem1Click);
    // A right click first makes the item under the cursor current, so the menu acts on that item.
    // A click on empty space keeps the current selection.
    connect(TW, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (QTreeWidgetItem* item = TW->itemAt(pos)) TW->setCurrentItem(item);
        PopupMenu->popup(TW->viewport()->mapToGlobal(pos));
    });
    // TWClick ignores the signal's arguments and reads TW->currentItem() itself.
    connect(TW, &QTreeWidget::currentItemChanged, this, &TFMeter_Bus::TWClick);

    connect(btn_Add_Node, &QPushButton::clicked, this, &TFMeter_Bus::btn_Add_NodeClick);
    connect(btn_Add_Var, &QPushButton::clicked, this, &TFMeter_Bus::btn_Add_VarClick);
    connect(Btn_OK, &QPushButton::clicked, this, &TFMeter_Bus::LbButton2Click);
    connect(Btn_Cancel, &QPushButton::clicked, this, &TFMeter_Bus::LbButton4Click);
    connect(Btn_ImportNet, &QPushButton::clicked, this, &TFMeter_Bus::Btn_ImportNetClick);
    connect(CB_Var_ToD, &QComboBox::currentIndexChanged, this, &TFMeter_Bus::CB_Var_ToDChange);
    // A change of the VIFE list runs the same handler, which refreshes the VIF ASCII edit and the
    // time point group from the data type list.
    connect(CB_VIFE, &QComboBox::currentIndexChanged, this, &TFMeter_Bus::CB_Var_ToDChange);
    connect(CB_Var_Dim, &QComboBox::currentIndexChanged, this, &TFMeter_Bus::CB_Var_DimChange);
    connect(CB_MBus_Type, &QComboBox::currentIndexChanged, this, &TFMeter_Bus::CB_MBus_TypeChange);
    connect(E_TP_Year, &QLineEdit::textChanged, this, &TFMeter_Bus::E_TP_YearChange);
    connect(CB_Float, &QCheckBox::clicked, this, &TFMeter_Bus::CB_FloatClick);
    // Both check boxes share one handler.
    connect(CB_Force_Int32, &QCheckBox::clicked, this, &TFMeter_Bus::CB_FloatClick);

    // The paste dialog is created once and refilled before each paste.
    FNewIDNode = new TFNewIDNode(context_, this);
    OD_Import_Net = new QFileDialog(this);
    OD_Import_Net->setObjectName("OD_Import_Net");
    OD_Import_Net->setFileMode(QFileDialog::ExistingFile);
    OD_Import_Net->setAcceptMode(QFileDialog::AcceptOpen);
    OD_Import_Net->setNameFilter("XML File (*.xml)");
    OD_Import_Net->setOption(QFileDialog::DontUseNativeDialog, true);

    // Only these two lists get a drop-down that is wider than the box.
    Select_Width_ComboBox(CB_Var_ToD);
    Select_Width_ComboBox(CB_VIFE);
    // The starting forms come from the editor core before any network is loaded. The M-Bus type
    // set next overrides whatever the node form put there: 0 in wireless profiles, 1 otherwise.
    fill_node_form(start_node_form());
    fill_variable_form(reset_variable_form());
    CB_MBus_Type->setCurrentIndex(is_wireless_profile(profile_) ? 0 : 1);
    // The layouts are applied once here for a variable list type of 0. FormShow applies them again
    // after loading.
    Nodes_Move_Elements();
    Sposta_Oggetti_Var(0);
    Set_Lang();
    setSizeGripEnabled(true);
    setMinimumSize(760, 520);
}

namespace {

// A page of the tab control: its rows in a grid, then stretch and the page's
// button at the bottom right; scrolled when the window is small.
struct ScrolledPage {
    // The scroll area is the tab's widget, and page is the widget inside it that holds outer.
    QScrollArea* scroll;
    QWidget* page;
    QVBoxLayout* outer;
    QGridLayout* grid;

    // The widgets are created without a parent. page gets one only in finish(), through setWidget,
    // and the scroll area gets one when it is added as a tab, so finish() must be called. Column 1
    // stretches, so the fields take the spare width.
    explicit ScrolledPage(const char* name) {
        scroll = new QScrollArea;
        scroll->setObjectName(name);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        page = new QWidget;
        outer = new QVBoxLayout(page);
        grid = new QGridLayout;
        grid->setColumnStretch(1, 1);
        outer->addLayout(grid);
    }

    // The outer stretch pushes the button to the bottom, and the row stretch pushes it to the
    // right. Without auto-default, Enter in an edit does not press it.
    QPushButton* finish(const char* button_name) {
        outer->addStretch();
        auto* button = new QPushButton(page);
        button->setObjectName(button_name);
        button->setAutoDefault(false);
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(button);
        outer->addLayout(row);
        scroll->setWidget(page);
        return button;
    }
};

// Joins a row's widgets into a group vector, so that one set_visible call toggles every row of the
// group.
void append(std::vector<QWidget*>& into, const std::vector<QWidget*>& row) {
    into.insert(into.end(), row.begin(), row.end());
}

}  // namespace

// Rows go into the groups row_wired_, row_cut_after_, row_msd_ and row_access_, which
// Nodes_Move_Elements shows or hides. Rows outside any group stay visible.
QWidget* TFMeter_Bus::build_node_page() {
    ScrolledPage sp("TS_Nodes");
    QWidget* page = sp.page;
    PageGrid rows(sp.grid);

    CB_Node_En = check("CB_Node_En", 134, page);
    rows.add(nullptr, {CB_Node_En});
    E_New_Node_Desc = edit("E_New_Node_Desc", page);
    rows.add(text_label(135, page), {E_New_Node_Desc});
    CB_MBus_Type = list("CB_MBus_Type", page);
    CB_MBus_Type->addItems({QString(), QString()});  // texts 299, 300 by Set_Lang
    L_MBus_Type = text_label(298, page);
    // The M-Bus type row is visible only in wireless profiles. Elsewhere the type is taken as
    // wired (1).
    set_visible(rows.add(L_MBus_Type, {CB_MBus_Type}), is_wireless_profile(profile_));

    RB_ID_Primary = new QRadioButton(page);
    RB_ID_Primary->setObjectName("RB_ID_Primary");
    // Radio buttons have no check() helper, so they are added to buttons_ here for their captions.
    // Sharing the page as parent makes the two exclusive.
    buttons_.emplace_back(RB_ID_Primary, 136);
    RB_ID_Secondary = new QRadioButton(page);
    RB_ID_Secondary->setObjectName("RB_ID_Secondary");
    buttons_.emplace_back(RB_ID_Secondary, 137);
    E_New_Node_ID_Pri = edit("E_New_Node_ID_Pri", page);
    E_New_Node_ID_Sec = edit("E_New_Node_ID_Sec", page);
    append(row_wired_, rows.add(RB_ID_Primary, {E_New_Node_ID_Pri}));
    append(row_wired_, rows.add(RB_ID_Secondary, {E_New_Node_ID_Sec}));
    E_Node_State = edit("E_Node_State", page);
    append(row_wired_, rows.add(text_label(138, page), {E_Node_State}));
    E_Iden = edit("E_Iden", page);
    append(row_wired_, rows.add(text_label(139, page), {E_Iden}));
    CB_BCDtoINT_IN = check("CB_BCDtoINT_IN", 140, page);
    append(row_wired_, rows.add(nullptr, {CB_BCDtoINT_IN}));
    CB_Swap_IN = list("CB_Swap_IN", page);
    fill_list(CB_Swap_IN, swap_list());
    append(row_wired_, rows.add(text_label(141, page), {CB_Swap_IN}));
    CB_SND_NKE = check("CB_SND_NKE", 142, page);
    append(row_wired_, rows.add(nullptr, {CB_SND_NKE}));
    CB_Reset_App = check("CB_Reset_App", 143, page);
    append(row_wired_, rows.add(nullptr, {CB_Reset_App}));
    CB_Var_Type = list("CB_Var_Type", page);
    fill_list(CB_Var_Type, var_list_type_list());
    append(row_wired_, rows.add(text_label(144, page), {CB_Var_Type}));
    CB_Cut_After = list("CB_Cut_After", page);
    // The cut-after row has a second label after the list.
    row_cut_after_ = rows.add(text_label(145, page), {CB_Cut_After, text_label(146, page)});
    E_Manu_Spec_Data = edit("E_Manu_Spec_Data", page);
    E_MSD_Length = edit("E_MSD_Length", page);
    E_MSD_Offset = edit("E_MSD_Offset", page);
    // Each pair joins a caption text index to its edit; all three rows form the row_msd_ group.
    for (auto [text, e] : {std::pair{147, E_Manu_Spec_Data}, std::pair{148, E_MSD_Length},
                           std::pair{149, E_MSD_Offset}}) {
        append(row_msd_, rows.add(text_label(text, page), {e}));
    }
    E_Access_Number = edit("E_Access_Number", page);
    row_access_ = rows.add(text_label(378, page), {E_Access_Number});

    // The wireless panel sits below the grid, not in it. Nodes_Move_Elements shows it only for a
    // wireless node in a wireless profile.
    P_wMBus_Node = build_wireless_panel();
    sp.outer->addWidget(P_wMBus_Node);
    btn_Add_Node = sp.finish("btn_Add_Node");
    return sp.scroll;
}

// The frame has no parent until build_node_page adds it to the page's outer layout. Its fields
// reuse some texts of the wired rows (138, 139, 140, 141, 144).
QFrame* TFMeter_Bus::build_wireless_panel() {
    auto* panel = new QFrame;
    panel->setObjectName("P_wMBus_Node");
    panel->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(panel);
    grid->setColumnStretch(1, 1);
    PageGrid rows(grid);
    E_wMBus_ManID = edit("E_wMBus_ManID", panel);
    rows.add(text_label(301, panel), {E_wMBus_ManID});
    E_wMBus_Add = edit("E_wMBus_Add", panel);
    rows.add(text_label(302, panel), {E_wMBus_Add});
    E_wMBus_Ver = edit("E_wMBus_Ver", panel);
    rows.add(text_label(303, panel), {E_wMBus_Ver});
    E_wMBus_DevType = edit("E_wMBus_DevType", panel);
    rows.add(text_label(304, panel), {E_wMBus_DevType});
    CB_wMBus_EnKey = check("CB_wMBus_EnKey", 305, panel);
    rows.add(nullptr, {CB_wMBus_EnKey});
    // Sixteen key bytes in two rows of eight, each under its number.
    auto* keys = new QWidget(panel);
    auto* key_grid = new QGridLayout(keys);
    key_grid->setContentsMargins(0, 0, 0, 0);
    for (int k = 0; k < kWirelessKeyBytes; ++k) {
        // Each key byte takes a label row and an edit row. For example, k = 10 gives label row 2,
        // edit row 3 and column 2. Bytes 0 to 7 use rows 0 and 1.
        const int row = (k / 8) * 2;
        // Key byte k takes the caption text 306 + k.
        QLabel* l = text_label(306 + k, keys);
        l->setAlignment(Qt::AlignCenter);
        QLineEdit* e = edit(("E_wMBus_K" + std::to_string(k + 1)).c_str(), keys);
        // The edit is at least wide enough for "0x000" plus 8 pixels.
        e->setMinimumWidth(fontMetrics().horizontalAdvance("0x000") + 8);
        key_grid->addWidget(l, row, k % 8);
        key_grid->addWidget(e, row + 1, k % 8);
        // E_wMBus_K[k] matches the form's E_wMBus_K[k], which fill_node_form and gather_node_form
        // rely on.
        E_wMBus_K.push_back(e);
    }
    rows.add(nullptr, {keys});
    E_wMBus_NodeState = edit("E_wMBus_NodeState", panel);
    rows.add(text_label(138, panel), {E_wMBus_NodeState});
    E_wMBus_Ident = edit("E_wMBus_Ident", panel);
    rows.add(text_label(139, panel), {E_wMBus_Ident});
    E_wMBus_RSSI = edit("E_wMBus_RSSI", panel);
    // This caption is fixed text and is not in labels_, so Set_Lang leaves it as it is.
    rows.add(new QLabel("RSSI", panel), {E_wMBus_RSSI});
    E_wMBus_Access_Number = edit("E_wMBus_Access_Number", panel);
    rows.add(text_label(379, panel), {E_wMBus_Access_Number});
    CB_wMBus_Conv_BCD = check("CB_wMBus_Conv_BCD", 140, panel);
    rows.add(nullptr, {CB_wMBus_Conv_BCD});
    CB_wMBus_Swap_Ident = list("CB_wMBus_Swap_Ident", panel);
    fill_list(CB_wMBus_Swap_Ident, swap_list());
    rows.add(text_label(141, panel), {CB_wMBus_Swap_Ident});
    CB_wMBus_VarList = list("CB_wMBus_VarList", panel);
    fill_list(CB_wMBus_VarList, var_list_type_list());
    rows.add(text_label(144, panel), {CB_wMBus_VarList});
    return panel;
}

// The rows in row_by_type_ are toggled together by the variable layout. Dimension, length,
// multiplier and scale stay visible for every layout.
QWidget* TFMeter_Bus::build_variable_page() {
    ScrolledPage sp("TS_Variables");
    QWidget* page = sp.page;
    PageGrid rows(sp.grid);

    CB_Var_En = check("CB_Var_En", 152, page);
    rows.add(nullptr, {CB_Var_En});
    E_New_Var_Desc = edit("E_New_Var_Desc", page);
    rows.add(text_label(153, page), {E_New_Var_Desc});
    CB_Var_ToD = list("CB_Var_ToD", page);
    fill_list(CB_Var_ToD, data_type_list());
    append(row_by_type_, rows.add(text_label(154, page), {CB_Var_ToD}));
    E_VIF_ASCII = edit("E_VIF_ASCII", page);
    append(row_by_type_, rows.add(text_label(155, page), {E_VIF_ASCII}));
    CB_Var_FF = list("CB_Var_FF", page);
    fill_list(CB_Var_FF, function_field_list());
    append(row_by_type_, rows.add(text_label(156, page), {CB_Var_FF}));
    CB_Var_Dim = list("CB_Var_Dim", page);
    fill_list(CB_Var_Dim, dimension_list());
    rows.add(text_label(157, page), {CB_Var_Dim});
    E_Length = edit("E_Length", page);
    rows.add(text_label(158, page), {E_Length});
    CB_Var_Unit = list("CB_Var_Unit", page);
    fill_list(CB_Var_Unit, unit_list());
    append(row_by_type_, rows.add(text_label(159, page), {CB_Var_Unit}));
    E_Var_MR = edit("E_Var_MR", page);
    rows.add(text_label(160, page), {E_Var_MR});
    E_Scale_MB = edit("E_Scale_MB", page);
    rows.add(text_label(161, page), {E_Scale_MB});
    E_Sto_Num = edit("E_Sto_Num", page);
    append(row_by_type_, rows.add(text_label(162, page), {E_Sto_Num}));
    E_Tariff = edit("E_Tariff", page);
    append(row_by_type_, rows.add(text_label(163, page), {E_Tariff}));
    CB_VIFE = list("CB_VIFE", page);
    fill_list(CB_VIFE, vife_list());
    append(row_by_type_, rows.add(text_label(164, page), {CB_VIFE}));

    // The time point group: the year register and the five boxes after it.
    GroupBox4 = new QGroupBox(page);
    GroupBox4->setObjectName("GroupBox4");
    auto* tg = new QGridLayout(GroupBox4);
    CB_TP_MR = check("CB_TP_MR", 166, GroupBox4);
    tg->addWidget(CB_TP_MR, 0, 0, 1, 6);
    E_TP_Year = edit("E_TP_Year", GroupBox4);
    // The five boxes are filled from the year register by E_TP_YearChange. Box i shows
    // time_point_boxes()[i], so this order must match that function's output.
    static constexpr const char* kBoxNames[] = {"ST_TP_Month", "ST_TP_Day", "ST_TP_Hour", "ST_TP_Min", "ST_TP_Sec"};
    // The last box has no text index and gets the fixed caption "SS" instead.
    static constexpr int kBoxTexts[] = {168, 169, 170, 171, -1};
    tg->addWidget(text_label(167, GroupBox4), 1, 0);
    tg->addWidget(E_TP_Year, 2, 0);
    for (int i = 0; i < 5; ++i) {
        QLabel* l = kBoxTexts[i] >= 0 ? text_label(kBoxTexts[i], GroupBox4) : new QLabel("SS", GroupBox4);
        auto* box = new QLineEdit(GroupBox4);
        box->setObjectName(kBoxNames[i]);
        // The boxes are read-only and take no focus, because they only display values derived from
        // the year edit.
        box->setReadOnly(true);
        box->setFocusPolicy(Qt::NoFocus);
        tg->addWidget(l, 1, i + 1);
        tg->addWidget(box, 2, i + 1);
        ST_TP.push_back(box);
    }
    // This centres every label of the group, the fixed "SS" one included.
    for (QLabel* l : GroupBox4->findChildren<QLabel*>()) l->setAlignment(Qt::AlignCenter);
    rows.add(nullptr, {GroupBox4});

    CB_BCDtoINT = check("CB_BCDtoINT", 172, page);
    rows.add(nullptr, {CB_BCDtoINT});
    CB_Float = check("CB_Float", 173, page);
    rows.add(nullptr, {CB_Float});
    // With -1 the box stays out of buttons_, so the fixed caption set on the next line survives
    // Set_Lang.
    CB_Force_Int32 = check("CB_Force_Int32", -1, page);
    CB_Force_Int32->setText("Force Integer 32");
    rows.add(nullptr, {CB_Force_Int32});
    E_Position = edit("E_Position", page);
    row_position_ = rows.add(text_label(174, page), {E_Position});
    CB_PostOpe = list("CB_PostOpe", page);
    fill_list(CB_PostOpe, post_operation_list());
    row_post_operation_ = rows.add(text_label(345, page), {CB_PostOpe});

    btn_Add_Var = sp.finish("btn_Add_Var");
    return sp.scroll;
}

// The closed box reserves room for 24 characters, while the popup's list is made at least as wide
// as its widest item plus the scroll bar, four frame widths and 24 pixels. For example: items up
// to 300 px wide, a 16 px scroll bar and a 1 px frame give 344 px.
void TFMeter_Bus::Select_Width_ComboBox(QComboBox* CB) {
    // The box stays a sensible width; its drop-down list fits the longest entry.
    CB->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CB->setMinimumContentsLength(24);
    const QFontMetrics fm(CB->view()->font());
    int widest = 0;
    for (int i = 0; i < CB->count(); ++i) widest = std::max(widest, fm.horizontalAdvance(CB->itemText(i)));
    const int extra = CB->view()->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4 * CB->view()->frameWidth() + 24;
    CB->view()->setMinimumWidth(widest + extra);
}

// Every caption comes from the text source by index, so this can run again to re-apply the texts.
// Tab and group titles are trimmed of surrounding blanks.
void TFMeter_Bus::Set_Lang() {
    const TextSource& t = context_.text_source();
    setWindowTitle(qtext(t.text(127)));
    L_Title->setText(qtext(t.text(128)));
    Btn_OK->setText(qtext(t.text(129)));
    Btn_Cancel->setText(qtext(t.text(130)));
    Btn_ImportNet->setText(qtext(t.text(131)));
    PC->setTabText(0, qtext(t.text(132)).trimmed());
    PC->setTabText(1, qtext(t.text(133)).trimmed());
    for (auto& [label, index] : labels_) label->setText(qtext(t.text(index)));
    for (auto& [button, index] : buttons_) button->setText(qtext(t.text(index)));
    GroupBox4->setTitle(qtext(t.text(165)).trimmed());
    CB_MBus_Type->setItemText(0, qtext(t.text(299)));
    CB_MBus_Type->setItemText(1, qtext(t.text(300)));
    CopyVariable1->setText(qtext(t.text(346)));
    PasteVariable1->setText(qtext(t.text(347)));
    CopyNode1->setText(qtext(t.text(348)));
    PasteNode1->setText(qtext(t.text(349)));
    DeleteItem1->setText(qtext(t.text(350)));
    set_button_captions();
    FNewIDNode->Set_Lang();
}

// The core decides whether each button adds or modifies (texts 150/151 for nodes, 175/176 for
// variables). Aggiorna_Label refreshes this after every selection.
void TFMeter_Bus::set_button_captions() {
    const TextSource& t = context_.text_source();
    btn_Add_Node->setText(qtext(t.text(editor_.node_button_modifies() ? 151 : 150)));
    btn_Add_Var->setText(qtext(t.text(editor_.variable_button_modifies() ? 176 : 175)));
}

// ---- Profile layout and the page layouts ---------------------------------------------

void TFMeter_Bus::Nodes_Move_Elements() {
    // The node page by profile, device variant and M-Bus type: a wireless node
    // keeps its registers and options on its own panel.
    const bool wireless_profile = is_wireless_profile(profile_);
    // Outside wireless profiles the type is always 1 (wired). In a wireless profile, list index 0
    // is the wireless type. For example, index 0 hides the wired rows and the cut-after row and
    // shows the panel.
    const int type = wireless_profile ? CB_MBus_Type->currentIndex() : 1;
    const bool wired = type != 0;
    const bool extended = extended_node_options_shown(profile_, editor_.device_variant());
    set_visible(row_wired_, wired);
    // Cut-after needs both a wired node and the extended options. The manufacturer-data rows
    // depend only on the extended options.
    set_visible(row_cut_after_, wired && extended);
    set_visible(row_msd_, extended);
    set_visible(row_access_, node_access_number_shown(profile_, editor_.device_variant(), type));
    P_wMBus_Node->setVisible(wireless_profile && !wired);
}

// Only wireless profiles show the type list, so elsewhere a change does not alter the layout.
void TFMeter_Bus::CB_MBus_TypeChange() {
    if (is_wireless_profile(profile_)) Nodes_Move_Elements();
}

// The visible rows follow the selected node's variable list type, the profile and the device
// variant, as the core's variable_page_layout decides.
void TFMeter_Bus::Sposta_Oggetti_Var(int Var_type) {
    const VariableLayout l = variable_page_layout(Var_type, profile_, editor_.device_variant());
    set_visible(row_by_type_, l.by_type_fields);
    set_visible(row_position_, l.position);
    // This step only ever enables the time point group. Disabling it is left to CB_Var_ToDChange.
    if (l.time_point_group_enabled) GroupBox4->setEnabled(true);
    set_visible(row_post_operation_, l.post_operation);
    // The post-operation row is hidden and disabled together.
    CB_PostOpe->setEnabled(l.post_operation);
}

// VIF ASCII is editable only for kDataTypeVifAscii. The time point group is re-evaluated only
// while a node is selected, from that node's list type and the chosen data type.
void TFMeter_Bus::CB_Var_ToDChange() {
    const int type = CB_Var_ToD->currentIndex();
    E_VIF_ASCII->setEnabled(type == kDataTypeVifAscii);
    if (const TNodo* node = editor_.selected_node()) {
        GroupBox4->setEnabled(time_point_group_enabled(node->Var_List_Type, type));
    }
}

void TFMeter_Bus::CB_Var_DimChange() {
    const bool variable_length = CB_Var_Dim->currentIndex() == kDimensionVariableLength;
    E_Length->setEnabled(variable_length);
    // A value of variable length is never converted into a float.
    if (variable_length) CB_Float->setChecked(false);
    CB_Float->setEnabled(!variable_length);
}

void TFMeter_Bus::E_TP_YearChange() {
    // The loop writes as many boxes as time_point_boxes returns, so that count must stay within
    // the five boxes in ST_TP.
    const auto boxes = time_point_boxes(str(E_TP_Year));
    for (size_t i = 0; i < boxes.size(); ++i) ST_TP[i]->setText(qtext(boxes[i]));
}

// ---- Pages to forms and back -------------------------------------------------------------

void TFMeter_Bus::fill_node_form(const NodeForm& f) {
    // The shown form is kept so that gathering can fall back to its list values when a list has no
    // current item.
    shown_node_ = f;
    const NodePage& p = f.page;
    CB_Node_En->setChecked(f.CB_Node_En);
    E_New_Node_Desc->setText(qtext(f.E_New_Node_Desc));
    (p.RB_ID_Secondary ? RB_ID_Secondary : RB_ID_Primary)->setChecked(true);
    E_New_Node_ID_Pri->setText(qtext(p.E_New_Node_ID_Pri));
    E_New_Node_ID_Sec->setText(qtext(p.E_New_Node_ID_Sec));
    E_Node_State->setText(qtext(p.E_Node_State));
    E_Iden->setText(qtext(p.E_Iden));
    CB_BCDtoINT_IN->setChecked(f.CB_BCDtoINT_IN);
    CB_Swap_IN->setCurrentIndex(f.CB_Swap_IN);
    CB_SND_NKE->setChecked(f.CB_SND_NKE);
    CB_Reset_App->setChecked(f.CB_Reset_App);
    CB_Var_Type->setCurrentIndex(f.CB_Var_Type);
    // Before the first show the cut-after list is empty, so no index is set. Gathering then keeps
    // shown_node_'s value through index_or.
    if (CB_Cut_After->count() > 0) CB_Cut_After->setCurrentIndex(f.CB_Cut_After);
    E_Manu_Spec_Data->setText(qtext(p.E_Manu_Spec_Data));
    E_MSD_Length->setText(qtext(p.E_MSD_Length));
    E_MSD_Offset->setText(qtext(p.E_MSD_Offset));
    E_Access_Number->setText(qtext(p.E_Access_Number));
    // Outside the wireless profiles the panel stays hidden and is never read.
    if (is_wireless_profile(profile_)) CB_MBus_Type->setCurrentIndex(p.CB_MBus_Type);
    E_wMBus_ManID->setText(qtext(p.E_wMBus_ManID));
    E_wMBus_Add->setText(qtext(p.E_wMBus_Add));
    E_wMBus_Ver->setText(qtext(p.E_wMBus_Ver));
    E_wMBus_DevType->setText(qtext(p.E_wMBus_DevType));
    CB_wMBus_EnKey->setChecked(p.CB_wMBus_EnKey);
    for (int k = 0; k < kWirelessKeyBytes; ++k) E_wMBus_K[k]->setText(qtext(p.E_wMBus_K[k]));
    E_wMBus_NodeState->setText(qtext(p.E_wMBus_NodeState));
    E_wMBus_Ident->setText(qtext(p.E_wMBus_Ident));
    E_wMBus_RSSI->setText(qtext(p.E_wMBus_RSSI));
    E_wMBus_Access_Number->setText(qtext(p.E_wMBus_Access_Number));
    CB_wMBus_Conv_BCD->setChecked(f.CB_wMBus_Conv_BCD);
    CB_wMBus_Swap_Ident->setCurrentIndex(f.CB_wMBus_Swap_Ident);
    CB_wMBus_VarList->setCurrentIndex(f.CB_wMBus_VarList);
}

// Every field is read, hidden ones included, so the core receives the whole page. Lists go through
// index_or, so an unset box returns the value it was filled with.
NodeForm TFMeter_Bus::gather_node_form() const {
    NodeForm f;
    NodePage& p = f.page;
    f.CB_Node_En = CB_Node_En->isChecked();
    f.E_New_Node_Desc = str(E_New_Node_Desc);
    p.RB_ID_Secondary = RB_ID_Secondary->isChecked();
    p.E_New_Node_ID_Pri = str(E_New_Node_ID_Pri);
    p.E_New_Node_ID_Sec = str(E_New_Node_ID_Sec);
    p.E_Node_State = str(E_Node_State);
    p.E_Iden = str(E_Iden);
    f.CB_BCDtoINT_IN = CB_BCDtoINT_IN->isChecked();
    f.CB_Swap_IN = index_or(CB_Swap_IN, shown_node_.CB_Swap_IN);
    f.CB_SND_NKE = CB_SND_NKE->isChecked();
    f.CB_Reset_App = CB_Reset_App->isChecked();
    f.CB_Var_Type = index_or(CB_Var_Type, shown_node_.CB_Var_Type);
    f.CB_Cut_After = index_or(CB_Cut_After, shown_node_.CB_Cut_After);
    p.E_Manu_Spec_Data = str(E_Manu_Spec_Data);
    p.E_MSD_Length = str(E_MSD_Length);
    p.E_MSD_Offset = str(E_MSD_Offset);
    p.E_Access_Number = str(E_Access_Number);
    // As in Nodes_Move_Elements, the type is always 1 outside wireless profiles.
    p.CB_MBus_Type = is_wireless_profile(profile_) ? index_or(CB_MBus_Type, shown_node_.page.CB_MBus_Type) : 1;
    p.E_wMBus_ManID = str(E_wMBus_ManID);
    p.E_wMBus_Add = str(E_wMBus_Add);
    p.E_wMBus_Ver = str(E_wMBus_Ver);
    p.E_wMBus_DevType = str(E_wMBus_DevType);
    p.CB_wMBus_EnKey = CB_wMBus_EnKey->isChecked();
    for (int k = 0; k < kWirelessKeyBytes; ++k) p.E_wMBus_K[k] = str(E_wMBus_K[k]);
    p.E_wMBus_NodeState = str(E_wMBus_NodeState);
    p.E_wMBus_Ident = str(E_wMBus_Ident);
    p.E_wMBus_RSSI = str(E_wMBus_RSSI);
    p.E_wMBus_Access_Number = str(E_wMBus_Access_Number);
    f.CB_wMBus_Conv_BCD = CB_wMBus_Conv_BCD->isChecked();
    f.CB_wMBus_Swap_Ident = index_or(CB_wMBus_Swap_Ident, shown_node_.CB_wMBus_Swap_Ident);
    f.CB_wMBus_VarList = index_or(CB_wMBus_VarList, shown_node_.CB_wMBus_VarList);
    return f;
}

// Setting the type and dimension lists runs their change handlers during the fill. The float box
// is set after the dimension, so the stored value replaces the dimension handler's uncheck.
void TFMeter_Bus::fill_variable_form(const VariableForm& f) {
    shown_var_ = f;
    const VariablePage& p = f.page;
    CB_Var_En->setChecked(f.CB_Var_En);
    E_New_Var_Desc->setText(qtext(f.E_New_Var_Desc));
    CB_Var_ToD->setCurrentIndex(p.CB_Var_ToD);
    E_VIF_ASCII->setText(qtext(f.E_VIF_ASCII));
    CB_Var_FF->setCurrentIndex(f.CB_Var_FF);
    CB_Var_Dim->setCurrentIndex(p.CB_Var_Dim);
    E_Length->setText(qtext(p.E_Length));
    CB_Var_Unit->setCurrentIndex(f.CB_Var_Unit);
    E_Var_MR->setText(qtext(p.E_Var_MR));
    E_Scale_MB->setText(qtext(p.E_Scale_MB));
    E_Sto_Num->setText(qtext(p.E_Sto_Num));
    E_Tariff->setText(qtext(p.E_Tariff));
    CB_VIFE->setCurrentIndex(f.CB_VIFE);
    CB_TP_MR->setChecked(p.CB_TP_MR);
    E_TP_Year->setText(qtext(p.E_TP_Year));
    CB_BCDtoINT->setChecked(f.CB_BCDtoINT);
    CB_Float->setChecked(f.CB_Float);
    CB_Force_Int32->setChecked(f.CB_Force_Int32);
    E_Position->setText(qtext(p.E_Position));
    CB_PostOpe->setCurrentIndex(f.CB_PostOpe);
    // Refreshes the five time point boxes from the year just set.
    E_TP_YearChange();
}

// This mirrors gather_node_form, with shown_var_ as the fallback for the lists.
VariableForm TFMeter_Bus::gather_variable_form() const {
    VariableForm f;
    VariablePage& p = f.page;
    f.CB_Var_En = CB_Var_En->isChecked();
    f.E_New_Var_Desc = str(E_New_Var_Desc);
    p.CB_Var_ToD = index_or(CB_Var_ToD, shown_var_.page.CB_Var_ToD);
    f.E_VIF_ASCII = str(E_VIF_ASCII);
    f.CB_Var_FF = index_or(CB_Var_FF, shown_var_.CB_Var_FF);
    p.CB_Var_Dim = index_or(CB_Var_Dim, shown_var_.page.CB_Var_Dim);
    p.E_Length = str(E_Length);
    f.CB_Var_Unit = index_or(CB_Var_Unit, shown_var_.CB_Var_Unit);
    p.E_Var_MR = str(E_Var_MR);
    p.E_Scale_MB = str(E_Scale_MB);
    p.E_Sto_Num = str(E_Sto_Num);
    p.E_Tariff = str(E_Tariff);
    f.CB_VIFE = index_or(CB_VIFE, shown_var_.CB_VIFE);
    p.CB_TP_MR = CB_TP_MR->isChecked();
    p.E_TP_Year = str(E_TP_Year);
    f.CB_BCDtoINT = CB_BCDtoINT->isChecked();
    f.CB_Float = CB_Float->isChecked();
    f.CB_Force_Int32 = CB_Force_Int32->isChecked();
    p.E_Position = str(E_Position);
    f.CB_PostOpe = index_or(CB_PostOpe, shown_var_.CB_PostOpe);
    return f;
}

// ---- Showing and selection -----------------------------------------------------------------

void TFMeter_Bus::showEvent(QShowEvent* event) {
    // Only shows started by the program reload the network. Shows from the window system, such as
    // restoring from minimised, keep the current edits.
    if (!event->spontaneous()) {
        FormShow();
        // A zero-delay timer shows the error box once the window itself is on screen.
        if (editor_.load_failed()) QTimer::singleShot(0, this, &TFMeter_Bus::report_load_error);
    }
    QDialog::showEvent(event);
}

void TFMeter_Bus::FormShow() {
    {
        // Signals are blocked while the 250 entries are rebuilt, so clearing and refilling the
        // list does not run any handler connected to it.
        const QSignalBlocker block(CB_Cut_After);
        CB_Cut_After->clear();
        for (int i = 1; i <= kCutAfterFrames; ++i) CB_Cut_After->addItem(QString::number(i));
        CB_Cut_After->setCurrentIndex(0);
    }
    // The device variant decides the extended node options and post operations.
    int variant = 0;
    try {
        variant = load_general_parameters(context_.pargen_file, profile_).device_variant();
    } catch (const Error&) {
        // An unreadable ParGen.xml counts as variant 0, as a missing one does.
    }

    // The nodes read before a failure are shown with the error; the next save
    // keeps the unreadable file aside (save_edited_network).
    load_error_.clear();
    try {
        editor_.open(context_.mbus_file, variant);
    } catch (const Error& e) {
        load_error_ = qtext(std::string(e.what()));
    }
    // After loading, the tree is rebuilt and nothing is selected. The layouts and paste entries
    // are then refreshed for the new network.
    rebuild_tree();
    select({});
    Nodes_Move_Elements();
    Sposta_Oggetti_Var(0);
    set_paste_entries();
}

// Shows the message kept by FormShow's last open.
void TFMeter_Bus::report_load_error() { show_error_box(this, load_error_.toStdString()); }

void TFMeter_Bus::rebuild_tree() {
    // Blocking signals keeps clear() from running TWClick on items that are being deleted.
    const QSignalBlocker block(TW);
    TW->clear();
    NODE_ORIG = new QTreeWidgetItem(TW, {"M-Bus Network"});
    // The tree's node items follow the network's order, so child i of NODE_ORIG is node i. select,
    // TWClick and the delete code rely on this.
    for (const TNodo& n : editor_.network()) add_node_item(n, qtext(node_caption(n, profile_)));
    NODE_ORIG->setExpanded(true);
}

QTreeWidgetItem* TFMeter_Bus::add_node_item(const TNodo& node, const QString& caption) {
    auto* item = new QTreeWidgetItem(NODE_ORIG, {caption});
    // Variable items follow the node's Var_List order, so child j is variable j.
    for (const TVariabile& v : node.Var_List) new QTreeWidgetItem(item, {qtext(variable_caption(v))});
    return item;
}

void TFMeter_Bus::select(Selection s) {
    QTreeWidgetItem* item = nullptr;
    // An out-of-range index falls back one level. For example, {node 2, variable 5} on a node with
    // three variables selects node 2 itself, and an unknown node selects nothing.
    if (s.node >= 0 && s.node < NODE_ORIG->childCount()) {
        item = NODE_ORIG->child(s.node);
        if (s.variable >= 0 && s.variable < item->childCount()) item = item->child(s.variable);
    }
    {
        const QSignalBlocker block(TW);
        TW->setCurrentItem(item);
        if (!item) TW->clearSelection();
    }
    // The current-item signal is blocked above, so TWClick is called directly to bring the core
    // and the pages in step.
    TWClick();
}

// Works out the selection from the item's depth. A child of the root is a node, and a grandchild
// is a variable of its parent node. The root itself, or no item, leaves s as it was constructed.
void TFMeter_Bus::TWClick() {
    QTreeWidgetItem* item = TW->currentItem();
    Selection s;
    // NODE_ID becomes the node's item, and SELECT_NODE the clicked node or variable item. The add,
    // paste and delete code edit the tree through them.
    NODE_ID = SELECT_NODE = nullptr;
    if (item && item->parent() == NODE_ORIG) {
        s.node = NODE_ORIG->indexOfChild(item);
        NODE_ID = item;
    } else if (item && item->parent() && item->parent()->parent() == NODE_ORIG) {
        s.node = NODE_ORIG->indexOfChild(item->parent());
        s.variable = item->parent()->indexOfChild(item);
        NODE_ID = item->parent();
    }
    editor_.select(s);
    if (s.node >= 0) SELECT_NODE = item;
    Aggiorna_Label();
    // These run after the forms are filled, so the enabled states match the values just shown.
    CB_Var_ToDChange();
    CB_Var_DimChange();
    // The page follows the selection: a variable opens tab 1, a node opens tab 0, and nothing
    // selected keeps the current tab.
    if (editor_.selected_variable()) {
        PC->setCurrentIndex(1);
    } else if (editor_.selected_node()) {
        PC->setCurrentIndex(0);
    }
}

void TFMeter_Bus::Aggiorna_Label() {
    set_button_captions();
    // With no node selected, the forms keep their previous content and only the captions and the
    // node layout are refreshed.
    if (const TNodo* node = editor_.selected_node()) {
        const TVariabile* var = editor_.selected_variable();
        fill_node_form(node_form_of(*node));
        fill_variable_form(var ? variable_form_of(*var) : reset_variable_form());
        Sposta_Oggetti_Var(node->Var_List_Type);
    }
    Nodes_Move_Elements();
}

// A paste entry is enabled only while the core holds a copied item of that kind.
void TFMeter_Bus::set_paste_entries() {
    PasteVariable1->setEnabled(editor_.copied_variable().has_value());
    PasteNode1->setEnabled(editor_.copied_node().has_value());
}

template <class Call>
bool TFMeter_Bus::run_core(Call&& call) {
    try {
        call();
        return true;
    } catch (const Error& e) {
        show_error_box(this, e.what());
        return false;
    }
}

// ---- Add, modify, delete ---------------------------------------------------------------------

void TFMeter_Bus::btn_Add_NodeClick() {
    // This is read before the core applies the form, so the tree update below follows the same
    // mode as the button's caption.
    const bool modify = editor_.node_button_modifies();
    const NodeForm form = gather_node_form();
    Verdict verdict;
    if (!run_core([&] { verdict = editor_.apply_node(form, context_.text_source()); })) return;
    if (!show_verdict(this, verdict)) return;
    // A new node is the last in the network, so its item is appended last under the root, keeping
    // the index order.
    const TNodo& node = modify ? *editor_.selected_node() : editor_.network().back();
    const QString caption = qtext(node_caption(node, profile_));
    if (modify) NODE_ID->setText(0, caption);
    else add_node_item(node, caption);
    NODE_ORIG->setExpanded(true);
}

void TFMeter_Bus::btn_Add_VarClick() {
    // Without a selected node the button does nothing.
    const TNodo* node = editor_.selected_node();
    if (!node) return;
    const bool modify = editor_.variable_button_modifies();
    const VariableForm form = gather_variable_form();
    Verdict verdict;
    if (!run_core([&] { verdict = editor_.apply_variable(form, context_.text_source()); })) return;
    if (!show_verdict(this, verdict)) return;
    // A new variable is the last of its node's list. Its item goes under NODE_ID, the selected
    // node's item.
    const QString caption = qtext(variable_caption(modify ? *editor_.selected_variable() : node->Var_List.back()));
    if (modify) SELECT_NODE->setText(0, caption);
    else new QTreeWidgetItem(NODE_ID, {caption});
    NODE_ORIG->setExpanded(true);
}

void TFMeter_Bus::DeleteItem1Click() { btn_Delete_ItemClick(); }

// With no node selected, the whole network is deleted after question 243. Otherwise a node (244)
// or a variable (245) is deleted after its own question.
void TFMeter_Bus::btn_Delete_ItemClick() {
    const TextSource& t = context_.text_source();
    // The selection is copied before deleting, because it tells which tree item to remove.
    const Selection deleted = editor_.selection();
    if (!editor_.selected_node()) {
        if (!ask_yes_no(this, t.text(243))) return;
        editor_.delete_all();
        rebuild_tree();
        select({});
        return;
    }
    if (!ask_yes_no(this, t.text(deleted.variable < 0 ? 244 : 245))) return;
    editor_.delete_selected();
    {
        const QSignalBlocker block(TW);
        if (deleted.variable < 0) delete NODE_ORIG->takeChild(deleted.node);
        else delete NODE_ID->takeChild(deleted.variable);
    }
    // The tree is synced to whatever selection the core holds after the deletion.
    select(editor_.selection());
    TW->viewport()->update();
}

// ---- OK, Cancel, close ----------------------------------------------------------------------

void TFMeter_Bus::LbButton2Click() {
    // On failure the window stays open with its network, so the user can try again.
    if (!run_core([&] { editor_.save(context_.mbus_file); })) return;
    {
        const QSignalBlocker block(TW);
        TW->clear();
        NODE_ORIG = NODE_ID = SELECT_NODE = nullptr;
    }
    editor_.close();
    accept();
}

void TFMeter_Bus::LbButton4Click() {
    // Without changes, Cancel closes the window without asking.
    if (editor_.changed() && !ask_yes_no(this, context_.text_source().text(246))) return;
    reject();
}

void TFMeter_Bus::keyPressEvent(QKeyEvent* event) {
    // Escape is Cancel, so that it too asks before changes are dropped.
    if (event->key() == Qt::Key_Escape) {
        LbButton4Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- Copy, paste, import --------------------------------------------------------------------

void TFMeter_Bus::CopyVariable1Click() {
    // The paste entries are refreshed only when the copy succeeded.
    if (run_core([&] { editor_.copy_variable(context_.text_source()); })) set_paste_entries();
}

void TFMeter_Bus::CopyNode1Click() {
    if (run_core([&] { editor_.copy_node(context_.text_source()); })) set_paste_entries();
}

void TFMeter_Bus::PasteVariable1Click() {
    // The core checks that the copy can be pasted here before the dialog opens. On a failure its
    // message is shown and nothing else happens.
    if (!run_core([&] { editor_.check_variable_paste(context_.text_source()); })) return;
    const Selection s = editor_.selection();
    FNewIDNode->Fill(paste_form_for_variable(*editor_.copied_variable()), editor_.network(), s.node, s.variable,
                     editor_.device_variant());
    if (FNewIDNode->exec() != QDialog::Accepted) return;
    const PasteForm form = FNewIDNode->gather();
    const TVariabile* var = nullptr;
    if (!run_core([&] { var = &editor_.paste_variable(form, context_.text_source()); })) return;
    // The new variable's item goes under NODE_ID, the node item that TWClick last set.
    new QTreeWidgetItem(NODE_ID, {qtext(variable_caption(*var))});
}

void TFMeter_Bus::PasteNode1Click() {
    // Without a copied node this returns quietly, as the disabled menu entry implies.
    if (!editor_.copied_node()) return;
    const Selection s = editor_.selection();
    FNewIDNode->Fill(paste_form_for_node(*editor_.copied_node(), profile_), editor_.network(), s.node, s.variable,
                     editor_.device_variant());
    if (FNewIDNode->exec() != QDialog::Accepted) return;
    const PasteForm form = FNewIDNode->gather();
    const TNodo* node = nullptr;
    if (!run_core([&] { node = &editor_.paste_node(form); })) return;
    // The pasted node's caption comes from the dialog's form and the node's description, not from
    // node_caption.
    add_node_item(*node, qtext(pasted_node_caption(form, node->Description)));
}

void TFMeter_Bus::Btn_ImportNetClick() {
    if (OD_Import_Net->exec() != QDialog::Accepted) return;
    const QStringList picked = OD_Import_Net->selectedFiles();
    if (picked.isEmpty()) return;
    std::error_code ec;
    // The question about replacing the network file is asked only when that file exists. An error
    // while checking counts as not existing.
    if (std::filesystem::exists(context_.mbus_file, ec) && !ask_yes_no(this, context_.text_source().text(256))) return;
    if (!run_core([&] { import_network_file(picked.front().toStdString(), context_.mbus_file, profile_); })) return;
    // The window is already visible, so no showEvent follows. The import is reloaded here and any
    // load error is reported directly.
    FormShow();
    if (editor_.load_failed()) report_load_error();
}

}  // namespace gatecraft
