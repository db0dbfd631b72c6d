/*
 * Remembers dictionaries and opened tables in tables_ so that a repeated read within a unit is
 * copied out again. Each method holds mutex_ throughout, and both lookups and stores ask Keeps()
 * first, so nothing is answered or kept without a begun unit or while a task runs. A change
 * empties tables_ for all databases, not only the one concerned.
 */
#include "ff/client/unit_read_cache.h"

namespace ff {

void UnitReadCache::UnitBegun(DatabaseId db) {
  std::lock_guard lock(mutex_);
  tables_.clear();
  units_.insert(db);
}

void UnitReadCache::UnitEnded(DatabaseId db) {
  std::lock_guard lock(mutex_);
  tables_.clear();
  units_.erase(db);
}

void UnitReadCache::TaskStarted(TaskId task) {
  std::lock_guard lock(mutex_);
  tables_.clear();
  tasks_.insert(task);
}

void UnitReadCache::TaskEnded(TaskId task) {
  std::lock_guard lock(mutex_);
  // Only an id that was still in tasks_ clears the tables; ending an unknown or already ended task
  // costs nothing.
  if (tasks_.erase(task)) tables_.clear();
}

void UnitReadCache::Changed() {
  std::lock_guard lock(mutex_);
  tables_.clear();
}

void UnitReadCache::Clear() {
  std::lock_guard lock(mutex_);
  tables_.clear();
  units_.clear();
  tasks_.clear();
}

bool UnitReadCache::Dictionary(DatabaseId db, const std::string& table, std::string* stream) {
  std::lock_guard lock(mutex_);
  if (!Keeps(db)) return false;
  auto it = tables_.find({db, table});
  if (it == tables_.end()) return false;
  *stream = it->second.dictionary;
  return true;
}

bool UnitReadCache::Opened(DatabaseId db, const std::string& table, int limit,
                           std::string* stream, std::vector<Row>* rows) {
  std::lock_guard lock(mutex_);
  if (!Keeps(db)) return false;
  auto it = tables_.find({db, table});
  // The limit must match exactly: rows kept for limit 100 do not answer a request for 50.
  if (it == tables_.end() || it->second.limit != limit) return false;
  *stream = it->second.dictionary;
  *rows = it->second.rows;
  return true;
}

void UnitReadCache::KeepDictionary(DatabaseId db, const std::string& table,
                                   const std::string& stream) {
  std::lock_guard lock(mutex_);
  if (!Keeps(db)) return;
  Entry& entry = tables_[{db, table}];
  // An unchanged dictionary leaves the rows kept beside it; a different one drops them and sets
  // the limit to -1.
  if (entry.dictionary != stream) entry = {stream, -1, {}};
}

void UnitReadCache::KeepOpened(DatabaseId db, const std::string& table, int limit,
                               const std::string& stream, const std::vector<Row>& rows) {
  std::lock_guard lock(mutex_);
  if (!Keeps(db)) return;
  tables_[{db, table}] = {stream, limit, rows};
}

}  // namespace ff
