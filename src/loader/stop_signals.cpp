// Stop signals: see stop_signals.h.
#include "loader/stop_signals.h"

#include <csignal>

namespace gatecraft::loader {
namespace {

// A volatile sig_atomic_t is what a signal handler may write; it holds the number of the last stop
// signal.
volatile std::sig_atomic_t g_stop_signal = 0;

// The handler only stores the number; a second signal overwrites the first.
extern "C" void note_stop_signal(int signal) { g_stop_signal = signal; }

}  // namespace

void install_stop_signals() {
    std::signal(SIGTERM, note_stop_signal);
    std::signal(SIGINT, note_stop_signal);
}

int stop_signal() { return g_stop_signal; }

}  // namespace gatecraft::loader
