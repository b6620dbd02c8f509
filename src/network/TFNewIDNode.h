// The paste dialog of the network editor: proposes the identifier and the
// Modbus registers of a copied node or variable and closes with OK only when
// the editor's rules accept what the user typed. Kinds: 1 a wired node, 2 a
// variable, 3 a wireless node.
#pragma once

#include <QDialog>
#include <vector>

#include "network/editor_pages.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace gatecraft {

class WindowContext;

class TFNewIDNode : public QDialog {
    Q_OBJECT

public:
    // Built once by the editor; Fill() before each exec().
    explicit TFNewIDNode(const WindowContext& context, QWidget* parent = nullptr);

    // Texts of the text table (the editor passes on Change_Language).
    void Set_Lang();

    // The proposal (its page's Form_Type chooses the kind) and what OK checks
    // it against: the editor's network, selection and device variant. The
    // network must outlive the showing.
    void Fill(const PasteForm& form, const Network& network, int ind_nodo, int ind_var, int device_variant);

    // The dialog's fields as typed.
    PasteForm gather() const;

    int Form_Type = kPasteWiredNode;

    QRadioButton* RB_ID_Primary = nullptr;
    QRadioButton* RB_ID_Secondary = nullptr;
    QLineEdit* E_New_Node_ID_Pri = nullptr;
    QLineEdit* E_New_Node_ID_Sec = nullptr;
    QLineEdit* E_wMBus_Add = nullptr;
    QLineEdit* E_MR_NodeState = nullptr;
    QLineEdit* E_MR_IdentNum = nullptr;
    QLineEdit* E_wMBus_RSSI = nullptr;
    QTableWidget* ASG_MR_Var = nullptr;  // "Desc. Reg.", "Index" (editable), "Description Variable"
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;

public slots:
    void LbButton2Click();  // OK

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void fill_grid();

    const WindowContext& context_;
    PasteForm form_;
    const Network* network_ = nullptr;
    int ind_nodo_ = -1;
    int ind_var_ = -1;
    int device_variant_ = 0;

    QLabel* L_Title = nullptr;
    QLabel* L_wMBus_Add = nullptr;
    QLabel* L_MR_NodeState = nullptr;
    QLabel* L_MR_IdentNum = nullptr;
    QLabel* L_wMBus_RSSI = nullptr;
    QLabel* L_MR_Var = nullptr;
};

}  // namespace gatecraft
