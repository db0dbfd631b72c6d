// What the storages of one engine share: the configuration and options,
// database and task ids, the task board and the worker threads that run
// restructure tasks, and the holds its ending sessions are letting go.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "ff/engine/ending_holds.h"
#include "ff/engine/engine_config.h"
#include "ff/engine/service.h"
#include "ff/engine/task_board.h"
#include "ff/engine/worker.h"

namespace ff {

class StorageHost {
 public:
  StorageHost(EngineConfig config, EngineOptions options)
      : config_(std::move(config)), options_(std::move(options)) {}
  StorageHost(const StorageHost&) = delete;
  StorageHost& operator=(const StorageHost&) = delete;

  const EngineConfig& config() const { return config_; }
  const EngineOptions& options() const { return options_; }
  DatabaseId NextDatabaseId() { return nextDatabaseId_++; }
  TaskBoard& tasks() { return tasks_; }
  // Runs `job` on one of the engine's worker threads, after the jobs posted
  // before it under the same key (a database); other keys' jobs run beside it.
  void Post(const std::string& key, std::function<void()> job) { worker_.Post(key, std::move(job)); }
  // True once the engine is being shut down; long jobs check it.
  bool Stopping() const { return worker_.Stopping(); }
  // The press holds of sessions that are being ended, of either storage.
  EndingHolds& endingHolds() { return endingHolds_; }

  // Takes the armed test fault `armed` of the options' hooks, if any.
  bool TakeFault(std::atomic<bool> EngineHooks::*armed) const {
    return options_.hooks && (options_.hooks.get()->*armed).exchange(false);
  }

 private:
  const EngineConfig config_;
  const EngineOptions options_;
  std::atomic<DatabaseId> nextDatabaseId_{1};
  EndingHolds endingHolds_;
  TaskBoard tasks_;
  Worker worker_;  // declared last: stopped before the rest goes
};

}  // namespace ff
