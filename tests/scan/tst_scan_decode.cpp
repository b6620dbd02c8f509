// The scan window driven as an installer would, offscreen, against a scripted
// engine: the wired form (checks before a scan, the progress list fed from
// another thread, the tree, saving with its questions and dialogs, closing)
// and the wireless form of the radio models (grid, tree check boxes, keys).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "../shell/modal_helper.h"
#include "network/network_file.h"
#include "scan/TFScanDecode.h"
#include "scan/TFScanDialogs.h"
#include "scan/scan_engine_port.h"
#include "shell/app_state.h"

using namespace gatecraft;
using namespace gatecraft::scan;
using gatecraft::testing::answer_box;
using gatecraft::testing::when_modal;

namespace {

namespace fs = std::filesystem;

// A stand-in engine: records what the window asks, and lets the test play the
// engine's side (notifications from another thread, the end of a scan).
class ScriptedEngine : public ScanEnginePort {
public:
    // Each field records one argument of Start_Scan, so the tests can check how the window turns
    // its controls into a scan request.
    struct WiredCall {
        TScanType type;
        std::string ip;
        int baud, parity;
        bool app_reset, snd_nke;
        int cut_after;
        bool fix_c;
        uint8_t fix_c_value;
        bool remote;
        int reset_byte;
    };
    struct WirelessCall {
        std::string ip;
        uint16_t port;
        int mode, channel;
        bool remote;
    };

    // Returns false and records nothing while a scan is running. Otherwise it records the call,
    // keeps the slave-list callback for notify_from_worker and marks the scan as running.
    bool Start_Scan(TScanType ScanT, TSelectHard, const std::string& IP_COM, int Baud, int Par, bool AppReset,
                    bool SNDNKE, int CutAfter, bool FixCField, uint8_t FixCFieldValue, bool RemoteTimeout,
                    int AppResetByte, SlaveListNotify Proc_Slave_List) override {
        if (in_scan) return false;
        wired_calls.push_back({ScanT, IP_COM, Baud, Par, AppReset, SNDNKE, CutAfter, FixCField, FixCFieldValue,
                               RemoteTimeout, AppResetByte});
        notify = std::move(Proc_Slave_List);
        in_scan = true;
        return true;
    }
    bool Start_Scan_Wireless(TSelectHard, const std::string& IP_COM, uint16_t Port, int Mode, int Channel,
                             bool Remote, WirelessNotify Proc) override {
        // A set port_error also refuses the start. The window then shows channel_error() to the
        // user.
        if (in_scan || !port_error.empty()) return false;
        wireless_calls.push_back({IP_COM, Port, Mode, Channel, Remote});
        wireless_notify = std::move(Proc);
        in_scan = true;
        return true;
    }
    // Records the setting together with how many wired scans had started by then. A pair like
    // {true, 1} therefore proves the setting came before the second start.
    void Set_Quick_Scan(bool quick) override { quick_before_start.push_back({quick, wired_calls.size()}); }
    void Stop_Scan() override { ++stops; }
    void Abort_Scan() override { ++aborts; }
    bool Insert_Wireless_Key(int Index, const std::array<uint8_t, kWirelessKeyLength>& Key) override {
        keys.emplace_back(Index, Key);
        return true;
    }
    bool FInScan() const override { return in_scan; }
    int FResult() const override { return result; }
    std::optional<ScanProgress> Progress() const override { return progress; }
    // Counts the calls so closingAbortsAndStopsTheWorker can wait for the window to clear the
    // running flag.
    void Clear_FInScan() override { ++clear_in_scan; in_scan = false; }
    void Set_Event_Run() override { event_run = true; }
    void Reset_Event_Run() override { event_run = false; }
    std::vector<TSlave_MBus> MBus_Slave_List() const override { return slaves; }
    void Clear_Slave_List() override { slaves.clear(); }
    std::vector<TSlave_wMBus> wMBus_Slave_List() const override { return meters; }
    void Clear_wMBus_Slave_List() override { meters.clear(); }
    void Set_wMBus_Enable(int meter, int variable, bool enable) override {
        enables.push_back({meter, variable, enable ? 1 : 0});
    }
    CaptureProgress wireless_progress() const override { return capture_progress; }
    std::string channel_error() const override { return port_error; }

    // The engine's worker thread: every notification comes from there.
    void notify_from_worker(const std::vector<std::array<int, 4>>& calls) {
        // Each array holds notify's four arguments. The callbacks run on a separate thread, which
        // is joined before returning, so the window always receives them from outside the GUI
        // thread.
        std::thread([this, calls] {
            for (const auto& c : calls) notify(c[0], c[1], c[2], c[3]);
        }).join();
    }
    // Delivers one wireless meter from a separate thread, in the same way as the wired
    // notifications.
    void wireless_from_listener(int index, const TSlave_wMBus& meter) {
        std::thread([this, index, meter] { wireless_notify(index, meter); }).join();
    }

