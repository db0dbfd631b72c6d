// The SQLite storage: database files, each with one shared connection per
// engine (a unit of work has a connection of its own), served to the
// engine's sessions. A server claims the files it serves exclusively.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ff/dictionary/status.h"
#include "ff/engine/storage_host.h"
#include "ff/engine/storage_session.h"

namespace ff {

class FileStorage {
 public:
  explicit FileStorage(StorageHost& host);
  ~FileStorage();

  // A session on the files: the databases it opened, its units of work and
  // its press holds, all of which end with it. It must end before the storage.
  std::unique_ptr<StorageSession> NewSession();

  // Serves the files `paths` from now on: open databases stay open, a file
  // no longer served is not claimed once no session uses it, and a server
  // claims the files it serves.
  void Serve(const std::vector<std::string>& paths);

  // For a server that stops: the backups end. One being written stops at
  // its next step, or before it takes its name, and leaves nothing behind;
  // it and every later one answer kErrStopping.
  void StopBackups();

  // Creates an empty database file (catalog only); fails when it exists.
  static Status Create(const std::string& path);
  // Removes a database file with its journal files.
  static Status Remove(const std::string& path);

  class Files;

 private:
  std::unique_ptr<Files> files_;
};

}  // namespace ff
