// Events of a press streamed in batches: those that come within a moment of
// each other travel as one message, in order. Every message costs both ends
// a wake-up and a write; a press's 400 events come in bursts.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "ff/proto/zelvan.pb.h"

namespace ff::server {

class EventBatcher {
 public:
  using Write = std::function<void(const ::zelvan::wire::PressEvent&)>;

  // `write` gets each batch, one at a time, from a thread of the batcher's
  // own; the first event of a batch waits at most `gather` for others.
  EventBatcher(Write write, std::chrono::milliseconds gather);
  // Writes what is held, then ends the thread.
  ~EventBatcher() { Finish(); }
  EventBatcher(const EventBatcher&) = delete;
  EventBatcher& operator=(const EventBatcher&) = delete;

  void Send(const ::zelvan::wire::PressEvent& event);
  // Writes what is held and ends the thread: no write follows its return,
  // so the caller may write to the stream itself.
  void Finish();

 private:
  void Run();

  const Write write_;
  const std::chrono::milliseconds gather_;
  std::mutex mutex_;
  std::condition_variable wake_;
  ::zelvan::wire::PressEvent held_;  // its batch, in order
  bool finishing_ = false;
  std::thread thread_;
};

}  // namespace ff::server
