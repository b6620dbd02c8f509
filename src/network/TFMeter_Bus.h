// The network editor: the open project's M_Bus.xml as a tree of nodes and
// variables beside a node page and a variable page. The window gathers the
// pages into forms, calls the rules and the page logic of the network core
// (network_rules.h, editor_pages.h) and shows their verdicts; OK saves the
// file. Copy, paste and import work through the tree's context menu and the
// paste dialog TFNewIDNode.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QString>
#include <utility>
#include <vector>

#include "network/editor_pages.h"
#include "network/network_editor.h"
#include "network/network_model.h"

class QAbstractButton;
class QAction;
class QCheckBox;
class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace gatecraft {

class WindowContext;
class TFNewIDNode;

class TFMeter_Bus : public QDialog {
    Q_OBJECT

public:
    // Built once by the main window and shown modally (exec()) by the
    // "M-Bus Access" step while a project is open. Each showing reads
    // context.mbus_file and the device variant of context.pargen_file; OK writes
    // context.mbus_file. The copy buffers live as long as this object, so a node
    // copied in one project can be pasted into another.
    explicit TFMeter_Bus(const WindowContext& context, QWidget* parent = nullptr);

    // Applies the texts of the context here and in the paste dialog (the main
    // window's Change_Language).
    void Set_Lang();

    // The editor's state (network, selection, copy buffers, changed flag,
    // device variant), read by the tests and the screenshots.
    const NetworkEditor& editor() const { return editor_; }

    TFNewIDNode* FNewIDNode = nullptr;
    QFileDialog* OD_Import_Net = nullptr;

    // Controls the tests and the screenshots reach by name as well.
    QTreeWidget* TW = nullptr;
    QTabWidget* PC = nullptr;
    QPushButton* btn_Add_Node = nullptr;
    QPushButton* btn_Add_Var = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;
    QPushButton* Btn_ImportNet = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* CopyVariable1 = nullptr;
    QAction* PasteVariable1 = nullptr;
    QAction* CopyNode1 = nullptr;
    QAction* PasteNode1 = nullptr;
    QAction* DeleteItem1 = nullptr;

public slots:
    void TWClick();
    void btn_Add_NodeClick();
    void btn_Add_VarClick();
    void btn_Delete_ItemClick();
    void DeleteItem1Click();
    void LbButton2Click();  // OK
    void LbButton4Click();  // Cancel
    void CopyVariable1Click();
    void PasteVariable1Click();
    void CopyNode1Click();
    void PasteNode1Click();
    void Btn_ImportNetClick();
    void CB_Var_ToDChange();
    void CB_Var_DimChange();
    void CB_MBus_TypeChange();
    void E_TP_YearChange();
    void CB_FloatClick() {}

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // A label with the controls beside it, shown and hidden together.
    using Row = std::vector<QWidget*>;

    void FormCreate();
    void FormShow();
    void Aggiorna_Label();
    void Sposta_Oggetti_Var(int Var_type);
    void Nodes_Move_Elements();
    void Select_Width_ComboBox(QComboBox* CB);
    void report_load_error();

    QWidget* build_node_page();
    QWidget* build_variable_page();
    QFrame* build_wireless_panel();
    QLabel* text_label(int text_index, QWidget* parent);
    QLineEdit* edit(const char* name, QWidget* parent);
    QCheckBox* check(const char* name, int text_index, QWidget* parent);
    QComboBox* list(const char* name, QWidget* parent);

    NodeForm gather_node_form() const;
    VariableForm gather_variable_form() const;
    void fill_node_form(const NodeForm& form);
    void fill_variable_form(const VariableForm& form);
    QTreeWidgetItem* add_node_item(const TNodo& node, const QString& caption);
    void rebuild_tree();
    void select(Selection selection);
    void set_paste_entries();
    void set_button_captions();
    // Runs one call of the editor's core; an Error it throws is shown in an
    // error box. Whether the call went through.
    template <class Call>
    bool run_core(Call&& call);

    const WindowContext& context_;
    int profile_;
    NetworkEditor editor_;
    QString load_error_;

