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
  // Waits up to `wait` for news of an unfinished task, then answers.
  Status Get(TaskId task, TaskStatus* status, std::chrono::milliseconds wait);

 private:
  struct Entry {
    TaskStatus status;
    std::uint64_t version = 0;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<TaskId, Entry> tasks_;
  TaskId next_ = 1;
};

}  // namespace ff
