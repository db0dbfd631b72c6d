#include "ff/engine/task_board.h"

#include <algorithm>

#include "ff/dictionary/result.h"

namespace ff {

TaskId TaskBoard::Add() {
  std::lock_guard lock(mutex_);
  const TaskId id = next_++;
  tasks_[id] = {};
  return id;
}

void TaskBoard::Progress(TaskId task, std::int64_t rowsDone, std::int64_t rowsTotal) {
  const int percent =
      rowsTotal > 0 ? static_cast<int>(rowsDone * kRowsPercent / rowsTotal) : kRowsPercent;
  {
    std::lock_guard lock(mutex_);
    Entry& e = tasks_.at(task);
    e.status.rowsDone = rowsDone;
    e.status.rowsTotal = rowsTotal;
    e.status.percentDone = std::clamp(percent, e.status.percentDone, 99);
    ++e.version;
  }
  changed_.notify_all();
}

void TaskBoard::Finish(TaskId task, const Status& result) {
  {
    std::lock_guard lock(mutex_);
    Entry& e = tasks_.at(task);
    e.status.finished = true;
    e.status.result = result.code();
    e.status.percentDone = 100;
    ++e.version;
  }
  changed_.notify_all();
}

Status TaskBoard::Get(TaskId task, TaskStatus* status, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  auto it = tasks_.find(task);
  if (it == tasks_.end()) return kErrNoSuchTask;
  if (!it->second.status.finished) {
    const std::uint64_t seen = it->second.version;
    changed_.wait_for(lock, wait, [&] { return tasks_.at(task).version != seen; });
  }
  *status = tasks_.at(task).status;
  return kOk;
}

}  // namespace ff
