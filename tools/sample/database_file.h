// A database file opened through an engine of its own, whose configuration
// names just that file. The engine never creates the file: a missing file
// or one that is not a Zelvan database fails to open.
#pragma once

#include <memory>
#include <string>

#include "ff/engine/service.h"

namespace zelvan::sample {

class DatabaseFile {
 public:
  // Opens an existing file; throws ff::Error when it cannot be opened.
  explicit DatabaseFile(const std::string& path);
  ~DatabaseFile();
  DatabaseFile(const DatabaseFile&) = delete;
  DatabaseFile& operator=(const DatabaseFile&) = delete;

  ff::Service& service() { return *service_; }
  ff::DatabaseId id() const { return id_; }

  // Waits for a server task; throws ff::Error when a status query or the
  // task itself fails.
  void WaitForTask(ff::TaskId task);

 private:
  std::shared_ptr<ff::Service> service_;
  ff::DatabaseId id_ = 0;
};

// Waits for a task of `service`; throws ff::Error when a status query or
// the task itself fails.
void WaitForTask(ff::Service& service, ff::TaskId task);

// Removes a database file and the journal files beside it.
void RemoveDatabaseFile(const std::string& path);

}  // namespace zelvan::sample
