// Screenshots of the scan window: before a scan, during one (the progress
// list), after it (the tree of slaves with their decoded records), and the
// wireless form of the radio models with meters heard.
#include <QApplication>
#include <QComboBox>
#include <QTreeWidget>

#include "common/profile.h"
#include "scan/TFScanDecode.h"
#include "scan/scan_engine_port.h"
#include "scan/wired_frame.h"
#include "screenshot_registry.h"
#include "shell/app_state.h"

namespace gatecraft::shots {
namespace {

using namespace gatecraft::scan;

// An engine that is always idle and holds what a finished scan found.
class FinishedScan : public ScanEnginePort {
public:
    // Start_Scan only keeps the progress callback so the shot can call it later, and reports
    // success so the window goes on as if a scan had begun; every other argument is ignored.
    bool Start_Scan(TScanType, TSelectHard, const std::string&, int, int, bool, bool, int, bool, uint8_t, bool, int,
                    SlaveListNotify notify) override {
        notify_ = std::move(notify);
        return true;
    }
    // The wireless start works the same way: it keeps the meter callback for the shot to call and
    // reports success.
    bool Start_Scan_Wireless(TSelectHard, const std::string&, uint16_t, int, int, bool, WirelessNotify notify) override {
        wireless_notify_ = std::move(notify);
        return true;
    }
    void Stop_Scan() override {}
    void Abort_Scan() override {}
    bool Insert_Wireless_Key(int, const std::array<uint8_t, kWirelessKeyLength>&) override { return false; }
    // The engine never reports a scan in progress, and its result is always OK; these are the
    // answers the window sees when a shot drives Timer_ScanTimer by hand.
    bool FInScan() const override { return false; }
    int FResult() const override { return kResultOk; }
    void Clear_FInScan() override {}
    void Set_Event_Run() override {}
    void Reset_Event_Run() override {}
    // The lists are returned from the public vectors, so a shot fills slaves or meters before it
    // makes the window read them.
    std::vector<TSlave_MBus> MBus_Slave_List() const override { return slaves; }
    void Clear_Slave_List() override {}
    std::vector<TSlave_wMBus> wMBus_Slave_List() const override { return meters; }
    void Clear_wMBus_Slave_List() override {}
    void Set_wMBus_Enable(int, int, bool) override {}

    // These stay empty until the matching start call runs, so the shots call Btn_StartScanClick
    // before they invoke them.
    SlaveListNotify notify_;
    WirelessNotify wireless_notify_;
    std::vector<TSlave_MBus> slaves;
    std::vector<TSlave_wMBus> meters;
};

// The example answer of the M-Bus documentation: a water meter at primary
// address 2 with identification 12345678, volume and flow.
constexpr const char* kSampleAnswer =
    "68 1F 1F 68 08 02 72 78 56 34 12 24 40 01 07 55 00 00 00 03 13 15 31 00 "
    "DA 02 3B 13 01 8B 60 04 37 18 02 18 16";

// The sample answer is decoded into one slave, then copied as a second slave at primary address 5
// with another secondary address. The tree therefore shows two slaves with identical records.
// Calling front() needs the decode to yield at least one slave.
std::vector<TSlave_MBus> sample_slaves() {
    std::vector<TSlave_MBus> slaves;
    decode_wired_answer(*parse_hex_bytes(kSampleAnswer), slaves);
    TSlave_MBus second = slaves.front();
    second.Primary_Addresss = 5;
    second.Secondary_Addresss = "87654321";
    slaves.push_back(second);
    return slaves;
}

// Pending events are processed before the grab so layout and painting are current. The window is
// hidden afterwards, whether or not the save succeeded.
bool save(QWidget& window, const QString& png) {
    QApplication::processEvents();
    const bool ok = window.grab().save(png);
    window.hide();
    return ok;
}

enum class Moment { Before, During, After };

bool shoot_wired(const QString& png, Moment moment) {
    const int profile = GATECRAFT_PROFILE;
    AppState state;
    state.profile = profile;
    state.software_code = std::string(profile_info(profile).software_code);
    FinishedScan engine;
    ScanResults results;
    TFScanDecode window(state, engine, results);
    window.XML_Code_Dev = profile_info(profile).scan_device_code;
    window.show();
    if (moment != Moment::Before) {
        engine.slaves = sample_slaves();
        window.Btn_StartScanClick();
        // Progress is fed for addresses 0 to 12, which is 13 calls. The third argument is 1 only
        // at 2 and 5, the primary addresses of the two sample slaves.
        for (int a = 0; a <= 12; ++a) engine.notify_(2, a, a == 2 || a == 5 ? 1 : 0, 1);
        QApplication::processEvents();
    }
    if (moment == Moment::After) {
        // One timer tick is run by hand, then the first slave and its first child are expanded.
        // This needs the tick to have put at least one top-level item with a child in the tree.
        window.Timer_ScanTimer();
        window.TV_Slaves->expandItem(window.TV_Slaves->topLevelItem(0));
        window.TV_Slaves->expandItem(window.TV_Slaves->topLevelItem(0)->child(0));
    }
    return save(window, png);
}

// The wireless shot always uses profile 7, whatever GATECRAFT_PROFILE is. It sets Form_Type 1 and
// the second scan method before starting.
bool shoot_wireless(const QString& png) {
    AppState state;
    state.profile = 7;
    state.software_code = std::string(profile_info(7).software_code);
    FinishedScan engine;
    ScanResults results;
    TFScanDecode window(state, engine, results);
    window.XML_Code_Dev = profile_info(7).scan_device_code;
    window.Form_Type = 1;
    window.show();
    window.CB_ScanMethod->setCurrentIndex(1);
    window.Btn_StartScanClick();
    std::vector<TSlave_MBus> wired = sample_slaves();
    // Three meters are built with addresses ending 0, 1 and 2 and RSSI values of -60, -64 and -68.
    // The middle one is marked encrypted and gets no records; the others borrow the wired sample's
    // records.
    for (int i = 0; i < 3; ++i) {
        TSlave_wMBus m;
        m.Message_Type = 0x44;
        m.LLA_Manufacturer = m.ALA_Manufacturer = 0x2C2D;
        m.LLA_Manu_str = m.ALA_Manu_str = "KAM";
        m.LLA_Address = m.ALA_Address = 0x57654320 + i;
        m.LLA_Version = m.ALA_Version = 0x1B;
        m.LLA_DeviceType = m.ALA_DeviceType = 0x16;
        m.RSSI = static_cast<int8_t>(-60 - 4 * i);
        m.DateTime = std::chrono::system_clock::now();
        m.Cripted = i == 1;
        if (!m.Cripted) m.List_Var = wired.front().List_Var;
        engine.meters.push_back(m);
        // Each meter is added to the engine's list before its callback fires, so the list the
        // window reads already holds it.
        engine.wireless_notify_(i, m);
    }
    QApplication::processEvents();
    window.Timer_ScanTimer();
    window.Show_Wireless_Meter(0);
    return save(window, png);
}

// Each registration pairs a shot name with the function that draws it to the given PNG path.
const ShotRegistration before{"tfscandecode_before", [](const QString& png) { return shoot_wired(png, Moment::Before); }};
const ShotRegistration during{"tfscandecode_during", [](const QString& png) { return shoot_wired(png, Moment::During); }};
const ShotRegistration after{"tfscandecode_after", [](const QString& png) { return shoot_wired(png, Moment::After); }};
const ShotRegistration wireless{"tfscandecode_wireless", [](const QString& png) { return shoot_wireless(png); }};

}  // namespace
}  // namespace gatecraft::shots
