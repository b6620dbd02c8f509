// TFSoftOptions: the options window. The language page picks the interface
// language among the language files found (pages of six flags); the
// connection page allows the internet, the update check at start and a
// manual check. A picked language shows at once in every window and is
// stored only on OK.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace gatecraft {

struct AppState;
class VersionCheck;

class TFSoftOptions : public QDialog {
    Q_OBJECT
public:
    // `change_language` re-applies the texts of every window (the main
    // window's Change_Language); `check` is the main window's update check.
    TFSoftOptions(AppState& state, std::function<void()> change_language, VersionCheck* check,
                  QWidget* parent = nullptr);

    QLabel* L_SW_Code = nullptr;
    QLabel* L_Caption = nullptr;
    QTabWidget* PC_Options = nullptr;
    QWidget* TS_Language = nullptr;
    QWidget* TS_Con_Options = nullptr;
    QLabel* L_Sel_Lang = nullptr;
    QLabel* L_Page_Lang = nullptr;
    std::array<QLabel*, 6> I_L{};  // I_L1 .. I_L6: flags
    std::array<QLabel*, 6> L_L{};  // L_L1 .. L_L6: names
    QPushButton* Btn_Prev = nullptr;
    QPushButton* Btn_Next = nullptr;
    QCheckBox* CB_En_Con = nullptr;
    QCheckBox* CB_Update = nullptr;
    QPushButton* Btn_Check_Update = nullptr;
    QLabel* LL_Check_Update = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;

    int Show_Page = 1;
    std::vector<std::string> SL_Languages;
    std::string Language_In_Use;

    void Set_Lang();
    void Create_Lang_List();
    void Update_Lang_Page(int Num_Page);
    void Update_CheckBox();
    void Btn_NextClick(bool forward);
    void LangClick(int slot);
    void Btn_Check_UpdateClick();
    void Btn_OKClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void show_check_answer(bool newer);

    AppState& state_;
    std::function<void()> change_language_;
    VersionCheck* check_;
    bool check_asked_ = false;  // the answer of the check belongs to this window
};

}  // namespace gatecraft
