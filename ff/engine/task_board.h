// Status of the engine's tasks, shared between the worker that runs them
// and the callers that poll them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

#include "ff/dictionary/status.h"
#include "ff/engine/service.h"

namespace ff {

class TaskBoard {
 public:
  TaskId Add();
  // The share of a task's percent that its rows carry; what follows them
  // (indexes, the swap) fills the rest at Finish.
  static constexpr int kRowsPercent = 95;

  // Percent follows the rows up to kRowsPercent, never falls and stays
  // below 100 until Finish.
  void Progress(TaskId task, std::int64_t rowsDone, std::int64_t rowsTotal);
  void Finish(TaskId task, const Status& result);

  // How long a status query waits for news: short enough to keep a window
  // that pumps its events between queries alive, long enough that a client
  // asking without pause does not spin.
  static constexpr std::chrono::milliseconds kStatusWait{200};
  // Answers at once for a finished task; otherwise waits until the task's
  // percent moves or it finishes, or `wait` passes.
  Status Get(TaskId task, TaskStatus* status, std::chrono::milliseconds wait = kStatusWait);

 private:
  struct Entry {
    TaskStatus status;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<TaskId, Entry> tasks_;
  TaskId next_ = 1;
};

}  // namespace ff
