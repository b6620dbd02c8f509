// The open project dialog of step 1: lists the project folders in PROJECTS
// and pre-selects the open one.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "shell/app_state.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace gatecraft {

class TitleStrip;

class TFOpenConf : public QDialog {
    Q_OBJECT
public:
    explicit TFOpenConf(AppState& state, QWidget* parent = nullptr);

    void Set_Lang();
    void Load_Existing_Configuration();

    std::vector<std::string> SL;  // project names in file-system order
    std::string Name_Conf;        // the choice; empty when there is none

    TitleStrip* Title;
    QLabel* L_List;
    QListWidget* ListBox1;
    QPushButton* Btn_OK;
    QPushButton* Btn_Cancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void ListBox1Click(int row);

    AppState& state_;
};

}  // namespace gatecraft
