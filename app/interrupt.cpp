#include "app/interrupt.h"

#include <signal.h>

#include "ff/util/interrupt_wake.h"

namespace zelvan {
namespace {

volatile sig_atomic_t received = 0;

extern "C" void RecordSignal(int signal) {
  if (received == 0) received = signal;
  ff::RaiseInterruptWake();
}

}  // namespace

void InstallInterruptHandlers() {
  ff::OpenInterruptWake();
  struct sigaction action = {};
  action.sa_handler = RecordSignal;
  sigemptyset(&action.sa_mask);
  // Back to the default after the first: a second signal ends it at once.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int InterruptSignal() { return received; }

const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
  }
  return "a signal";
}

}  // namespace zelvan
