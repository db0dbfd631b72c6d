/*
 * Holds the table of open sessions and the counts that decide whether one may open, is idle or
 * still has work. Each method of the registry takes the one mutex for its whole body and hands out
 * copies or shared pointers, so no caller keeps a reference into the map. A session can end while
 * its calls still run, so an unknown id is an ordinary case: lookups answer with nothing, zero or
 * false, and the counters ignore it. The engine is not called under the lock.
 */
#include "ff/server/session_registry.h"

#include <algorithm>
#include <random>

#include "ff/server/server_log.h"

namespace ff::server {

namespace {
SessionId RandomId() {
  static std::mutex mutex;
  static std::mt19937_64 generator{[] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }()};
  // The generator is shared by all threads and its state changes with each draw. Zero is drawn
  // again because it stands for "no session".
  std::lock_guard lock(mutex);
  SessionId id = 0;
  while (id == 0) id = generator();
  return id;
}
}  // namespace

std::string Describe(const SessionRegistry::Info& info) {
  return info.peer + " (connection " + std::to_string(info.number) +
         (info.name.empty() ? "" : ", certificate \"" + Printable(info.name) + "\"") + ")";
}

std::string PeerAddress(const std::string& peer) {
  // "ipv4:10.0.0.7:51544", "ipv6:[::1]:51544"
  const std::size_t scheme = peer.find(':');
  const std::size_t port = peer.rfind(':');
  if (scheme == std::string::npos || port == scheme) return peer;
  return peer.substr(scheme + 1, port - scheme - 1);
}

SessionId SessionRegistry::Open(const std::string& peer, const std::string& name,
                                std::shared_ptr<Service> service, std::string* over) {
  const std::string client = name.empty() ? PeerAddress(peer) : name;
  // Held from the count to the insertion, so two clients arriving together cannot both take the
  // last place.
  std::lock_guard lock(mutex_);
  if (sessions_.size() >= static_cast<std::size_t>(limit_)) {
    *over = std::to_string(limit_) + " sessions open";
    return 0;
  }
  // Counted afresh from the map, so there is no second counter to keep in step when sessions
  // close.
  const auto ofClient = std::count_if(sessions_.begin(), sessions_.end(), [&](const auto& open) {
    return open.second.info.client == client;
  });
  if (ofClient >= perClient_) {
    *over = std::to_string(perClient_) + " sessions of " +
            (name.empty() ? "address " : "certificate ") + "\"" + client +
            "\" open, MaxSessionsPerClient";
    return 0;
  }
  // The id must be unused: the subscript below would otherwise hand back a live session and
  // overwrite it.
  SessionId id = RandomId();
  while (sessions_.count(id)) id = RandomId();
  Session& session = sessions_[id];
  // The first session gets number 1; a refused one uses up no number.
  session.info = {++connections_, peer, name, client};
  session.service = std::move(service);
  return id;
}

std::shared_ptr<Service> SessionRegistry::Close(SessionId id) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return nullptr;
  // Moved out before the erase, or the last reference could go here and the engine would roll back
  // under the lock.
  std::shared_ptr<Service> service = std::move(it->second.service);
  sessions_.erase(it);
  return service;
}

std::shared_ptr<Service> SessionRegistry::ServiceOf(SessionId id) const {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(id);
  return it == sessions_.end() ? nullptr : it->second.service;
}

void SessionRegistry::CountUnit(SessionId id, int change) {
  std::lock_guard lock(mutex_);
  // Nothing limits the sum, so callers must pair each +1 with one -1.
  if (auto it = sessions_.find(id); it != sessions_.end()) it->second.units += change;
}

int SessionRegistry::OpenUnitsOf(SessionId id) const {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(id);
  return it == sessions_.end() ? 0 : it->second.units;
}

int SessionRegistry::OpenUnits() const {
  std::lock_guard lock(mutex_);
  int units = 0;
  for (const auto& [id, session] : sessions_) units += session.units;
  return units;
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

void SessionRegistry::AddSnapshot(SessionId id, const std::string& alias) {
  std::lock_guard lock(mutex_);
  if (auto it = sessions_.find(id); it != sessions_.end()) it->second.snapshots.push_back(alias);
}

bool SessionRegistry::HasSnapshot(SessionId id, const std::string& alias) const {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(id);
  return it != sessions_.end() &&
         std::find(it->second.snapshots.begin(), it->second.snapshots.end(), alias) !=
             it->second.snapshots.end();
}

void SessionRegistry::CountCall(SessionId id, int change) {
  std::lock_guard lock(mutex_);
  if (auto it = sessions_.find(id); it != sessions_.end()) {
    it->second.calls += change;
    // Set at the start and at the end of a call, so idle time runs from the end of the last one.
    it->second.lastCall = std::chrono::steady_clock::now();
  }
}

bool SessionRegistry::Idle(SessionId id, std::chrono::steady_clock::duration idle) const {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return false;
  const Session& session = it->second;
  // A new session has the full time too, since `lastCall` starts at its creation. With 600 s
  // allowed, one whose last call ended 599 s ago is not idle yet.
  return session.databases.empty() && session.units == 0 && session.calls == 0 &&
         std::chrono::steady_clock::now() - session.lastCall >= idle;
}

}  // namespace ff::server