    // The tree: its root and the items of the selected node and item.
    QTreeWidgetItem* NODE_ORIG = nullptr;
    QTreeWidgetItem* NODE_ID = nullptr;
    QTreeWidgetItem* SELECT_NODE = nullptr;
    NodeForm shown_node_;
    VariableForm shown_var_;

    std::vector<std::pair<QLabel*, int>> labels_;
    std::vector<std::pair<QAbstractButton*, int>> buttons_;

    QLabel* L_Title = nullptr;
    QSplitter* splitter_ = nullptr;

    // Node page.
    QCheckBox* CB_Node_En = nullptr;
    QLineEdit* E_New_Node_Desc = nullptr;
    QRadioButton* RB_ID_Primary = nullptr;
    QRadioButton* RB_ID_Secondary = nullptr;
    QLineEdit* E_New_Node_ID_Pri = nullptr;
    QLineEdit* E_New_Node_ID_Sec = nullptr;
    QLineEdit* E_Node_State = nullptr;
    QLineEdit* E_Iden = nullptr;
    QCheckBox* CB_BCDtoINT_IN = nullptr;
    QComboBox* CB_Swap_IN = nullptr;
    QCheckBox* CB_SND_NKE = nullptr;
    QCheckBox* CB_Reset_App = nullptr;
    QComboBox* CB_Var_Type = nullptr;
    QComboBox* CB_Cut_After = nullptr;
    QLineEdit* E_Manu_Spec_Data = nullptr;
    QLineEdit* E_MSD_Length = nullptr;
    QLineEdit* E_MSD_Offset = nullptr;
    QLineEdit* E_Access_Number = nullptr;
    QComboBox* CB_MBus_Type = nullptr;
    QLabel* L_MBus_Type = nullptr;
    QFrame* P_wMBus_Node = nullptr;
    QLineEdit* E_wMBus_ManID = nullptr;
    QLineEdit* E_wMBus_Add = nullptr;
    QLineEdit* E_wMBus_Ver = nullptr;
    QLineEdit* E_wMBus_DevType = nullptr;
    QCheckBox* CB_wMBus_EnKey = nullptr;
    std::vector<QLineEdit*> E_wMBus_K;  // key bytes 1..16
    QLineEdit* E_wMBus_NodeState = nullptr;
    QLineEdit* E_wMBus_Ident = nullptr;
    QLineEdit* E_wMBus_RSSI = nullptr;
    QLineEdit* E_wMBus_Access_Number = nullptr;
    QCheckBox* CB_wMBus_Conv_BCD = nullptr;
    QComboBox* CB_wMBus_Swap_Ident = nullptr;
    QComboBox* CB_wMBus_VarList = nullptr;
    Row row_wired_, row_cut_after_, row_msd_, row_access_;

    // Variable page.
    QCheckBox* CB_Var_En = nullptr;
    QLineEdit* E_New_Var_Desc = nullptr;
    QComboBox* CB_Var_ToD = nullptr;
    QLineEdit* E_VIF_ASCII = nullptr;
    QComboBox* CB_Var_FF = nullptr;
    QComboBox* CB_Var_Dim = nullptr;
    QLineEdit* E_Length = nullptr;
    QComboBox* CB_Var_Unit = nullptr;
    QLineEdit* E_Var_MR = nullptr;
    QLineEdit* E_Scale_MB = nullptr;
    QLineEdit* E_Sto_Num = nullptr;
    QLineEdit* E_Tariff = nullptr;
    QComboBox* CB_VIFE = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    QCheckBox* CB_TP_MR = nullptr;
    QLineEdit* E_TP_Year = nullptr;
    std::vector<QLineEdit*> ST_TP;  // month, day, hour, minute, second
    QCheckBox* CB_BCDtoINT = nullptr;
    QCheckBox* CB_Float = nullptr;
    QCheckBox* CB_Force_Int32 = nullptr;
    QLineEdit* E_Position = nullptr;
    QComboBox* CB_PostOpe = nullptr;
    Row row_by_type_, row_position_, row_post_operation_;
};

// A drop-down list whose list may be wider than the box: it opens with its
// right edge at the box's right edge and stays inside the screen.
class WideComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    void showPopup() override;
};

}  // namespace gatecraft
