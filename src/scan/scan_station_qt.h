// The program's one scan engine with what it runs on: the steady clock, the
// thread sleep, the converter's UDP channel, the wireless capture it hosts
// and the worker thread that turns the engine while the scan window is open. The scan window reaches it
// through port().
#pragma once

#include "scan/scan_engine.h"
#include "scan/scan_engine_port.h"
#include "scan/scan_transport.h"
#include "scan/scan_worker.h"
#include "scan/udp_channel_qt.h"
#include "scan/wireless_capture.h"

namespace gatecraft::scan {

class ScanStation {
public:
    ScanStation()
        : engine_(clock_, sleeper_, channel_), capture_(attach_wireless_capture(engine_)), port_(engine_),
          worker_(engine_) {}
    ScanStation(const ScanStation&) = delete;
    ScanStation& operator=(const ScanStation&) = delete;

    ScanEnginePort& port() { return port_; }
    TMBusScanDecode& engine() { return engine_; }

private:
    // Declared in the order of building; the worker, last, ends first.
    SteadyTickClock clock_;
    ThreadSleeper sleeper_;
    UdpDatagramChannel channel_;
    TMBusScanDecode engine_;
    TWirelessCapture& capture_;  // owned by the engine
    EnginePort port_;
    ScanWorker worker_;
};

}  // namespace gatecraft::scan
