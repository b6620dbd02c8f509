// The new project dialog: see TFNew_Project.h.
#include "shell/TFNew_Project.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/messages_qt.h"
#include "shell/projects.h"
#include "shell/shell_state.h"
#include "shell/title_strip_qt.h"

namespace gatecraft {

TFNew_Project::TFNew_Project(AppState& state, QWidget* parent) : QDialog(parent), state_(state) {
    setObjectName(QStringLiteral("TFNew_Project"));
    Title = new TitleStrip(state.software_code, this);
    L_Name = new QLabel(this);
    E_New_Proj = new QLineEdit(this);
    E_New_Proj->setObjectName(QStringLiteral("E_New_Proj"));
    E_New_Proj->setMinimumWidth(320);
    Btn_OK = new QPushButton(this);
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    Btn_Cancel = new QPushButton(this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    // Enter in the edit runs the OK check once; no default button fires as well.
    Btn_OK->setAutoDefault(false);
    Btn_Cancel->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Btn_OK);
    buttons->addWidget(Btn_Cancel);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 12);
    body->addWidget(L_Name);
    body->addWidget(E_New_Proj);
    body->addSpacing(8);
    body->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Title);
    outer->addLayout(body);

    connect(Btn_OK, &QPushButton::clicked, this, &TFNew_Project::Btn_OKClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(E_New_Proj, &QLineEdit::returnPressed, this, &TFNew_Project::Btn_OKClick);
    Set_Lang();
}

void TFNew_Project::Set_Lang() {
    const TextTable& t = state_.texts;
    setWindowTitle(qtext(t[25]));
    Title->set_caption(t[26]);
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
    const std::string name = E_New_Proj->text().toStdString();
    const NewProjectVerdict verdict = create_project(state_.projects_folder, name);
    if (verdict != NewProjectVerdict::Created) {
        show_error_box(this, state_.texts[new_project_message(verdict)]);
        return;
    }
    open_project(state_, name);
    accept();
}

}  // namespace gatecraft
