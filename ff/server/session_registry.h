// The sessions of zelvan-server: one per connected client, each with the
// databases it has opened. A request is served only for a live session and
// only on a database that session opened.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ff/engine/service.h"

namespace ff::server {

using SessionId = std::uint64_t;

class SessionRegistry {
 public:
  struct Info {
    int number = 0;  // connection number, for the log
    std::string peer;
    std::string name;  // the client certificate's common name, or empty
  };

  // At most `limit` sessions are open at once.
  explicit SessionRegistry(int limit) : limit_(limit) {}

  // A new session with an unguessable id (never 0), served by `service`
  // (a session of the engine); 0 when `limit` sessions are open.
  SessionId Open(const std::string& peer, const std::string& name,
                 std::shared_ptr<Service> service);
  // Ends the session and hands back its engine session, for the caller to
  // let go of outside the registry's lock (that rolls back its open units).
  std::shared_ptr<Service> Close(SessionId id);

  std::optional<Info> Find(SessionId id) const;
  // The engine session of a live session, or nullptr.
  std::shared_ptr<Service> ServiceOf(SessionId id) const;
  // Open units of work, counted per session: a stopping server waits for
  // them to be committed.
  void CountUnit(SessionId id, int change);
  int OpenUnits() const;
  int OpenUnitsOf(SessionId id) const;
  // False when the session has ended meanwhile.
  bool AddDatabase(SessionId id, DatabaseId db, const std::string& alias);
  // The alias the session opened `db` with, or nothing when it did not.
  std::optional<std::string> DatabaseAlias(SessionId id, DatabaseId db) const;
  bool RemoveDatabase(SessionId id, DatabaseId db);
  // The session-private aliases the session's snapshots are served under.
  void AddSnapshot(SessionId id, const std::string& alias);
  bool HasSnapshot(SessionId id, const std::string& alias) const;

 private:
  struct Session {
    Info info;
    std::shared_ptr<Service> service;
    int units = 0;
    std::map<DatabaseId, std::string> databases;  // id -> alias
    std::vector<std::string> snapshots;
  };
  const int limit_;
  mutable std::mutex mutex_;
  std::map<SessionId, Session> sessions_;
  int connections_ = 0;
};

}  // namespace ff::server
