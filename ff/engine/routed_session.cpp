/*
 * Routes by a locked set of the database ids that PostgreSQL opened: OpenDatabase adds an id,
 * CloseDatabase removes it, and On looks it up to pick the storage.
 */
#include "ff/engine/routed_session.h"

#include "ff/dictionary/result.h"

namespace ff {

Status RoutedSession::OpenDatabase(const std::string& alias, DatabaseId* id) {
  if (!pg_->Serves(alias)) return files_->OpenDatabase(alias, id);
  Status result = pg_->OpenDatabase(alias, id);
  if (result.ok()) {
    std::lock_guard lock(mutex_);
    pgDatabases_.insert(*id);
  }
  return result;
}

Status RoutedSession::CloseDatabase(DatabaseId id) {
  // On takes mutex_ itself and needs the id still in the set, so the close comes before the lock
  // and the erase.
  Status result = On(id).CloseDatabase(id);
  std::lock_guard lock(mutex_);
  pgDatabases_.erase(id);
  return result;
}

Service& RoutedSession::On(DatabaseId db) {
  std::lock_guard lock(mutex_);
  return pgDatabases_.count(db) ? static_cast<Service&>(*pg_) : *files_;
}

}  // namespace ff
