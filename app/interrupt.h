// SIGINT and SIGTERM to a headless press: the handler only records the
// signal and raises the interrupt wake (for a press at the server, whose
// watcher forwards it); the press notices it at its next safe point, rolls
// the open step back and ends. A second signal ends the process at once
// (the engine keeps every step whole or undone either way).
#pragma once

namespace zelvan {

// Installs the handlers for SIGINT and SIGTERM.
void InstallInterruptHandlers();
// The first of them received since, or 0.
int InterruptSignal();
// "SIGINT", "SIGTERM" or "a signal".
const char* SignalName(int signal);

}  // namespace zelvan
