// Table reads of the TCP/IP transport answered again without a call. While
// a session's unit of work holds a database's file, only that session
// changes it (no other connection writes until the unit ends), so what it
// read of a table stays true until its own next change, or until a task of
// its own ends. Only then, and only for databases the unit was begun on.
// (On PostgreSQL other sessions may commit during the unit: a repeated
// read then answers as the first one did.)
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ff/engine/service.h"

namespace ff {

class UnitReadCache {
 public:
  void UnitBegun(DatabaseId db);
  void UnitEnded(DatabaseId db);
  // A task of the session changes its table until it ends: nothing is
  // kept meanwhile.
  void TaskStarted(TaskId task);
  void TaskEnded(TaskId task);
  // The session changed something (or may have): everything kept goes.
  void Changed();
  void Clear();  // the session ended

  // A dictionary read before, or false.
  bool Dictionary(DatabaseId db, const std::string& table, std::string* stream);
  // A table opened before with the same limit, or false.
  bool Opened(DatabaseId db, const std::string& table, int limit, std::string* stream,
              std::vector<Row>* rows);

  void KeepDictionary(DatabaseId db, const std::string& table, const std::string& stream);
  void KeepOpened(DatabaseId db, const std::string& table, int limit, const std::string& stream,
                  const std::vector<Row>& rows);

 private:
  struct Entry {
    std::string dictionary;
    int limit = -1;  // -1: no rows kept
    std::vector<Row> rows;
  };
  // The caller holds mutex_.
  bool Keeps(DatabaseId db) const { return units_.count(db) && tasks_.empty(); }

  std::mutex mutex_;
  std::set<DatabaseId> units_;  // databases with a unit begun through them
  std::set<TaskId> tasks_;      // the session's unfinished tasks
  std::map<std::pair<DatabaseId, std::string>, Entry> tables_;
};

}  // namespace ff
