// The open project dialog: see TFOpenConf.h.
#include "shell/TFOpenConf.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/button_row_qt.h"
#include "common/messages_qt.h"
#include "common/title_strip_qt.h"
#include "localisation/language_file.h"
#include "shell/projects.h"

namespace gatecraft {

TFOpenConf::TFOpenConf(AppState& state, QWidget* parent) : QDialog(parent), state_(state) {
    setObjectName(QStringLiteral("TFOpenConf"));
    Title = new TitleStrip(state.software_code, this, kBandTitle);
    L_List = new QLabel(this);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setMinimumSize(320, 200);
    const OkCancelRow buttons = make_ok_cancel_row(this, EnterKey::DialogRule);
    Btn_OK = buttons.ok;
    Btn_Cancel = buttons.cancel;

    QVBoxLayout* body = body_below_strip(this, Title);
    body->addWidget(L_List);
    body->addWidget(ListBox1, 1);
    body->addLayout(buttons.layout);

    // OK only closes the dialog; the choice is left in Name_Conf, which ListBox1Click keeps in
    // step with the highlighted row.
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // currentRowChanged also fires on keyboard moves, so Name_Conf follows the highlight however
    // it moves.
    connect(ListBox1, &QListWidget::currentRowChanged, this, &TFOpenConf::ListBox1Click);
    Set_Lang();
}

void TFOpenConf::Set_Lang() {
    const TextTable& t = state_.texts;
    setWindowTitle(qtext(t[33]));
    Title->set_caption(label_text(t[34]));
    L_List->setText(qtext(t[35]));
    Btn_OK->setText(qtext(t[36]));
    Btn_Cancel->setText(qtext(t[37]));
}

// SL is read again from disk at each call, and FormShow calls it on every show, so folders added
// or removed since the last showing are listed.
void TFOpenConf::Load_Existing_Configuration() { SL = list_projects(state_.projects_folder); }

void TFOpenConf::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFOpenConf::FormShow() {
    Load_Existing_Configuration();
    // Cleared so that an empty PROJECTS folder leaves no choice from an earlier showing; OK then
    // yields an empty Name_Conf.
    Name_Conf.clear();
    {
        // Clearing and refilling the list would emit currentRowChanged for passing rows; blocking
        // it keeps ListBox1Click from running in mid-refill.
        const QSignalBlocker quiet(ListBox1);
        ListBox1->clear();
        for (const std::string& name : SL) ListBox1->addItem(qtext(name));
    }
    const std::string open_name = project_name_of_folder(state_.project_folder, state_.projects_folder);
    // With SL {A, B, C} and B open, index is 1; if the open project is not listed, the first row
    // is chosen instead; with SL empty nothing is selected and Name_Conf stays empty.
    int index = Search_Open_Conf(SL, open_name);
    if (index < 0 && !SL.empty()) index = 0;
    if (index >= 0) {
        // The blocker is gone here, so this also runs ListBox1Click, which stores the same name as
        // the next line.
        ListBox1->setCurrentRow(index);
        Name_Conf = SL[static_cast<size_t>(index)];
    }
}

void TFOpenConf::ListBox1Click(int row) {
    // The list emits -1 when it is emptied, so rows outside SL are ignored and Name_Conf is kept.
    if (row < 0 || row >= static_cast<int>(SL.size())) return;
    Name_Conf = SL[static_cast<size_t>(row)];
}

}  // namespace gatecraft
