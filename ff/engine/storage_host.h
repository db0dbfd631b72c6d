// What the engine's sessions share, offered to a storage beside the SQLite
// one (an alias whose value is a PostgreSQL URI): the configuration and its
// aliases, database and task ids, the task board and the worker threads
// that run restructure tasks, the holds its ending sessions are letting go
// and the armed mid-copy fault.
#pragma once

#include <functional>
#include <string>

#include "ff/engine/ending_holds.h"
#include "ff/engine/engine_config.h"
#include "ff/engine/service.h"
#include "ff/engine/task_board.h"

namespace ff {

class StorageHost {
 public:
  virtual ~StorageHost() = default;
  virtual const EngineConfig& config() const = 0;
  // The value `alias` names (matched as INI keys match), or false.
  virtual bool AliasValue(const std::string& alias, std::string* value) = 0;
  virtual DatabaseId NextDatabaseId() = 0;
  // The test hook of the mid-copy fault: the next restructure by full copy
  // of either storage fails half-way.
  virtual void ArmCopyFault() = 0;
  virtual bool TakeCopyFault() = 0;
  virtual TaskBoard& tasks() = 0;
  // Runs `job` on one of the engine's worker threads, after the jobs posted
  // before it under the same key (a database); other keys' jobs run beside it.
  virtual void Post(const std::string& key, std::function<void()> job) = 0;
  // True once the engine is being shut down; long jobs check it.
  virtual bool Stopping() const = 0;
  // The press holds of sessions that are being ended, of either storage.
  virtual EndingHolds& endingHolds() = 0;
};

}  // namespace ff
