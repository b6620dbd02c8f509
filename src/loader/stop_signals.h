// Asking the loader to stop from outside: SIGTERM (a service manager, `kill`)
// and SIGINT (Ctrl+C) are noted, not obeyed on the spot, so the window can end
// the run as its close button does: the worker stops and the file being read
// back is removed.
#pragma once

namespace gatecraft::loader {

void install_stop_signals();
// The signal that asked to stop, or 0.
int stop_signal();

}  // namespace gatecraft::loader
