// The new project dialog: see TFNew_Project.h.
#include "shell/TFNew_Project.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/button_row_qt.h"
#include "common/messages_qt.h"
#include "common/title_strip_qt.h"
#include "localisation/language_file.h"
#include "shell/projects.h"
#include "shell/shell_state.h"

namespace gatecraft {

// Runs again on every show, so a dialog that is reused for several new projects always opens with
// an empty name and the caret already in the edit.
TFNew_Project::TFNew_Project(AppState& state, QWidget* parent) : QDialog(parent), state_(state) {
    setObjectName(QStringLiteral("TFNew_Project"));
    Title = new TitleStrip(state.software_code, this, kBandTitle);
    L_Name = new QLabel(this);
    E_New_Proj = new QLineEdit(this);
    E_New_Proj->setObjectName(QStringLiteral("E_New_Proj"));
    E_New_Proj->setMinimumWidth(320);
    // Enter in the edit runs the OK check once; no default button fires as well.
    const OkCancelRow buttons = make_ok_cancel_row(this, EnterKey::NoButton);
    Btn_OK = buttons.ok;
    Btn_Cancel = buttons.cancel;

    // Stretch 0: a taller dialog shares its extra height between band and body.
    QVBoxLayout* body = body_below_strip(this, Title, 0);
    body->addWidget(L_Name);
    body->addWidget(E_New_Proj);
    body->addSpacing(8);
    body->addLayout(buttons.layout);

    connect(Btn_OK, &QPushButton::clicked, this, &TFNew_Project::Btn_OKClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(E_New_Proj, &QLineEdit::returnPressed, this, &TFNew_Project::Btn_OKClick);
    // Set_Lang writes into Title, L_Name, Btn_OK and Btn_Cancel, so it must run only after all
    // four exist.
    Set_Lang();
}

// Texts 25 to 29 of state_.texts give the title, caption, prompt and button captions; calling this
// again after the table is reloaded retranslates the open dialog.
void TFNew_Project::Set_Lang() {
    const TextTable& t = state_.texts;
    setWindowTitle(qtext(t[25]));
    Title->set_caption(label_text(t[26]));
    L_Name->setText(qtext(t[27]));
    Btn_OK->setText(qtext(t[28]));
    Btn_Cancel->setText(qtext(t[29]));
}

void TFNew_Project::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFNew_Project::FormShow() {
    E_New_Proj->clear();
    E_New_Proj->setFocus();
}

void TFNew_Project::Btn_OKClick() {
    // The name goes on exactly as typed; any check of it is left to create_project.
    const std::string name = E_New_Proj->text().toStdString();
    const NewProjectVerdict verdict = create_project(state_.projects_folder, name);
    // Any verdict other than Created shows the message new_project_message picks for it and keeps
    // the dialog open with the typed name, so the user can correct it.
    if (verdict != NewProjectVerdict::Created) {
        show_error_box(this, state_.texts[new_project_message(verdict)]);
        return;
    }
    // The project is opened in state_ before accept, so state_ already names it when the dialog's
    // exec returns.
    open_project(state_, name);
    accept();
}

}  // namespace gatecraft
