// The paste dialog: fills its edits and register grid from the editor's
// proposal, gathers them back and puts them through the paste rules.
#include "network/TFNewIDNode.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>
#include <utility>

#include "common/button_row_qt.h"
#include "common/profile.h"
#include "network/editor_widgets_qt.h"
#include "common/window_context.h"

namespace gatecraft {

namespace {

// Each edit is parented to the dialog, so Qt deletes it with the dialog, and it gets an object
// name so it can be found by name.
QLineEdit* named_edit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// The "Index" column is the only one the user may edit, and it is the only column gather() reads
// back into the form.
constexpr int kIndexColumn = 1;

}  // namespace

TFNewIDNode::TFNewIDNode(const WindowContext& context, QWidget* parent) : QDialog(parent), context_(context) {
    setObjectName("TFNewIDNode");
    setModal(true);
    auto* main = new QVBoxLayout(this);

    L_Title = add_title_strip(main, this, context_);

    auto* grid = new QGridLayout;
    RB_ID_Primary = new QRadioButton(this);
    RB_ID_Primary->setObjectName("RB_ID_Primary");
    RB_ID_Secondary = new QRadioButton(this);
    RB_ID_Secondary->setObjectName("RB_ID_Secondary");
    E_New_Node_ID_Pri = named_edit(this, "E_New_Node_ID_Pri");
    E_New_Node_ID_Sec = named_edit(this, "E_New_Node_ID_Sec");
    L_wMBus_Add = new QLabel(this);
    E_wMBus_Add = named_edit(this, "E_wMBus_Add");
    L_MR_NodeState = new QLabel(this);
    E_MR_NodeState = named_edit(this, "E_MR_NodeState");
    L_MR_IdentNum = new QLabel(this);
    E_MR_IdentNum = named_edit(this, "E_MR_IdentNum");
    L_wMBus_RSSI = new QLabel(this);
    E_wMBus_RSSI = named_edit(this, "E_wMBus_RSSI");
    // Each pair becomes one grid row, with the radio button or label in column 0 and its edit in
    // column 1. FormShow() later hides whole rows by kind instead of removing them.
    const std::pair<QWidget*, QLineEdit*> rows[] = {
        {RB_ID_Primary, E_New_Node_ID_Pri}, {RB_ID_Secondary, E_New_Node_ID_Sec},
        {L_wMBus_Add, E_wMBus_Add},         {L_MR_NodeState, E_MR_NodeState},
        {L_MR_IdentNum, E_MR_IdentNum},     {L_wMBus_RSSI, E_wMBus_RSSI},
    };
    int r = 0;
    for (const auto& [label, edit] : rows) {
        grid->addWidget(label, r, 0);
        grid->addWidget(edit, r++, 1);
    }
    grid->setColumnStretch(1, 1);
    main->addLayout(grid);

    L_MR_Var = new QLabel(this);
    main->addWidget(L_MR_Var);
    // The table starts with no rows. Fill() sets the row count from the proposal, and fill_grid()
    // fills the cells.
    ASG_MR_Var = new QTableWidget(0, 3, this);
    ASG_MR_Var->setObjectName("ASG_MR_Var");
    ASG_MR_Var->setHorizontalHeaderLabels({"Desc. Reg.", "Index", "Description Variable"});
    ASG_MR_Var->verticalHeader()->setVisible(false);
    ASG_MR_Var->horizontalHeader()->setStretchLastSection(true);
    ASG_MR_Var->setSelectionMode(QAbstractItemView::SingleSelection);
    ASG_MR_Var->setMinimumSize(420, 160);
    // With a stretch factor of 1, the register grid takes the dialog's extra height.
    main->addWidget(ASG_MR_Var, 1);

    // Enter presses OK, and OK still goes through LbButton2Click's rule check. Cancel rejects at
    // once and checks nothing.
    const OkCancelRow buttons = make_ok_cancel_row(this, EnterKey::PressesOk);
    Btn_OK = buttons.ok;
    Btn_Cancel = buttons.cancel;
    main->addLayout(buttons.layout);
    connect(Btn_OK, &QPushButton::clicked, this, &TFNewIDNode::LbButton2Click);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Set_Lang() must come last because it writes to every label and button built above. form_ has
    // no rows yet, so no grid is filled here.
    Set_Lang();
}

void TFNewIDNode::Set_Lang() {
    const TextSource& t = context_.text_source();
    setWindowTitle(qtext(t.text(257)));
    L_Title->setText(qtext(t.text(259)));
    Btn_OK->setText(qtext(t.text(261)));
    Btn_Cancel->setText(qtext(t.text(262)));
    RB_ID_Primary->setText(qtext(t.text(263)));
    RB_ID_Secondary->setText(qtext(t.text(264)));
    L_MR_NodeState->setText(qtext(t.text(265)));
    L_MR_IdentNum->setText(qtext(t.text(266)));
    L_MR_Var->setText(qtext(t.text(267)));
    L_wMBus_RSSI->setText(qtext(t.text(376)));
    L_wMBus_Add->setText(qtext(t.text(342)));
    // Refilling the grid translates the "Desc. Reg." labels. Because the row count still matches,
    // fill_grid() keeps the indices the user typed.
    if (!form_.rows.empty()) fill_grid();  // the row labels are texts too
}

void TFNewIDNode::Fill(const PasteForm& form, const Network& network, int ind_nodo, int ind_var,
                       int device_variant) {
    form_ = form;
    Form_Type = form.page.Form_Type;
    network_ = &network;
    ind_nodo_ = ind_nodo;
    ind_var_ = ind_var;
    device_variant_ = device_variant;
    (form.page.RB_ID_Secondary ? RB_ID_Secondary : RB_ID_Primary)->setChecked(true);
    E_New_Node_ID_Pri->setText(qtext(form.page.E_New_Node_ID_Pri));
    E_New_Node_ID_Sec->setText(qtext(form.page.E_New_Node_ID_Sec));
    E_wMBus_Add->setText(qtext(form.page.E_wMBus_Add));
    E_MR_NodeState->setText(qtext(form.E_MR_NodeState));
    E_MR_IdentNum->setText(qtext(form.E_MR_IdentNum));
    E_wMBus_RSSI->setText(qtext(form.E_wMBus_RSSI));
    // Emptying the table makes the row counts differ, so fill_grid() takes the proposal's indices
    // rather than gathering the previous showing's cells.
    ASG_MR_Var->setRowCount(0);  // a new proposal, nothing typed yet
    fill_grid();
}

// If the table already has as many rows as form_, the cells are gathered first so their text
// survives. For example, 6 shown rows and 6 form rows means the typed indices are kept, while 0
// shown rows (straight after Fill) means the proposal's indices are used.
void TFNewIDNode::fill_grid() {
    // Keep what the user typed when only the labels are refreshed.
    const PasteForm typed = ASG_MR_Var->rowCount() == static_cast<int>(form_.rows.size()) ? gather() : form_;
    ASG_MR_Var->setRowCount(static_cast<int>(form_.rows.size()));
    for (int row = 0; row < static_cast<int>(form_.rows.size()); ++row) {
        const PasteGridRow& g = form_.rows[row];
        // A label_text of 0 marks a row with no label, such as the empty row proposed for a node
        // without variables.
        const QString label = g.label_text > 0 ? qtext(context_.text(g.label_text)) : QString();
        const QString cells[3] = {label, qtext(typed.page.ASG_MR_Var[row]), qtext(g.description)};
        for (int col = 0; col < 3; ++col) {
            auto* item = new QTableWidgetItem(cells[col]);
            // Only the register index is the user's to change.
            if (col != kIndexColumn || g.label_text == 0) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            ASG_MR_Var->setItem(row, col, item);
        }
    }
    ASG_MR_Var->resizeColumnsToContents();
}

// Starting from a copy of form_ carries the grid labels and every unshown field over. Form_Type is
// taken from the public member, so it may differ from the one Fill() stored.
PasteForm TFNewIDNode::gather() const {
    PasteForm f = form_;
    f.page.Form_Type = Form_Type;
    f.page.RB_ID_Secondary = RB_ID_Secondary->isChecked();
    f.page.E_New_Node_ID_Pri = E_New_Node_ID_Pri->text().toStdString();
    f.page.E_New_Node_ID_Sec = E_New_Node_ID_Sec->text().toStdString();
    f.page.E_wMBus_Add = E_wMBus_Add->text().toStdString();
    f.E_MR_NodeState = E_MR_NodeState->text().toStdString();
    f.E_MR_IdentNum = E_MR_IdentNum->text().toStdString();
    f.E_wMBus_RSSI = E_wMBus_RSSI->text().toStdString();
    // The loop stops at the shorter of the table and the form's cell list. A cell with no item is
    // read as empty text.
    for (int row = 0; row < ASG_MR_Var->rowCount() && row < static_cast<int>(f.page.ASG_MR_Var.size()); ++row) {
        const QTableWidgetItem* item = ASG_MR_Var->item(row, kIndexColumn);
        f.page.ASG_MR_Var[row] = item ? item->text().toStdString() : std::string();
    }
    return f;
}

void TFNewIDNode::showEvent(QShowEvent* event) {
    // Only showings triggered by the program re-run FormShow(). A spontaneous show from the window
    // system keeps the current layout.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

// The kind picks the visible rows. A wired node shows the ID choice, node state and identification
// number. A wireless node shows the address, RSSI, node state and identification number. A
// variable shows only the grid. The titles follow the kind for wired nodes and variables.
void TFNewIDNode::FormShow() {
    const TextSource& t = context_.text_source();
    const bool wired = Form_Type == kPasteWiredNode;
    const bool wireless = Form_Type == kPasteWirelessNode;
    if (wired) {
        setWindowTitle(qtext(t.text(257)));
        L_Title->setText(qtext(t.text(259)));
    } else if (Form_Type == kPasteVariable) {
        setWindowTitle(qtext(t.text(258)));
        L_Title->setText(qtext(t.text(260)));
    }
    for (QWidget* w : std::initializer_list<QWidget*>{RB_ID_Primary, RB_ID_Secondary, E_New_Node_ID_Pri,
                                                      E_New_Node_ID_Sec}) {
        w->setVisible(wired);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{L_wMBus_Add, E_wMBus_Add, L_wMBus_RSSI, E_wMBus_RSSI}) {
        w->setVisible(wireless);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{L_MR_NodeState, E_MR_NodeState, L_MR_IdentNum, E_MR_IdentNum}) {
        w->setVisible(wired || wireless);
    }
}

void TFNewIDNode::LbButton2Click() {
    // Without a Fill() there is nothing to check against, so OK does nothing.
    if (!network_) return;
    const RuleContext context{*network_, ind_nodo_, ind_var_, context_.profile, context_.text_source(), device_variant_};
    // Only the page part of the gathered form is checked, against the network, selection and
    // device variant stored by Fill(). When show_verdict() does not return true, the dialog stays
    // open with what was typed.
    if (show_verdict(this, check_paste_dialog(gather().page, context))) accept();
}

}  // namespace gatecraft