    // The tests set in_scan and result directly to play the end of a scan. -1 means no result has
    // been given yet.
    std::atomic<bool> in_scan{false};
    std::atomic<int> result{-1};
    bool event_run = false;
    int stops = 0, aborts = 0, clear_in_scan = 0;
    std::vector<std::pair<bool, size_t>> quick_before_start;  // the setting, and how many scans had started
    SlaveListNotify notify;
    WirelessNotify wireless_notify;
    std::vector<WiredCall> wired_calls;
    std::vector<WirelessCall> wireless_calls;
    std::vector<std::pair<int, std::array<uint8_t, kWirelessKeyLength>>> keys;
    std::vector<std::array<int, 3>> enables;
    std::vector<TSlave_MBus> slaves;
    std::optional<ScanProgress> progress;
    std::vector<TSlave_wMBus> meters;
    CaptureProgress capture_progress;
    std::string port_error;  // a start fails with it
};

// Every variable gets the same fixed VIF, DIF and raw data. The tree test checks these fields as
// "VIF = $13" and "DATA = $78563412", and data_field is stored in dimension.
TVariable_MBus variable(const std::string& desc, const std::string& value, uint8_t data_field = 4) {
    TVariable_MBus v;
    v.Desc_Type_Data = desc;
    v.ValueStr = value;
    v.dimension = data_field;
    v.nbyte = 4;
    v.VIF = 0x13;
    v.DIF = "$04";
    v.totdati = "78563412";
    return v;
}

// Manufacture 0x2C2D is 11309 in decimal, which is why the tree line reads "KAM(11309)".
TSlave_MBus slave(int primary, const std::string& id) {
    TSlave_MBus s;
    s.Primary_Addresss = static_cast<uint16_t>(primary);
    s.Secondary_Addresss = id;
    s.Manufacture = 0x2C2D;
    s.descManufacture = "KAM";
    s.Version = 8;
    s.Medium = 4;
    s.List_Var = {variable("Volume m3", "12345.678"), variable("Energy Wh", "1000")};
    return s;
}

// Both address layers carry the same values, so both groups of grid columns read the same. 0x1B
// shows as 27 and 0x16 as 22. An encrypted meter gets no variables. A readable one gets three,
// with an idle filler (Real_Wireless_Var false) in the middle, which the tree and the save treat
// differently.
TSlave_wMBus wireless_meter(bool cripted) {
    TSlave_wMBus m;
    m.Message_Type = 0x44;
    m.LLA_Manufacturer = m.ALA_Manufacturer = 0x2C2D;
    m.LLA_Manu_str = m.ALA_Manu_str = "KAM";
    m.LLA_Address = m.ALA_Address = 0x57654321;
    m.LLA_Version = m.ALA_Version = 0x1B;
    m.LLA_DeviceType = m.ALA_DeviceType = 0x16;
    m.RSSI = -66;
    m.Cripted = cripted;
    if (!cripted) {
        TVariable_MBus filler;
        filler.Real_Wireless_Var = false;
        m.List_Var = {variable("Volume m3", "1.5"), filler, variable("Flow", "2")};
    }
    return m;
}

QStringList list_lines(QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
}

// Runs `action` and answers each message box it raises with `button` (a box
// without it with OK); returns their texts in order.
QStringList boxes_during(QMessageBox::StandardButton button, const std::function<void()>& action) {
    QStringList seen;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&seen, button] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen << box->text();
            QAbstractButton* b = box->button(button);
            (b ? b : box->button(QMessageBox::Ok))->click();
        }
    });
    timer.start();
    action();
    return seen;
}

}  // namespace

class TstScanDecode : public QObject {
    Q_OBJECT

private:
    // The window holds references to state_, engine_ and results_. That is why cleanup destroys w_
    // before init replaces the engine and results for the next test.
    AppState state_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ScriptedEngine> engine_;
    std::unique_ptr<ScanResults> results_;
    std::unique_ptr<TFScanDecode> w_;

    fs::path file(const char* name) const { return fs::path(dir_->path().toStdString()) / name; }

    // A window as the main window opens it for `profile`.
    void open(int profile) {
        // Profiles 6, 7 and 1007 open the radio form (Form_Type 1). Only profile 7 uses device
        // code 14.
        const bool radio = profile == 6 || profile == 7 || profile == 1007;
        state_.profile = profile;
        state_.software_code = "CFG";
        state_.pargen_file = file("ParGen.xml");
        w_ = std::make_unique<TFScanDecode>(state_, *engine_, *results_);
        w_->XML_Code_Dev = profile == 7 ? 14 : 1;
        w_->Form_Type = radio ? 1 : 0;
        w_->FileName_MBus = file("M_Bus.xml");
        w_->show();
        // Many checks depend on isVisible(), which stays false until the window has actually been
        // shown.
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    }

