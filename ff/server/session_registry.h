// The sessions of zelvan-server: one per connected client, each with the
// databases it has opened. A request is served only for a live session and
// only on a database that session opened.
#pragma once

#include <chrono>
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

// The address of a gRPC peer ("ipv4:10.0.0.7:51544" -> "10.0.0.7").
std::string PeerAddress(const std::string& peer);

class SessionRegistry {
 public:
  struct Info {
    int number = 0;  // connection number, for the log
    std::string peer;
    std::string name;  // the client certificate's common name, or empty
    // Whose budget the session counts against: the certificate name, or
    // the peer's address without a certificate.
    std::string client;
  };

  // At most `limit` sessions are open at once, `perClient` of one client.
  SessionRegistry(int limit, int perClient) : limit_(limit), perClient_(perClient) {}

  // A new session with an unguessable id (never 0), served by `service`
  // (a session of the engine); 0 when `limit` sessions are open, or
  // `perClient` of its client, and then *over names the budget.
  SessionId Open(const std::string& peer, const std::string& name,
                 std::shared_ptr<Service> service, std::string* over);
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
  // A call of the session begins or ends.
  void CountCall(SessionId id, int change);
  // True when the session has no database open, no unit of work and no
  // call, and has had none for `idle`.
  bool Idle(SessionId id, std::chrono::steady_clock::duration idle) const;

 private:
  struct Session {
    Info info;
    std::shared_ptr<Service> service;
    int units = 0;
    std::map<DatabaseId, std::string> databases;  // id -> alias
    std::vector<std::string> snapshots;
    int calls = 0;
    std::chrono::steady_clock::time_point lastCall = std::chrono::steady_clock::now();
  };
  const int limit_;
  const int perClient_;
  mutable std::mutex mutex_;
  std::map<SessionId, Session> sessions_;
  int connections_ = 0;
};

// "PEER (connection N, certificate \"NAME\")", for the log.
std::string Describe(const SessionRegistry::Info& info);

}  // namespace ff::server
