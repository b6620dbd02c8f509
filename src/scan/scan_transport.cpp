// The real tick counter and sleep of the scan worker.
#include "scan/scan_transport.h"

#include <chrono>
#include <thread>

namespace gatecraft::scan {

uint32_t SteadyTickClock::tick_ms() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());  // wraps like the system's tick count
}

void ThreadSleeper::sleep_ms(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void AnswerSignal::notify() {
    {
        std::lock_guard lock(mutex_);
        raised_ = true;
    }
    cv_.notify_all();
}

bool AnswerSignal::wait_for(uint32_t ms) {
    std::unique_lock lock(mutex_);
    const bool raised = cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return raised_; });
    raised_ = false;
    return raised;
}

}  // namespace gatecraft::scan
