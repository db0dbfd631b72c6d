// A session of the engine over both storages: calls on a database opened
// through an alias whose value is a PostgreSQL URI go to the PostgreSQL
// storage, the rest to the SQLite files. Both share the engine's database
// and task ids, its task board and worker, and its injected faults.
#pragma once

#include <memory>
#include <mutex>
#include <set>

#include "ff/engine/service.h"
#include "ff/engine/storage_host.h"
#include "ff/pg/pg_session.h"

namespace ff {

// The SQLite service is handed in ready made, while the PostgreSQL session is built here over the
// same host. A call that carries a database id goes through On, which picks the storage;
// Handshake, GetTaskStatus and InjectFault carry none and go to files_.
class RoutedSession final : public Service {
 public:
  // The host must not be null, as it is dereferenced here to build the PostgreSQL session.
  RoutedSession(std::shared_ptr<StorageHost> host, std::shared_ptr<Service> files)
      : host_(std::move(host)), files_(std::move(files)), pg_(std::make_unique<pg::PgSession>(*host_)) {}

  // The session of the SQLite storage.
  const Service& files() const { return *files_; }

  int Handshake(const std::string& serverName) override { return files_->Handshake(serverName); }
  // There is no id to route by yet, so the alias decides; an id is remembered only when PostgreSQL
  // opened it successfully.
  int OpenDatabase(const std::string& alias, DatabaseId* id) override;
  // The id is forgotten whatever the close returns, so it no longer routes to PostgreSQL after a
  // failed close either.
  int CloseDatabase(DatabaseId id) override;
  int GetDictionary(DatabaseId db, const std::string& table, std::string* stream) override {
    return On(db).GetDictionary(db, table, stream);
  }
  int CreateTable(DatabaseId db, const std::string& table, const std::string& stream) override {
    return On(db).CreateTable(db, table, stream);
  }
  // The task id returned is later polled without a database id, so GetTaskStatus could not tell
  // which storage started it.
  int Restructure(DatabaseId db, const std::string& table, const std::string& stream,
                  const std::vector<std::string>& fieldMap, TaskId* task) override {
    return On(db).Restructure(db, table, stream, fieldMap, task);
  }
  // Tasks of both storages are on the engine's one board.
  int GetTaskStatus(TaskId task, TaskStatus* status) override {
    return files_->GetTaskStatus(task, status);
  }
  int ListTables(DatabaseId db, std::vector<std::string>* tables) override {
    return On(db).ListTables(db, tables);
  }
  int ReadRows(DatabaseId db, const std::string& table, std::int64_t afterRowId, int limit,
               std::vector<Row>* rows) override {
    return On(db).ReadRows(db, table, afterRowId, limit, rows);
  }
  int CountRows(DatabaseId db, const std::string& table, std::int64_t* count) override {
    return On(db).CountRows(db, table, count);
  }
  int Locate(DatabaseId db, const std::string& table, const std::string& field, const Value& key,
             LocateOptions options, bool* found, Row* row) override {
    return On(db).Locate(db, table, field, key, options, found, row);
  }
  int InsertRow(DatabaseId db, const std::string& table, const std::vector<FieldValue>& values,
                std::int64_t* rowId) override {
    return On(db).InsertRow(db, table, values, rowId);
  }
  int InsertRows(DatabaseId db, const std::string& table, const std::vector<std::string>& fields,
                 const std::vector<std::vector<Value>>& rows) override {
    return On(db).InsertRows(db, table, fields, rows);
  }
  int UpdateRow(DatabaseId db, const std::string& table, std::int64_t rowId,
                const std::vector<FieldValue>& values) override {
    return On(db).UpdateRow(db, table, rowId, values);
  }
  // Each unit call looks the id up anew. They reach the same storage because only OpenDatabase and
  // CloseDatabase change the set.
  int BeginUnit(DatabaseId db) override { return On(db).BeginUnit(db); }
  int CommitUnit(DatabaseId db) override { return On(db).CommitUnit(db); }
  int RollbackUnit(DatabaseId db) override { return On(db).RollbackUnit(db); }
  int HoldPress(DatabaseId db, const PressHolder& me, PressHolder* holder) override {
    return On(db).HoldPress(db, me, holder);
  }
  int ReleasePress(DatabaseId db) override { return On(db).ReleasePress(db); }
  int CheckIntegrity(DatabaseId db, std::string* finding) override {
    return On(db).CheckIntegrity(db, finding);
  }
  // The alias returned comes back through OpenDatabase, so pg_->Serves has to claim the alias of a
  // PostgreSQL snapshot, or files_ would be asked to open it.
  int Snapshot(DatabaseId db, std::string* alias) override { return On(db).Snapshot(db, alias); }
  int Backup(DatabaseId db, const std::string& release, std::string* file) override {
    return On(db).Backup(db, release, file);
  }
  int PruneBackups(DatabaseId db) override { return On(db).PruneBackups(db); }
  int AppendHistory(DatabaseId db, const HistoryEntry& entry) override {
    return On(db).AppendHistory(db, entry);
  }
  int ReadHistory(DatabaseId db, std::vector<HistoryEntry>* entries) override {
    return On(db).ReadHistory(db, entries);
  }
  int PressStatus(DatabaseId db, bool* held, PressHolder* holder) override {
    return On(db).PressStatus(db, held, holder);
  }
  int InjectFault(FaultPoint point) override { return files_->InjectFault(point); }

 private:
  // An id that is not in the set, including an unknown or closed one, goes to files_, which then
  // answers for it. The lock covers the lookup only and is gone when the storage runs the call.
  // Never call this with mutex_ held: a std::mutex cannot be locked twice by one thread.
  Service& On(DatabaseId db);

  // The order of these members matters: host_ is initialised before pg_, which is built on it, and
  // destruction runs in reverse, so pg_ goes before files_ and host_.
  const std::shared_ptr<StorageHost> host_;
  const std::shared_ptr<Service> files_;
  const std::unique_ptr<pg::PgSession> pg_;  // ends first: its connections close
  // Guards pgDatabases_ and is held for one lookup, insert or erase, not across a call to a
  // storage, so a slow call does not block the routing of others.
  std::mutex mutex_;
  // SQLite ids are not recorded. This works because both storages draw from the same ids, so one
  // id cannot stand for a database in each.
  std::set<DatabaseId> pgDatabases_;
};

}  // namespace ff
