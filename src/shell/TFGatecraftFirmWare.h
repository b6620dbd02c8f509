// The main window: the numbered steps of a commissioning (project, settings,
// network, update), the tool buttons, the open project's name and the
// periodic update check. It owns the process-wide state and the other windows.
#pragma once

#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "shell/app_state.h"

class QLabel;
class QPushButton;
class QTimer;

namespace gatecraft {

class TFNew_Project;
class TFOpenConf;
class TFParGen;
class TFMeter_Bus;
class TFBootSer;
class TFLive_Values;
class TFCompare_Device;
class TFBootTCP;
class TFAbout;
class TFSoftOptions;
class TitleStrip;
class TFScanDecode;
namespace scan {
class ScanStation;
}
class VersionCheck;

class TFGatecraftFirmWare : public QWidget {
    Q_OBJECT
public:
    // Runs the start-up sequence (FormCreate) for `workspace` and `profile`,
    // then creates the other windows in their fixed order.
    TFGatecraftFirmWare(AppState& state, const std::filesystem::path& workspace, int profile,
                        QWidget* parent = nullptr);
    ~TFGatecraftFirmWare() override;

    AppState& state() { return state_; }

    void Btn_Click(QPushButton* button);
    void Set_Lang();
    void Change_Language();
    void Save_Setting();
    void Set_Files();
    void Open_Project();
    void Create_New_Project();
    int Select_Type_410();
    void Update_Device();
    void Timer_UpdateTimer();
    void L_OrvaneClick();
    void LL_UpdateLinkClick(const QString& link);

    // ---- Windows built elsewhere ---------------------------------------------
    // The dispatch reaches the windows of other subsystems only through these
    // members; wiring a window is a change inside its one member.
    void Open_About();            // Btn_Info: TFAbout
    bool Open_SoftOptions();      // Btn_Opz: TFSoftOptions; true when it closed with OK
    void Open_ParGen();           // step 2: TFParGen
    void Open_Meter_Bus();        // step 3: TFMeter_Bus
    bool Compile_Project();       // Update_Device: compile and save the images into bin; false on error
    void Open_BootSer();          // Update_Device, serial path: TFBootSer
    void Open_BootTCP();          // Update_Device, Ethernet path: TFBootTCP
    void Open_Live_Values();      // step 4, beside Update Device: TFLive_Values
    void Open_Report();           // step 4, beside Live Values: the commissioning report as PDF

    // Where Open_Report writes, asked of the user (a save dialog starting at
    // `suggested`); an empty path cancels. Tests replace it.
    std::function<std::filesystem::path(const std::filesystem::path& suggested)> choose_report_file;
    void Open_Compare_Device();   // step 4: TFCompare_Device, the gateway's images against the project
    void Open_ScanDecode(int xml_code_dev, const std::filesystem::path& file_name_mbus, int form_type);
    void Show_Update_Notice(bool newer);  // the timed check's answer

    TitleStrip* Title;
    QLabel* L_SW_Code;
    QLabel* L_SW_Desc;
    QLabel* L_Begin;
    QLabel* L_Name_Conf;
    QLabel* L_Name_Conf_L2;
    QPushButton* Btn_Info;
    QPushButton* Btn_Opz;
    QPushButton* Btn_Close;
    std::array<QLabel*, 8> L_Step{};  // L_Step_1 .. L_Step_8
    QPushButton* Btn_New;
    QPushButton* Btn_Open;
    QPushButton* Btn_Prm_Gen;
    QPushButton* Btn_MBus;
    QPushButton* Btn_CreateBin;
    QPushButton* Btn_ScanDecode;
    QPushButton* Btn_Live_Values;  // an addition beside step 4: what the gateway publishes
    QPushButton* Btn_Report;       // beside it: the commissioning report
    QPushButton* Btn_Compare_Device;  // an addition beside step 4: what the gateway holds against the project
    QLabel* L_Orvane;
    QLabel* LL_Update;
    QTimer* Timer_Update;

    TFNew_Project* FNew_Project = nullptr;
    TFParGen* FParGen = nullptr;
    TFMeter_Bus* FMeter_Bus = nullptr;  // made once: its copy buffers outlive the editor
    TFBootSer* FBootSer = nullptr;
    TFOpenConf* FOpenConf = nullptr;
    TFLive_Values* FLive_Values = nullptr;
    TFCompare_Device* FCompare_Device = nullptr;
    TFScanDecode* FScanDecode = nullptr;
    TFAbout* FAbout = nullptr;
    TFSoftOptions* FSoftOptions = nullptr;
    TFBootTCP* FBootTCP = nullptr;
    // The update check's HTTP client (Check_Version), shared with the options window.
    VersionCheck* Version_Check = nullptr;

signals:
    // Emitted by each member above when the dispatch reaches it, with the
    // window's class name ("TFParGen", "TFBootSer"...); the headless tests and
    // the screenshots follow the dispatch through it.
    void window_requested(const QString& window);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate(const std::filesystem::path& workspace, int profile);
    void Create_Windows();
    void Show_Project_Labels();
    void Apply_Update_Timer();

    AppState& state_;
    bool centred_ = false;
    // The scan engine and its worker live as long as the window that owns them.
    std::unique_ptr<scan::ScanStation> scan_station_;
    bool timed_check_pending_ = false;  // the check's answer belongs to the timer
};

}  // namespace gatecraft
