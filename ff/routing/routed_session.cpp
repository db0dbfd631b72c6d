/*
 * Sends each call of a session to one of two storages, files or PostgreSQL. OpenDatabase picks the
 * storage and records it in open_ under the new database id; On() looks it up again for the calls
 * made on that id. The alias map is shared through EngineState and guarded by its mutex, while
 * open_ and private_ belong to the session and have their own. Neither mutex is held while a
 * storage does its work.
 */
#include "ff/routing/routed_session.h"

#include "ff/dictionary/result.h"
#include "ff/pg/pg_session.h"
#include "ff/routing/locations.h"

namespace ff {

EngineState::EngineState(const EngineConfig& config, EngineOptions options)
    : host(config, std::move(options)), files(host), aliases(config.aliases) {}

EngineState::~EngineState() = default;

bool EngineState::AliasValue(const std::string& alias, std::string* value) {
  std::lock_guard lock(mutex);
  const std::string* found = FindAliasValue(aliases, alias);
  if (found) *value = *found;
  return found != nullptr;
}

// The paths are gathered before the map is moved from. The lock covers just the swap of the map;
// the file storage is told afterwards, outside it.
void EngineState::ReplaceAliases(std::map<std::string, std::string> replaced) {
  std::vector<std::string> paths;
  for (const auto& [alias, value] : replaced)
    if (!IsStorageUri(value)) paths.push_back(value);
  {
    std::lock_guard lock(mutex);
    aliases = std::move(replaced);
  }
  files.Serve(paths);
}

// files_ and pg_ are built from engine_, not from the parameter, which has been moved from by
// then. This relies on engine_ being declared before them.
RoutedSession::RoutedSession(std::shared_ptr<EngineState> engine)
    : engine_(std::move(engine)),
      files_(engine_->files.NewSession()),
      pg_(std::make_unique<pg::PgSession>(engine_->host)) {}

RoutedSession::~RoutedSession() = default;

Status RoutedSession::Handshake(const std::string& serverName) {
  return serverName == engine_->host.config().name ? kOk : kErrServerName;
}

Status RoutedSession::GetTaskStatus(TaskId task, TaskStatus* status) {
  return engine_->host.tasks().Get(task, status);
}

// A private copy's alias goes to the storage that made it; any other alias
// to the storage its value names. An alias that names nothing (any more)
// goes to the files, where the session may still work on the file it
// reached by it.
Status RoutedSession::OpenDatabase(const std::string& alias, DatabaseId* id) {
  StorageSession* storage = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (auto it = private_.find(alias); it != private_.end()) storage = it->second;
  }
  std::string location;
  // For a private copy's alias `named` stays false, so Open gets a null location. The same null
  // tells the files that an alias has no value.
  const bool named = !storage && engine_->AliasValue(alias, &location);
  if (!storage) storage = named && IsStorageUri(location) ? pg_.get() : files_.get();
  const Status result = storage->Open(alias, named ? &location : nullptr, id);
  if (result.ok()) {
    std::lock_guard lock(mutex_);
    open_[*id] = storage;
  }
  return result;
}

// The id is forgotten even when the storage reports a failure. The lock is taken after the storage
// call because On() locks the same mutex itself.
Status RoutedSession::CloseDatabase(DatabaseId id) {
  Status result = On(id).CloseDatabase(id);
  std::lock_guard lock(mutex_);
  open_.erase(id);
  return result;
}

Status RoutedSession::Snapshot(DatabaseId db, std::string* alias) {
  StorageSession& storage = On(db);
  const Status result = storage.Snapshot(db, alias);
  if (result.ok()) {
    std::lock_guard lock(mutex_);
    private_[*alias] = &storage;
  }
  return result;
}

// An id that is not open falls back to the files, which then give the answer. The reference stays
// valid for the session's life, since both storages are const members of it.
StorageSession& RoutedSession::On(DatabaseId db) {
  std::lock_guard lock(mutex_);
  const auto it = open_.find(db);
  return it != open_.end() ? *it->second : *files_;
}

}  // namespace ff
