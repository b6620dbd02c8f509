// The loader's worker thread.
#include "loader/tarm_ser_qt.h"

namespace gatecraft::loader {

Tarm_SER::Tarm_SER(std::string port_name) : port_name_(std::move(port_name)) {}

Tarm_SER::~Tarm_SER() { stop(); }

// Asks the engine to stop, sets the quit flag, then waits for run() to return. The destructor
// calls this, so the thread is never destroyed while it runs.
void Tarm_SER::stop() {
    engine_.request_stop();
    quit_.store(true);
    wait();
}

void Tarm_SER::run() {
    engine_.run(port_name_, quit_);
    // The port is closed in the worker thread after the engine returns.
    transport_.close();
}

}  // namespace gatecraft::loader