    // A wired scan that found `slaves`, ended and shown as the tree.
    void scan_found(std::vector<TSlave_MBus> slaves) {
        // Plays the whole scan with no waiting: the start click, then the engine's finish with
        // result 1. The timer slot is called directly instead of waiting up to 1000 ms for it, and
        // style 3 is the tree view.
        QTest::mouseClick(w_->Btn_StartScan, Qt::LeftButton);
        engine_->slaves = std::move(slaves);
        engine_->in_scan = false;
        engine_->result = 1;
        w_->Timer_ScanTimer();
        QCOMPARE(w_->Style(), 3);
    }

private slots:
    // Each test gets its own temporary folder, engine and results, so files written by one test
    // never reach the next.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        engine_ = std::make_unique<ScriptedEngine>();
        results_ = std::make_unique<ScanResults>();
    }
    void cleanup() { w_.reset(); }

    void profile1ShowsNoWirelessControlInAnyStyle() {
        open(1);
        for (int style : {1, 2, 3}) {
            w_->Set_Style(style);
            for (QWidget* c : std::initializer_list<QWidget*>{w_->CB_ScanMethod, w_->E_Port, w_->CB_Mode,
                                                              w_->CB_RadioChannel, w_->P_Wireless}) {
                QVERIFY2(!c->isVisible(), qPrintable(c->objectName()));
            }
        }
        w_->Set_Style(1);
        QVERIFY(w_->Btn_StartScan->isVisible());
        QVERIFY(!w_->Btn_StopScan->isVisible() && !w_->Btn_SaveConf->isVisible());
        QVERIFY(!w_->CB_SelHard->isEnabled());
        QCOMPARE(w_->CB_Baud->currentText(), QStringLiteral("2400"));
        QCOMPARE(w_->CB_Parity->currentText(), QStringLiteral("EVEN"));
        QCOMPARE(w_->E_CutAfter->text(), QStringLiteral("3"));
        // Opening the window has already set the engine's run event.
        QVERIFY(engine_->event_run);
    }

    void addressComesFromParGenAndDotMovesOn() {
        std::ofstream(file("ParGen.xml")) << "<ParGen><IP_1>127</IP_1><IP_2>0</IP_2><IP_4>9</IP_4></ParGen>";
        open(1);
        QCOMPARE(w_->E_IP[0]->text(), QStringLiteral("127"));
        QCOMPARE(w_->E_IP[1]->text(), QStringLiteral("0"));
        // ParGen.xml has no IP_3 entry, so the third field keeps the text it already had.
        QCOMPARE(w_->E_IP[2]->text(), QStringLiteral("2"));  // missing: left as it was
        QCOMPARE(w_->E_IP[3]->text(), QStringLiteral("9"));
        w_->E_IP[0]->setFocus();
        w_->E_IP[0]->clear();
        // The '.' is not kept in the field and moves the focus on to the next field, as when
        // typing an address.
        QTest::keyClicks(w_->E_IP[0], QStringLiteral("12."));
        QCOMPARE(w_->E_IP[0]->text(), QStringLiteral("12"));
        QVERIFY(w_->E_IP[1]->hasFocus());
    }

    void startScanChecksBeforeStarting() {
        open(1);
        engine_->in_scan = true;
        QCOMPARE(answer_box(QMessageBox::Ok, [&] { w_->Btn_StartScanClick(); }),
                 QStringLiteral("Another Scan Operation in Progress. Try again when finish"));
        engine_->in_scan = false;
        w_->CB_AppReset->setChecked(true);
        // The values are above 255, not a number, and negative. The check only runs because the
        // Reset box is ticked.
        for (const char* refused : {"256", "1a", "-1"}) {
            w_->E_AppResetByte->setText(QLatin1String(refused));
            QCOMPARE(answer_box(QMessageBox::Ok, [&] { w_->Btn_StartScanClick(); }),
                     QStringLiteral("Send Reset Application Byte must be betwwen 0 to 255 or empty"));
        }
        QVERIFY(engine_->wired_calls.empty());
        QCOMPARE(w_->Style(), 1);

        w_->E_AppResetByte->clear();
        // ScanBy index 1 means a secondary-address scan, and baud index 5 gives 9600. The IP is
        // the window's default, because no ParGen.xml was written for this test.
        w_->CB_ScanBy->setCurrentIndex(1);
        w_->CB_Baud->setCurrentIndex(5);
        w_->CB_SNDNKE->setChecked(true);
        w_->E_CutAfter->setText(QStringLiteral("many"));
        w_->CB_FixCField->setChecked(true);
        w_->CB_FixCValue->setCurrentIndex(1);
        w_->CB_RemoteScan->setChecked(true);
        w_->Btn_StartScanClick();
        QCOMPARE(engine_->wired_calls.size(), size_t(1));
        const auto& c = engine_->wired_calls[0];
        QVERIFY(c.type == TScanType::saSecondaryAddress);
        QCOMPARE(c.ip, std::string("192.168.2.205"));
        QCOMPARE(c.baud, 9600);
        QCOMPARE(c.parity, 1);
        QVERIFY(c.app_reset && c.snd_nke && c.fix_c && c.remote);
        QCOMPARE(c.reset_byte, -1);     // empty field: the reset without a byte
        QCOMPARE(c.cut_after, 3);       // not a number: 3
        QCOMPARE(int(c.fix_c_value), 1);
        QCOMPARE(w_->Style(), 2);
        QVERIFY(w_->Btn_StopScan->isVisible() && w_->Btn_AbortScan->isVisible() && w_->LB_Device->isVisible());
        QCOMPARE(w_->L_Progress->text(), QStringLiteral("Scan in Progress..."));
        QVERIFY(w_->Timer_Scan->isActive());

        // Stop and Abort each reach the engine exactly once.
        w_->Btn_StopScanClick();
        w_->Btn_AbortScanClick();
        QCOMPARE(engine_->stops, 1);
        QCOMPARE(engine_->aborts, 1);
    }

    // The quick scan is off unless its box is checked, and is set before the scan starts.
    void quickScanBoxSetsTheTiming() {
        open(1);
        QCOMPARE(w_->CB_QuickScan->text(), QStringLiteral("Quick scan (line timing)"));
        QVERIFY(w_->CB_QuickScan->isVisible() && !w_->CB_QuickScan->isChecked());
        w_->Btn_StartScanClick();
        engine_->in_scan = false;
        w_->CB_QuickScan->setChecked(true);
        w_->Btn_StartScanClick();
        QCOMPARE(engine_->wired_calls.size(), size_t(2));
        // Each start is preceded by its own Set_Quick_Scan call: false before the first start (0
        // started) and true before the second (1 started).
        QCOMPARE(engine_->quick_before_start, (std::vector<std::pair<bool, size_t>>{{false, 0}, {true, 1}}));
    }

    void primaryScanListsEveryAddressInItsColour() {
        open(1);
        w_->Btn_StartScanClick();
        std::vector<std::array<int, 4>> calls{{1, 0, 0, 1}};
        // The first notify argument is 1 for start, 2 for one address and 3 for the end. In a
        // primary scan the third argument is the found flag, and the fourth (1) marks the scan as
        // primary. Only addresses 1 and 5 are found.
        for (int a = 0; a <= 250; ++a) calls.push_back({2, a, a == 1 || a == 5 ? 1 : 0, 1});
        calls.push_back({3, 0, 0, 1});
        engine_->notify_from_worker(calls);
        // There are 253 notifications but only 251 rows. The start and end of a primary scan add
        // no rows, so the rows cover addresses 0 to 250.
        QTRY_COMPARE(w_->LB_Device->count(), 251);
        const QStringList lines = list_lines(w_->LB_Device);
        QCOMPARE(lines[0], QStringLiteral("ID = 0\t[NOT FOUND]"));
        QCOMPARE(lines[1], QStringLiteral("ID = 1\t"));
        QCOMPARE(lines[250], QStringLiteral("ID = 250\t[NOT FOUND]"));
        int blue = 0;
        for (int i = 0; i < w_->LB_Device->count(); ++i) {
            const QColor c = w_->LB_Device->item(i)->foreground().color();
            if (c == QColor(0, 0, 255)) ++blue;
            else QCOMPARE(c, QColor(255, 0, 0));
        }
        QCOMPARE(blue, 2);
    }

    // With scan kind 2, the start and end notifications do produce lines. The address is printed
    // as eight hex digits, so 0x42 becomes 00000042.
    void secondarySearchLines() {
        open(1);
        w_->Btn_StartScanClick();
        engine_->notify_from_worker({{1, 0, 0, 2}, {2, 0x12345678, 1, 2}, {2, 0x00000042, 1, 2}, {3, 0, 0, 2}});
        QTRY_COMPARE(w_->LB_Device->count(), 4);
        QCOMPARE(list_lines(w_->LB_Device),
                 (QStringList{"Start Scan By Secondary Address", "ID = 12345678", "ID = 00000042",
                              "Finish Scan By Secondary Address"}));
    }

    void scanEndShowsTheTreeOfSlaves() {
        open(1);
        w_->Btn_StartScanClick();
        engine_->slaves = {slave(1, "12345678"), slave(5, "87654321")};
        // While the engine runs the timer keeps watching.
        w_->Timer_ScanTimer();
        QCOMPARE(w_->Style(), 2);
        QVERIFY(w_->Timer_Scan->isActive());
        engine_->in_scan = false;
        engine_->result = 1;
        // This time the window's own timer, not a direct call, notices the end of the scan.
        QTRY_COMPARE_WITH_TIMEOUT(w_->Style(), 3, 3000);  // the 1000 ms timer itself
        QVERIFY(w_->Btn_NewScan->isVisible() && w_->Btn_SaveConf->isVisible() && w_->Btn_SaveNodeAdd->isVisible());
        QCOMPARE(w_->L_Progress->text(), QStringLiteral("Number of Slaves"));
        QCOMPARE(w_->L_NumSlaves->text(), QStringLiteral("2"));
        QCOMPARE(w_->TV_Slaves->topLevelItemCount(), 2);
        QTreeWidgetItem* top = w_->TV_Slaves->topLevelItem(0);
        QCOMPARE(top->text(0), QStringLiteral("Primary Address = 1 - Secondary Address = 12345678 - "
                                              "Manufacturer = KAM(11309) - Version = 8 - Type = 4"));
        QCOMPARE(top->checkState(0), Qt::Checked);
        QCOMPARE(top->childCount(), 2);
        QTreeWidgetItem* var = top->child(0);
        QCOMPARE(var->text(0), QStringLiteral("Value = 12345.678 - Type = Volume m3 (U0S0T0)"));
        QCOMPARE(var->checkState(0), Qt::Checked);
        // Each variable expands into 12 detail lines, from the storage number down to the raw
        // data.
        QCOMPARE(var->childCount(), 12);
        QCOMPARE(var->child(0)->text(0), QStringLiteral("Storage Number = 0"));
        QCOMPARE(var->child(8)->text(0), QStringLiteral("VIF = $13"));
        QCOMPARE(var->child(11)->text(0), QStringLiteral("DATA = $78563412"));

        // A new scan returns to the idle style and empties the shared results.
        w_->Btn_NewScanClick();
        QCOMPARE(w_->Style(), 1);
        QVERIFY(results_->MBus_Slave_List.empty());
    }

    // While the scan runs the window shows how far it has got; a search that
    // stopped early says why and shows what it read; the save's message says
    // how many values go out without their power of ten.
    void progressEarlyEndAndUnscaledSummary() {
        open(1);
        QTest::mouseClick(w_->Btn_StartScan, Qt::LeftButton);
        engine_->in_scan = true;
        ScanProgress p;
        p.running = true;
        p.address = 16;
        p.meters_found = 1;
        engine_->progress = p;
        w_->Timer_ScanTimer();
        QVERIFY(w_->L_ScanProgress->isVisible());
        // Address 16 is the 17th of the 251 addresses 0 to 250. 17 × 100 / 251 = 6.77, shown
        // truncated as 6 %.
        QVERIFY2(w_->L_ScanProgress->text().startsWith("Primary scan of 0-250, meters found: 1, address 16: 17 of 251 (6 %)"),
                 qPrintable(w_->L_ScanProgress->text()));

        TSlave_MBus s = slave(3, "12345678");
        // An exponent of -3 makes this value one of those published unscaled, which the save
        // message below counts as 1.
        s.List_Var[0].exponent = -3;
        engine_->slaves = {s};
        engine_->in_scan = false;
        // This result ends the scan with an explanation, but the window still moves on to the tree
        // with what was read.
        engine_->result = kResultUnreadableSelections;
        QCOMPARE(answer_box(QMessageBox::Ok, [&] { w_->Timer_ScanTimer(); }),
                 QStringLiteral("The secondary search stopped: the converter acknowledged 50 selections in a row from "
                                "which no meter could be read. The meters read so far are kept."));
        QCOMPARE(w_->Style(), 3);
        QCOMPARE(w_->TV_Slaves->topLevelItemCount(), 1);
        const QString saved = answer_box(QMessageBox::Ok, [&] { w_->Btn_SaveConfClick(); });
        QVERIFY2(saved.startsWith("Configuration saved!"), qPrintable(saved));
        QVERIFY2(saved.contains("\n\n1 value(s) are published as the meter's integer"), qPrintable(saved));
    }

    void analyzerNotFound() {
        open(1);
        w_->Btn_StartScanClick();
        engine_->in_scan = false;
        // Result 2 means the analyzer was not found, and the window goes back to idle instead of
        // showing a tree.
        engine_->result = 2;
        QCOMPARE(answer_box(QMessageBox::Ok, [&] { w_->Timer_ScanTimer(); }),
                 QStringLiteral("Error! Device Analyzer not found"));
        QCOMPARE(w_->Style(), 1);
    }

    void saveNewFileWithUncheckedValue() {
        open(1);
        scan_found({slave(1, "12345678"), slave(5, "87654321")});
        w_->TV_Slaves->topLevelItem(0)->child(1)->setCheckState(0, Qt::Unchecked);
        w_->TV_Slaves->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(answer_box(QMessageBox::Ok, [&] { w_->Btn_SaveConfClick(); }),
                 QStringLiteral("Configuration saved! To do a new Scan press \"New Scan\" button otherwise press "
                                "top-right \"X\" to close the page"));
        // Unchecking does not remove anything: the unchecked slave and variable are still written,
        // only with Enable cleared.
        Network net = load_network(file("M_Bus.xml"), 1);
        QCOMPARE(net.size(), size_t(2));
        QCOMPARE(int(net[0].Enable), 1);
        QCOMPARE(int(net[1].Enable), 0);
        QVERIFY(net[0].Var_List[0].Enable);
        QVERIFY(!net[0].Var_List[1].Enable);
        QCOMPARE(net[0].Var_List[1].Modbus_Register, 3);  // normal mode: registers all the same
        QCOMPARE(int(net[0].Cut_After), 2);
    }

    // No replaces without a start register; Yes asks for one and appends;
    // Cancel leaves the file as it was.
    void saveOverAnExistingFile() {
        open(1);
        scan_found({slave(1, "12345678")});
        // The first save creates M_Bus.xml, so the following saves find an existing file.
        QCOMPARE(answer_box(QMessageBox::Ok, [&] { w_->Btn_SaveConfClick(); }).isEmpty(), false);

        bool asked_register = false;
        auto register_dialog = when_modal<TFScanModbusStart>([&](TFScanModbusStart*) { asked_register = true; });
        // Answering No replaces the file without asking for a start register, so it still holds
        // one slave.
        QStringList boxes = boxes_during(QMessageBox::No, [&] { w_->Btn_SaveConfClick(); });
        QCOMPARE(boxes.size(), 2);  // the question, then "Configuration saved!"
        QCOMPARE(boxes[0], QStringLiteral("File XML already exists. Do you want to add to this file?"));
        QVERIFY(!asked_register);
        QCOMPARE(load_network(file("M_Bus.xml"), 1).size(), size_t(1));

        // The register dialog first refuses 0 with a message box, then accepts 100. The appended
        // slave's first variable starts at register 100.
        auto start = when_modal<TFScanModbusStart>([&](TFScanModbusStart* d) {
            d->E_StartModAdd->setText(QStringLiteral("0"));
            d->Btn_OK->click();  // refused: the box is answered below
            d->E_StartModAdd->setText(QStringLiteral("100"));
            d->Btn_OK->click();
        });
        boxes = boxes_during(QMessageBox::Yes, [&] { w_->Btn_SaveConfClick(); });
        QCOMPARE(boxes.size(), 3);
        QCOMPARE(boxes[1], QStringLiteral("Error!! The Star Modbus Address must be between 1 and 65535"));
        Network net = load_network(file("M_Bus.xml"), 1);
        QCOMPARE(net.size(), size_t(2));
        QCOMPARE(net[1].Var_List[0].Modbus_Register, 100);

        const std::string before = [&] {
            std::ifstream in(file("M_Bus.xml"));
            return std::string(std::istreambuf_iterator<char>(in), {});
        }();
        // Cancel on the question leaves every byte of the file as it was.
        boxes_during(QMessageBox::Cancel, [&] { w_->Btn_SaveConfClick(); });
        std::ifstream in(file("M_Bus.xml"));
        QCOMPARE(std::string(std::istreambuf_iterator<char>(in), {}), before);
    }

    void saveNodeAddressesChecksEveryRow() {
        open(1);
        scan_found({slave(1, "12345678"), slave(5, "87654321")});
        QStringList ids;
        // Rows are labelled "primary - secondary", and each start column defaults to 1. 60000 is
        // refused as out of range and then an empty cell is refused, before 100 and 200 are
        // accepted with node state and identification number switched on.
        auto dialog = when_modal<TFModbusStartAdd_SD>([&](TFModbusStartAdd_SD* d) {
            for (int r = 0; r < d->SG_Start->rowCount(); ++r) ids << d->SG_Start->item(r, 0)->text();
            QCOMPARE(d->SG_Start->item(1, 1)->text(), QStringLiteral("1"));
            d->SG_Start->item(1, 1)->setText(QStringLiteral("60000"));
            d->Btn_OK->click();
            d->SG_Start->item(0, 1)->setText(QString());
            d->Btn_OK->click();
            d->SG_Start->item(0, 1)->setText(QStringLiteral("100"));
            d->SG_Start->item(1, 1)->setText(QStringLiteral("200"));
            d->CB_NodeState->setChecked(true);
            d->CB_IdeNum->setChecked(true);
            d->Btn_OK->click();
        });
        const QStringList boxes = boxes_during(QMessageBox::Ok, [&] { w_->Btn_SaveNodeAddClick(); });
        QCOMPARE(ids, (QStringList{"1 - 12345678", "5 - 87654321"}));
        QCOMPARE(boxes.mid(0, 2), (QStringList{"Error row 2!! Modbus Start Address must be between 1 and 59999",
                                               "Error row 1!! Modbus Start Address cannot be empty"}));
        QCOMPARE(boxes.size(), 3);
        Network net = load_network(file("M_Bus.xml"), 1);
        // The numbers are laid out from the start register. Node state takes 100 and the
        // identification number 101 to 102, so the first variable lands on 103. For the second
        // slave: 200, 201 to 202, 203 to 204, and the second variable on 205.
        QCOMPARE(net[0].Node_State, 100);
        QCOMPARE(net[0].Ident_Num, 101);
        QCOMPARE(net[0].Var_List[0].Modbus_Register, 103);
        QCOMPARE(net[1].Node_State, 200);
        QCOMPARE(net[1].Var_List[1].Modbus_Register, 205);
    }

    void closingAbortsAndStopsTheWorker() {
        open(1);
        w_->Btn_StartScanClick();
        // Closing during a scan aborts it and stops the timer. The run event is only reset later,
        // once the running flag has been cleared, which is why QTRY is used.
        w_->close();
        QCOMPARE(engine_->aborts, 1);
        QVERIFY(!w_->Timer_Scan->isActive());
        QVERIFY(engine_->event_run);
        QTRY_COMPARE(engine_->clear_in_scan, 1);
        QVERIFY(!engine_->in_scan);
        QVERIFY(!engine_->event_run);
        // Shown again: the worker turns again and the window is idle.
        w_->show();
        // Showing the window again sets the run event once more and returns to idle.
        QVERIFY(engine_->event_run);
        QCOMPARE(w_->Style(), 1);
    }

    // ---- The wireless form (profile 7) ------------------------------------------

    void wirelessLayout() {
        open(7);
        QVERIFY(w_->CB_ScanMethod->isVisible());
        QVERIFY(w_->CB_ScanBy->isVisible() && !w_->E_Port->isVisible());
        // Method index 1 is the wireless capture. It shows the port, mode and channel controls and
        // hides the wired ones.
        w_->CB_ScanMethod->setCurrentIndex(1);
        for (QWidget* c : std::initializer_list<QWidget*>{w_->E_Port, w_->CB_Mode, w_->CB_RadioChannel,
                                                          w_->CB_CheckBCD, w_->CB_RemoteScan}) {
            QVERIFY2(c->isVisible(), qPrintable(c->objectName()));
        }
        for (QWidget* c : std::initializer_list<QWidget*>{w_->CB_ScanBy, w_->CB_Baud, w_->CB_Parity,
                                                          w_->CB_AppReset, w_->CB_SNDNKE, w_->E_CutAfter,
                                                          w_->CB_FixCField}) {
            QVERIFY2(!c->isVisible(), qPrintable(c->objectName()));
        }
        QCOMPARE(w_->E_Port->text(), QStringLiteral("502"));
        QCOMPARE(w_->CB_RadioChannel->itemText(6), QStringLiteral("0 @ 19200 bps"));
    }

    void wirelessCaptureFillsGridAndTree() {
        open(7);
        w_->CB_ScanMethod->setCurrentIndex(1);
        // Mode index 3 is passed to the engine as 17. The port "port" is not a number, and the
        // engine receives 65535 for it.
        w_->CB_Mode->setCurrentIndex(3);  // N2
        w_->CB_RadioChannel->setCurrentIndex(4);
        w_->E_Port->setText(QStringLiteral("port"));
        w_->Btn_StartScanClick();
        QCOMPARE(engine_->wireless_calls.size(), size_t(1));
        QCOMPARE(engine_->wireless_calls[0].mode, 17);
        QCOMPARE(engine_->wireless_calls[0].channel, 4);
        QCOMPARE(int(engine_->wireless_calls[0].port), 65535);
        QCOMPARE(w_->Style(), 4);
        QVERIFY(w_->P_Wireless->isVisible() && w_->Btn_AbortScan->isVisible());

        engine_->wireless_from_listener(1, wireless_meter(true));
        engine_->wireless_from_listener(0, wireless_meter(false));
        // The meters arrive as index 1 and then index 0, yet row 0 holds index 0. So rows follow
        // the index, and the first column shows index + 1.
        QTRY_COMPARE(w_->SG_Meters->rowCount(), 2);
        QTRY_VERIFY(w_->SG_Meters->item(0, 0) != nullptr);
        const QStringList expected{"1", "", "0x44", "KAM(2C2D)", "57654321", "27 (1B)", "22 (16)",
                                   "KAM(2C2D)", "57654321", "27 (1B)", "22 (16)", "-66"};
        for (int c = 0; c < expected.size(); ++c) {
            if (c == 1) continue;  // the time of reception
            QCOMPARE(w_->SG_Meters->item(0, c)->text(), expected[c]);
        }
        // In the manufacturer column the readable meter's row is green and the encrypted one's
        // red. Only the encrypted row's image in column 12 carries the cripted property.
        QCOMPARE(w_->SG_Meters->item(0, 3)->background().color(), QColor(0xA8, 0xFF, 0xA8));
        QCOMPARE(w_->SG_Meters->item(1, 3)->background().color(), QColor(0xFF, 0xBB, 0xB9));
        QCOMPARE(w_->SG_Meters->item(0, 0)->background().style(), Qt::NoBrush);
        auto* image = qobject_cast<QLabel*>(w_->SG_Meters->cellWidget(1, 12));
        QVERIFY(image && image->alignment() == Qt::AlignCenter && image->property("cripted").toBool());

        // The encrypted meter's header ends in CRIPTED!! and has no variables under it.
        w_->Show_Wireless_Meter(1);
        QCOMPARE(w_->TV_Wireless->topLevelItem(0)->text(0),
                 QStringLiteral("Manufacturer = KAM - Address = 57654321 - Version = 27 - Device Type = 22 - CRIPTED!!"));
        w_->Show_Wireless_Meter(0);
        QTreeWidgetItem* top = w_->TV_Wireless->topLevelItem(0);
        QVERIFY(top->text(0).endsWith(QStringLiteral("Device Type = 22 - ")));
        QCOMPARE(top->childCount(), 3);
        QCOMPARE(top->child(1)->text(0), QStringLiteral("Idle Filler"));
        QCOMPARE(top->child(2)->childCount(), 12);
        // Unchecking the third variable sends (meter 0, variable 2, off). Unchecking the meter
        // sends variable -1 for the whole meter. Both also change the shared results.
        top->child(2)->setCheckState(0, Qt::Unchecked);
        top->setCheckState(0, Qt::Unchecked);
        QCOMPARE(engine_->enables.size(), size_t(2));
        QCOMPARE(engine_->enables[0], (std::array<int, 3>{0, 2, 0}));
        QCOMPARE(engine_->enables[1], (std::array<int, 3>{0, -1, 0}));
        QVERIFY(!results_->wMBus_Slave_List[0].List_Var[2].Enable);
        QVERIFY(!results_->wMBus_Slave_List[0].Enable);
    }

    void keyDialogRefusesThenHandsTheKeyOver() {
        open(7);
        w_->CB_ScanMethod->setCurrentIndex(1);
        w_->Btn_StartScanClick();
        engine_->wireless_from_listener(0, wireless_meter(false));
        engine_->wireless_from_listener(1, wireless_meter(true));
        QTRY_COMPARE(w_->SG_Meters->rowCount(), 2);

        // A readable meter asks for no key.
        bool opened = false;
        {
            auto none = when_modal<TFInsertKeyWireless>([&](TFInsertKeyWireless* d) { opened = true; d->reject(); });
            // Double-clicking a readable meter's row opens no key dialog.
            w_->SG_MetersDblClick(0, w_->mapToGlobal(QPoint(10, 10)));
        }
        QVERIFY(!opened);

        QStringList errors;
        QPoint shown_at;
        auto key = when_modal<TFInsertKeyWireless>([&](TFInsertKeyWireless* d) {
            shown_at = d->pos();
            d->E_Key->clear();
            // 31 digits give the length error, and adding G gives the character error. After a
            // backspace, "fz" fills the 32nd digit and the z is not taken.
            QTest::keyClicks(d->E_Key, QStringLiteral("000102030405060708090a0b0c0d0e0"));  // 31
            errors << answer_box(QMessageBox::Ok, [&] { d->Btn_OK->click(); });
            QTest::keyClicks(d->E_Key, QStringLiteral("G"));
            errors << answer_box(QMessageBox::Ok, [&] { d->Btn_OK->click(); });
            d->E_Key->backspace();
            QTest::keyClicks(d->E_Key, QStringLiteral("fz"));  // one more than 32 is not taken
            d->Btn_OK->click();
        });
        const QPoint corner = w_->frameGeometry().bottomRight();
        // The double-click point is the window's bottom-right corner, yet the dialog must still
        // open inside the window.
        w_->SG_MetersDblClick(1, corner);
        QCOMPARE(errors, (QStringList{"Error!! The Key must contain 16 bytes (32 characters in HEX)",
                                      "Error!! Acceptable characters are from 0 to 9 and from A to F"}));
        QVERIFY(w_->frameGeometry().contains(shown_at));
        QCOMPARE(engine_->keys.size(), size_t(1));
        QCOMPARE(engine_->keys[0].first, 1);
        // The hex digits typed in are turned into bytes pairwise, so the last pair, 0F, becomes
        // 0xF. The key goes to the engine with the meter's index 1.
        std::array<uint8_t, 16> expected{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xF};
        QVERIFY(engine_->keys[0].second == expected);
        // The text stays for the next key.
        QCOMPARE(w_->FInsertKeyWireless->E_Key->text(), QStringLiteral("000102030405060708090A0B0C0D0E0F"));
    }

    // The radio module's set-up shows how far it got; a port that cannot be
    // opened is said with the system's words.
    void wirelessSetUpProgressAndPortError() {
        open(7);
        w_->CB_ScanMethod->setCurrentIndex(1);
        engine_->port_error = "The address is protected";
        // The engine refuses to start, and the box quotes the engine's channel_error text. The
        // window stays idle.
        QCOMPARE(boxes_during(QMessageBox::Ok, [&] { w_->Btn_StartScanClick(); }),
                 QStringList{"The capture's port could not be opened: The address is protected"});
        QCOMPARE(w_->Style(), 1);
        engine_->port_error.clear();
        w_->Btn_StartScanClick();
        engine_->capture_progress = {CapturePhase::setup, 40, 197, false};
        w_->Timer_ScanTimer();
        QVERIFY(w_->L_WirelessProgress->isVisible());
        // 40 of 197 is 20.3 %, shown truncated as 20 %.
        QCOMPARE(w_->L_WirelessProgress->text(), QStringLiteral("Setting up the radio module: 40 / 197 (20 %)"));
        engine_->capture_progress = {CapturePhase::listening, 0, 0, false};
        w_->Timer_ScanTimer();
        // Once the module is listening, the set-up label is cleared.
        QVERIFY(w_->L_WirelessProgress->text().isEmpty());
    }

    void wirelessSaveWritesTheMeters() {
        open(7);
        w_->CB_ScanMethod->setCurrentIndex(1);
        w_->Btn_StartScanClick();
        TSlave_wMBus keyed = wireless_meter(false);
        keyed.Enable_Key = true;
        keyed.Key.fill(0xAB);
        engine_->meters = {keyed};
        engine_->in_scan = false;
        engine_->result = 1;
        w_->Timer_ScanTimer();
        // The end of a wireless capture gives style 5, and the grid is rebuilt from the engine's
        // meter list.
        QCOMPARE(w_->Style(), 5);
        QCOMPARE(w_->SG_Meters->rowCount(), 1);
        answer_box(QMessageBox::Ok, [&] { w_->Btn_SaveConfClick(); });
        Network net = load_network(file("M_Bus.xml"), 7);
        QCOMPARE(net.size(), size_t(1));
        QVERIFY(is_wireless_node(net[0], 7));
        // 0x57654321 is written in decimal as 1466254113, and each key byte 0xAB as 171.
        QCOMPARE(net[0].wMBus_Add, std::string("1466254113"));
        QCOMPARE(net[0].wMBus_Key[15], std::string("171"));
        QCOMPARE(net[0].Var_List.size(), size_t(2));  // the idle filler is not written
        // The second written variable keeps the place it had in the meter's list when the filler
        // is counted: third.
        QCOMPARE(int(net[0].Var_List[1].Position), 3);
    }
};

QTEST_MAIN(TstScanDecode)
#include "tst_scan_decode.moc"
