/*
 * Keeps one status per task under a single mutex and wakes waiting callers when it changes. A task
 * is entered by Add, moved by Progress while its rows are copied, and closed by Finish. Progress
 * and Finish throw std::out_of_range for an unknown id, where Get returns a code.
 */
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
  // 50 of 200 rows give 50 * 95 / 200 = 23 percent; a total of 0 goes straight to 95.
  const int percent =
      rowsTotal > 0 ? static_cast<int>(rowsDone * kRowsPercent / rowsTotal) : kRowsPercent;
  bool moved = false;
  {
    std::lock_guard lock(mutex_);
    Entry& e = tasks_.at(task);
    e.status.rowsDone = rowsDone;
    e.status.rowsTotal = rowsTotal;
    const int before = e.status.percentDone;
    e.status.percentDone = std::clamp(percent, before, 99);
    moved = e.status.percentDone != before;
  }
  // Waiters wait for the percent, not for every batch of rows.
  if (moved) changed_.notify_all();
}

void TaskBoard::Finish(TaskId task, const Status& result) {
  {
    std::lock_guard lock(mutex_);
    Entry& e = tasks_.at(task);
    e.status.finished = true;
    e.status.result = result.code();
    e.status.percentDone = 100;
  }
  changed_.notify_all();
}

Status TaskBoard::Get(TaskId task, TaskStatus* status, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  auto it = tasks_.find(task);
  if (it == tasks_.end()) return kErrNoSuchTask;
  if (!it->second.status.finished) {
    const int seen = it->second.status.percentDone;
    // Running out of time is no error: the caller gets the unchanged status.
    changed_.wait_for(lock, wait, [&] {
      const TaskStatus& now = tasks_.at(task).status;
      return now.finished || now.percentDone != seen;
    });
  }
  *status = tasks_.at(task).status;
  return kOk;
}

}  // namespace ff
