// A wake-up for threads that wait on an interruption a signal handler
// records. The handler raises the wake (async-signal-safe) beside its own
// flag; each waiter then asks its own predicate again. Once raised it stays
// raised, so every waiter, present and later, sees it.
#pragma once

#include <atomic>
#include <chrono>

namespace ff {

// Opens the process's wake; before a handler that raises it is installed.
// Safe to call again and from any thread.
void OpenInterruptWake();
// From a signal handler, or any thread: wakes every waiter.
void RaiseInterruptWake();

// One thread's wait for the wake, until another thread ends the wait.
class InterruptWaiter {
 public:
  InterruptWaiter();
  ~InterruptWaiter();
  InterruptWaiter(const InterruptWaiter&) = delete;
  InterruptWaiter& operator=(const InterruptWaiter&) = delete;

  // Blocks until the wake is raised (the first time only: later calls
  // wait for the rest), End() is called or `timeout` passes. False once
  // ended.
  bool Wait(std::chrono::milliseconds timeout);
  // Ends this and every later Wait; from any thread.
  void End();

 private:
  // Ended is the flag; the eventfd only cuts a wait short (without one, a
  // wait ends at its timeout).
  std::atomic<bool> ended_{false};
  int wake_ = -1;  // an eventfd, readable once ended
  bool sawWake_ = false;
};

}  // namespace ff
