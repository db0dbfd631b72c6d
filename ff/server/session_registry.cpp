#include "ff/server/session_registry.h"

#include <random>

namespace ff::server {

namespace {
SessionId RandomId() {
  static std::mutex mutex;
  static std::mt19937_64 generator{[] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }()};
  std::lock_guard lock(mutex);
  SessionId id = 0;
  while (id == 0) id = generator();
  return id;
}
}  // namespace

SessionId SessionRegistry::Open(const std::string& peer) {
  std::lock_guard lock(mutex_);
  SessionId id = RandomId();
  while (sessions_.count(id)) id = RandomId();
  sessions_[id].info = {++connections_, peer};
  return id;
}

std::vector<DatabaseId> SessionRegistry::Close(SessionId id) {
  std::lock_guard lock(mutex_);
  std::vector<DatabaseId> open;
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return open;
  for (const auto& [db, alias] : it->second.databases) open.push_back(db);
  sessions_.erase(it);
  return open;
}

std::optional<SessionRegistry::Info> SessionRegistry::Find(SessionId id) const {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return std::nullopt;
  return it->second.info;
}

bool SessionRegistry::AddDatabase(SessionId id, DatabaseId db, const std::string& alias) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return false;
  it->second.databases[db] = alias;
  return true;
}

std::optional<std::string> SessionRegistry::DatabaseAlias(SessionId id, DatabaseId db) const {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return std::nullopt;
  auto found = it->second.databases.find(db);
  if (found == it->second.databases.end()) return std::nullopt;
  return found->second;
}

bool SessionRegistry::RemoveDatabase(SessionId id, DatabaseId db) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(id);
  return it != sessions_.end() && it->second.databases.erase(db) > 0;
}

}  // namespace ff::server
