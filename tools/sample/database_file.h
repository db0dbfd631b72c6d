// A database file opened through an engine of its own, whose configuration
// names just that file. The engine never creates the file: a missing file
// or one that is not a Zelvan database fails to open.
#pragma once

#include <memory>
#include <string>

#include "ff/dictionary/status.h"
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

 private:
  std::shared_ptr<ff::Service> service_;
  ff::DatabaseId id_ = 0;
};

// Waits for a task of `service` to end; the failure of a status query
// ("asking for the task's status: ...") or of the task ("restructuring: ...").
ff::Status WaitForTask(ff::Service& service, ff::TaskId task);

}  // namespace zelvan::sample
