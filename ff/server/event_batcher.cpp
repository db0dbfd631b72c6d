/*
 * Collects events in held_ and writes them from one thread, which waits out the gather time, swaps
 * the batch away and writes it unlocked. Send therefore never waits for a write in progress.
 */
#include "ff/server/event_batcher.h"

#include <utility>

namespace ff::server {

EventBatcher::EventBatcher(Write write, std::chrono::milliseconds gather)
    : write_(std::move(write)), gather_(gather), thread_([this] { Run(); }) {}

void EventBatcher::Send(const ::zelvan::wire::PressEvent& event) {
  std::lock_guard lock(mutex_);
  // Later events need no wake-up: the thread is already gathering, or checks held_ again before it
  // sleeps.
  const bool first = held_.batch_size() == 0;
  *held_.add_batch() = event;
  if (first) wake_.notify_one();
}

void EventBatcher::Finish() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void EventBatcher::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return finishing_ || held_.batch_size() > 0; });
    // New events do not end this wait; the gather time running out or Finish does.
    if (!finishing_)
      wake_.wait_for(lock, gather_, [&] { return finishing_; });
    if (held_.batch_size() > 0) {
      ::zelvan::wire::PressEvent batch;
      batch.Swap(&held_);
      lock.unlock();
      write_(batch);
      lock.lock();
    }
    // Events sent during the last write are still in held_, so another round writes them before
    // the thread ends.
    if (finishing_ && held_.batch_size() == 0) return;
  }
}

}  // namespace ff::server
