#include "ff/engine/routed_session.h"

#include "ff/dictionary/result.h"

namespace ff {

int RoutedSession::OpenDatabase(const std::string& alias, DatabaseId* id) {
  if (!pg_->Serves(alias)) return files_->OpenDatabase(alias, id);
  const int result = pg_->OpenDatabase(alias, id);
  if (result == kOk) {
    std::lock_guard lock(mutex_);
    pgDatabases_.insert(*id);
  }
  return result;
}

int RoutedSession::CloseDatabase(DatabaseId id) {
  const int result = On(id).CloseDatabase(id);
  std::lock_guard lock(mutex_);
  pgDatabases_.erase(id);
  return result;
}

Service& RoutedSession::On(DatabaseId db) {
  std::lock_guard lock(mutex_);
  return pgDatabases_.count(db) ? static_cast<Service&>(*pg_) : *files_;
}

}  // namespace ff
