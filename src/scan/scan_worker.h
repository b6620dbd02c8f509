// The scan engine's worker thread: turns the engine for the life of its
// owner, blocked on the engine's run event while the scan window is closed.
#pragma once

#include <atomic>
#include <thread>

#include "scan/scan_engine.h"

namespace gatecraft::scan {

class ScanWorker {
public:
    explicit ScanWorker(TMBusScanDecode& engine);
    // Ends the loop after the current turn and joins the thread.
    ~ScanWorker();
    ScanWorker(const ScanWorker&) = delete;
    ScanWorker& operator=(const ScanWorker&) = delete;

private:
    TMBusScanDecode& engine_;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

}  // namespace gatecraft::scan
