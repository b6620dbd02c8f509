// What the scan window asks of the scan engine, under the engine's own names:
// start, stop and abort a wired scan or a wireless capture, enter a key, read
// the flags and the lists of meters found. The program binds it to the engine
// (EnginePort); the window's tests bind it to a scripted stand-in.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scan/mbus_records.h"
#include "scan/scan_engine.h"
#include "scan/wireless_capture.h"
#include "scan/wmbus_slave.h"

namespace gatecraft::scan {

class ScanEnginePort {
public:
    virtual ~ScanEnginePort() = default;

    virtual bool Start_Scan(TScanType ScanT, TSelectHard SelHard, const std::string& IP_COM, int Baud, int Par,
                            bool AppReset, bool SNDNKE, int CutAfter, bool FixCField, uint8_t FixCFieldValue,
                            bool RemoteTimeout, int AppResetByte, SlaveListNotify Proc_Slave_List) = 0;
    virtual bool Start_Scan_Wireless(TSelectHard SelHard, const std::string& IP_COM, uint16_t Port,
                                     int wMBus_Mode, int wMBus_Radio_Channel, bool RemoteTimeout,
                                     WirelessNotify Proc_Wireless) = 0;
    // The timing of the next wired scan: the quick scan (line timing) or the
    // design's. A stand-in without it scans at the design's timing.
    virtual void Set_Quick_Scan(bool quick) {}
    virtual void Stop_Scan() = 0;
    virtual void Abort_Scan() = 0;
    virtual bool Insert_Wireless_Key(int Index, const std::array<uint8_t, kWirelessKeyLength>& Key) = 0;

    virtual bool FInScan() const = 0;
    virtual int FResult() const = 0;
    // How far the running wired scan has got; nothing where it is not known.
    virtual std::optional<ScanProgress> Progress() const { return std::nullopt; }
    // The window's closing: the worker stops turning.
    virtual void Clear_FInScan() = 0;
    virtual void Set_Event_Run() = 0;
    virtual void Reset_Event_Run() = 0;

    // Copies of the lists, taken under the engine's guard.
    virtual std::vector<TSlave_MBus> MBus_Slave_List() const = 0;
    virtual void Clear_Slave_List() = 0;
    virtual std::vector<TSlave_wMBus> wMBus_Slave_List() const = 0;
    virtual void Clear_wMBus_Slave_List() = 0;
    // The wireless tree's check boxes: the meter's flag (variable -1) or one
    // of its variables' flags, written back into the capture's meter.
    virtual void Set_wMBus_Enable(int meter, int variable, bool enable) = 0;
    // How far the wireless capture has got (the window's progress line), and
    // why the last start could not open the capture's port (empty: it opened).
    virtual CaptureProgress wireless_progress() const { return {}; }
    virtual std::string channel_error() const { return {}; }
};

// The port on the engine itself. The wireless capture joins it when the
// engine hosts one; until then a capture does not start.
class EnginePort : public ScanEnginePort {
public:
    explicit EnginePort(TMBusScanDecode& engine) : engine_(engine) {}

    bool Start_Scan(TScanType ScanT, TSelectHard SelHard, const std::string& IP_COM, int Baud, int Par,
                    bool AppReset, bool SNDNKE, int CutAfter, bool FixCField, uint8_t FixCFieldValue,
                    bool RemoteTimeout, int AppResetByte, SlaveListNotify Proc_Slave_List) override {
        return engine_.Start_Scan(ScanT, SelHard, IP_COM, Baud, Par, AppReset, SNDNKE, CutAfter, FixCField,
                                  FixCFieldValue, RemoteTimeout, AppResetByte, std::move(Proc_Slave_List));
    }
    bool Start_Scan_Wireless(TSelectHard SelHard, const std::string& IP_COM, uint16_t Port, int wMBus_Mode,
                             int wMBus_Radio_Channel, bool RemoteTimeout, WirelessNotify Proc_Wireless) override {
        return capture() && capture()->Start_Scan_Wireless(SelHard, IP_COM, Port, wMBus_Mode, wMBus_Radio_Channel,
                                                           RemoteTimeout, std::move(Proc_Wireless));
    }
    void Set_Quick_Scan(bool quick) override { engine_.Set_Quick_Scan(quick); }
    void Stop_Scan() override { engine_.Stop_Scan(); }
    void Abort_Scan() override { engine_.Abort_Scan(); }
    bool Insert_Wireless_Key(int Index, const std::array<uint8_t, kWirelessKeyLength>& Key) override {
        return capture() && capture()->Insert_Wireless_Key(Index, Key);
    }
    bool FInScan() const override { return engine_.FInScan(); }
    int FResult() const override { return engine_.FResult(); }
    std::optional<ScanProgress> Progress() const override { return engine_.Progress(); }
    void Clear_FInScan() override { engine_.Clear_FInScan(); }
    void Set_Event_Run() override { engine_.Event_Run().set(); }
    void Reset_Event_Run() override { engine_.Event_Run().reset(); }
    std::vector<TSlave_MBus> MBus_Slave_List() const override { return engine_.MBus_Slave_List(); }
    void Clear_Slave_List() override { engine_.Clear_Slave_List(); }
    std::vector<TSlave_wMBus> wMBus_Slave_List() const override {
        return capture() ? capture()->wMBus_Slave_List() : std::vector<TSlave_wMBus>{};
    }
    void Clear_wMBus_Slave_List() override {
        if (capture()) capture()->Clear_Meter_List();
    }
    void Set_wMBus_Enable(int meter, int variable, bool enable) override {
        if (capture()) capture()->Set_wMBus_Enable(meter, variable, enable);
    }
    CaptureProgress wireless_progress() const override {
        return capture() ? capture()->progress() : CaptureProgress{};
    }
    std::string channel_error() const override { return engine_.channel_error(); }

private:
    TWirelessCapture* capture() const { return dynamic_cast<TWirelessCapture*>(engine_.wireless()); }

    TMBusScanDecode& engine_;
};

// What the last scans found, held by the program between showings of the
// scan window: the window shows and saves these, with the user's check boxes.
struct ScanResults {
    std::vector<TSlave_MBus> MBus_Slave_List;
    std::vector<TSlave_wMBus> wMBus_Slave_List;
};

}  // namespace gatecraft::scan
