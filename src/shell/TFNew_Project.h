// The new project dialog of step 1: asks for a name and creates the project
// folder with its empty bin folder inside PROJECTS.
#pragma once

#include <QDialog>

#include "shell/app_state.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace gatecraft {

class TitleStrip;

class TFNew_Project : public QDialog {
    Q_OBJECT
public:
    explicit TFNew_Project(AppState& state, QWidget* parent = nullptr);

    void Set_Lang();

    TitleStrip* Title;
    QLabel* L_Name;
    QLineEdit* E_New_Proj;
    QPushButton* Btn_OK;
    QPushButton* Btn_Cancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void Btn_OKClick();

    AppState& state_;
};

}  // namespace gatecraft
