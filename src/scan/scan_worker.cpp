// The scan engine's worker thread.
#include "scan/scan_worker.h"

namespace gatecraft::scan {

ScanWorker::ScanWorker(TMBusScanDecode& engine)
    : engine_(engine), thread_([this] { engine_.run(quit_); }) {}

ScanWorker::~ScanWorker() {
    quit_.store(true);
    engine_.Event_Run().notify_quit();
    thread_.join();
}

}  // namespace gatecraft::scan
