// The communication settings window: edits the open project's ParGen.xml.
// It shows the sections the profile and the chosen device variant need, lets
// the user fold them, gathers its fields into GeneralParameters and leaves
// every rule (what is shown, the data check, the file) to parameters/pargen.h.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "parameters/pargen.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QWidget;

namespace gatecraft {

class WindowContext;

class TFParGen : public QDialog {
    Q_OBJECT

public:
    // Built once at start-up by the main window; shown modally by step 2
    // (exec()). Each showing re-reads context.pargen_file; OK writes it.
    explicit TFParGen(const WindowContext& context, QWidget* parent = nullptr);

    // Applies the texts of the context (the main window's Change_Language).
    void Set_Lang();

    // The controls' current values over what was read, as the file would hold them.
    GeneralParameters gather() const;

    // Something was edited since the window was filled.
    bool Is_Change = false;

    // True while the section is expanded; kept between showings.
    bool GB_Select_Device_Visible = true;
    bool GB_Modbus_TCP_Slave_Visible = true;
    bool GB_MBus_Visible = true;
    bool GB_Modbus_Slave_Visible = true;
    bool GB_wMBus_Visible = true;
    bool GB_Sel_Dev_Wire_Present_Visible = true;
    bool GB_Ethernet_Connection_Visible = true;

public slots:
    void Btn_OKClick();
    void Btn_CancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Section {
        QGroupBox* box = nullptr;
        QLabel* caption = nullptr;
        QWidget* body = nullptr;
        QToolButton* collapse = nullptr;
        QToolButton* expand = nullptr;
        bool* expanded = nullptr;
    };
    // A label and its controls, shown or hidden together.
    struct Row {
        QList<QWidget*> widgets;
        void set_visible(bool visible) const;
    };

    void FormCreate();
    void FormShow();
    void FormActivate();
    bool Controllo_Dati();
    void On_Change();
    void Move_GroupBoxs();
    void Collapse_Expand_Creation(Section& section);
    void Btn_GB_Collapse(Section& section);
    void Btn_GB_Expande(Section& section);
    void KeyPress_Address(QLineEdit* edit, QKeyEvent* event, bool& handled);

    Section make_section(const char* name, bool* expanded);
    QLineEdit* make_edit(const char* name, std::string_view element);
    QComboBox* make_list(const char* name, std::string_view element);
    QCheckBox* make_check(const char* name, std::string_view element);
    QLabel* make_label(int text_index);
    void fill_controls(const GeneralParameters& params);
    void refill_text_lists();
    void show_error(int text_index);

    const WindowContext& context_;
    int profile_;
    GeneralParameters loaded_;
    bool filling_ = false;
    QString load_error_;  // why the file could not be read at the last showing
    int fixed_width_ = 0;

    QLabel* L_Title = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* sections_widget_ = nullptr;
    std::vector<Section*> sections_;
    Section GB_Select_Device, GB_Ethernet_Connection, GB_Modbus_TCP_Slave, GB_MBus, GB_Modbus_Slave,
        GB_wMBus, GB_Sel_Dev_Wire_Present;

    // Controls bound to file elements.
    struct EditBinding { QLineEdit* edit; std::string_view element; };
    struct ListBinding { QComboBox* list; std::string_view element; };
    struct CheckBinding { QCheckBox* check; std::string_view element; };
    std::vector<EditBinding> edits_;
    std::vector<ListBinding> lists_;
    std::vector<CheckBinding> checks_;
    std::vector<QLineEdit*> address_edits_;  // E_IP1 ... E_GAT4, in focus order
    std::vector<std::pair<QLabel*, int>> labels_;  // label, text index
    std::vector<std::pair<QAbstractButton*, int>> button_texts_;

    QComboBox* CB_Select_Device = nullptr;
    QCheckBox* CB_EthConn_En_DHCP_Cable = nullptr;
    QCheckBox* CB_ModTCPs_EN_GAT = nullptr;
    QComboBox* CB_MBus_Polls = nullptr;
    QComboBox* CB_MBus_ConvInFloatOpt = nullptr;
    QCheckBox* CB_MBus_Exception_Until_First_Read = nullptr;
    QComboBox* CB_MBus_Serial = nullptr;
    QComboBox* CB_Serial_Modbus_Slave = nullptr;
    QComboBox* CB_Protocol_Modbus_Slave = nullptr;
    QComboBox* CB_SD_Wire_Present_MBus = nullptr;
    QLabel* L_MBus_NodeState = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;

    Row row_port_, row_conn_to_, row_reset_, row_mbus_baud_, row_mbus_parity_, row_polls_, row_delay_,
        row_node_state_, row_fix_c_, row_exception_, row_float_, row_ext_to_, row_mbus_serial_,
        row_slave_serial_, row_slave_protocol_;
};

}  // namespace gatecraft
