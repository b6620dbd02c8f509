// The scan window: sets up and runs a wired scan through the converter or, in
// the radio models, a wireless capture; shows the progress, the meters found
// with their decoded values, lets the user choose what to keep and enter keys
// of encrypted meters, and saves the result as the project's network file.
// It talks to the engine through ScanEnginePort; the engine's notifications
// arrive on the engine's threads and cross to this window by queued signals.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <array>
#include <filesystem>
#include <string>

#include "common/window_context.h"
#include "scan/scan_engine_port.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSplitter;
class QTableWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace gatecraft {

class TitleStrip;
class TFScanModbusStart;
class TFModbusStartAdd_SD;
class TFInsertKeyWireless;

class TFScanDecode : public QDialog {
    Q_OBJECT
public:
    // Built once with the program's engine and the lists that keep the last
    // scans' results; shown modally by the main window's "Scan & Decode".
    // Each showing reads the converter's address from context.pargen_file.
    TFScanDecode(const WindowContext& context, scan::ScanEnginePort& engine, scan::ScanResults& results,
                 QWidget* parent = nullptr);

    void Set_Lang();

    // Set by the main window before showing.
    int XML_Code_Dev = 0;
    std::filesystem::path FileName_MBus;
    int Form_Type = 0;

    // ---- Handlers ---------------------------------------------------------------
    void FormShow();
    void Lay_Out();
    void Set_Style(int style);
    int Style() const { return style_; }
    void Btn_StartScanClick();
    void Btn_StopScanClick();
    void Btn_AbortScanClick();
    void Btn_NewScanClick();
    void Btn_SaveConfClick() { Save_Conf(false); }
    void Btn_SaveNodeAddClick() { Save_Conf(true); }
    void Timer_ScanTimer();
    void Update_Slave_List(int kind, int value, int found, int scan_type);
    void Update_Wireless_List(int index, const scan::TSlave_wMBus& meter);
    void Show_Wireless_Meter(int row);
    void SG_MetersDblClick(int row, const QPoint& global_pos);
    bool Wireless_Selected() const;

    // ---- Controls -----------------------------------------------------------------
    TitleStrip* Title;
    QLabel* L_ScanMethod;
    QComboBox* CB_ScanMethod;
    QLabel* L_ScanBy;
    QComboBox* CB_ScanBy;
    QLabel* L_SelHard;
    QComboBox* CB_SelHard;
    QLabel* L_IP;
    std::array<QLineEdit*, 4> E_IP{};
    QLabel* L_Port;
    QLineEdit* E_Port;
    QGroupBox* GB_MBus;
    QLabel* L_Baud;
    QComboBox* CB_Baud;
    QLabel* L_Parity;
    QComboBox* CB_Parity;
    QLabel* L_Mode;
    QComboBox* CB_Mode;
    QLabel* L_RadioChannel;
    QComboBox* CB_RadioChannel;
    QGroupBox* GB_Options;
    QCheckBox* CB_AppReset;
    QLineEdit* E_AppResetByte;
    QCheckBox* CB_SNDNKE;
    QLabel* L_CutAfter;
    QLineEdit* E_CutAfter;
    QCheckBox* CB_FixCField;
    QComboBox* CB_FixCValue;
    QCheckBox* CB_CheckBCD;
    QCheckBox* CB_RemoteScan;
    QCheckBox* CB_QuickScan;  // the quick scan (line timing), off by default
    QPushButton* Btn_StartScan;
    QPushButton* Btn_StopScan;
    QPushButton* Btn_AbortScan;
    QPushButton* Btn_NewScan;
    QPushButton* Btn_SaveConf;
    QPushButton* Btn_SaveNodeAdd;
    QWidget* P_Wired;
    QLabel* L_Progress;       // "Scan in Progress..." / "Number of Slaves"
    QLabel* L_NumSlaves;
    QLabel* L_ScanProgress;   // how far the running scan has got
    QLabel* L_ListDevice;
    QListWidget* LB_Device;
    QTreeWidget* TV_Slaves;
    QWidget* P_Wireless;
    QSplitter* SP_Wireless;
    QTableWidget* SG_Meters;
    QTreeWidget* TV_Wireless;
    QLabel* L_WirelessProgress;  // the radio module's set-up, a key loading, a full meter list
    QTimer* Timer_Scan;

    TFScanModbusStart* FScanModbusStart;
    TFModbusStartAdd_SD* FModbusStartAdd_SD;
    TFInsertKeyWireless* FInsertKeyWireless;

signals:
    void slave_list_notified(int kind, int value, int found, int scan_type);
    void wireless_notified(int index, const gatecraft::scan::TSlave_wMBus& meter);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    // Every way of closing (the "X", Escape) ends the same way.
    void done(int result) override;

private:
    void Build_Controls();
    void Start_Wired_Scan();
    void Start_Wireless_Capture();
    void Build_Tree();
    void Fill_Variable_Items(QTreeWidgetItem* parent, const std::vector<scan::TVariable_MBus>& vars,
                             bool wireless);
    void Save_Conf(bool node_add);
    void Tree_ItemChanged(QTreeWidgetItem* item, bool wireless);
    void Write_Grid_Row(int index, const scan::TSlave_wMBus& meter);
    void Show_Wireless_Progress();
    void Show_Scan_Progress();

    const WindowContext& context_;
    const TextSource& texts_;
    scan::ScanEnginePort& engine_;
    scan::ScanResults& results_;
    int style_ = 1;
    bool wireless_running_ = false;  // the running (or last) activity was a capture
    int shown_meter_ = -1;           // the meter shown in the wireless tree
    QElapsedTimer scan_clock_;       // since the running wired scan started
    QTimer* close_step_;             // the closing's 100 ms before the worker stops turning
};

}  // namespace gatecraft
