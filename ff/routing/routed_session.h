// A session of the engine over both storages: an alias is routed once, by
// its value, to the session of the storage that serves it, and every later
// call on the database it opened goes there. Both storages share the
// engine's database and task ids, its task board and worker.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ff/engine/service.h"
#include "ff/engine/storage_host.h"
#include "ff/engine/storage_session.h"
#include "ff/sqlite/file_storage.h"

namespace ff {

// What the sessions of one engine share: the storages and the aliases that
// route to them.
struct EngineState {
  EngineState(const EngineConfig& config, EngineOptions options);
  ~EngineState();

  // The value `alias` names (matched as INI keys match), or false.
  bool AliasValue(const std::string& alias, std::string* value);
  // Serves `aliases` from now on; the file storage learns its files.
  void ReplaceAliases(std::map<std::string, std::string> aliases);

  StorageHost host;
  FileStorage files;
  std::mutex mutex;  // aliases
  std::map<std::string, std::string> aliases;
};

class RoutedSession final : public Service {
 public:
  explicit RoutedSession(std::shared_ptr<EngineState> engine);
  ~RoutedSession() override;

  const std::shared_ptr<EngineState>& engine() const { return engine_; }

  Status Handshake(const std::string& serverName) override;
  Status OpenDatabase(const std::string& alias, DatabaseId* id) override;
  Status CloseDatabase(DatabaseId id) override;
  Status GetDictionary(DatabaseId db, const std::string& table, std::string* stream) override {
    return On(db).GetDictionary(db, table, stream);
  }
  Status CreateTable(DatabaseId db, const std::string& table, const std::string& stream) override {
    return On(db).CreateTable(db, table, stream);
  }
  Status Restructure(DatabaseId db, const std::string& table, const std::string& stream,
                     const std::vector<std::string>& fieldMap, TaskId* task) override {
    return On(db).Restructure(db, table, stream, fieldMap, task);
  }
  // Tasks of both storages are on the engine's one board.
  Status GetTaskStatus(TaskId task, TaskStatus* status) override;
  Status ListTables(DatabaseId db, std::vector<std::string>* tables) override {
    return On(db).ListTables(db, tables);
  }
  Status ReadRows(DatabaseId db, const std::string& table, std::int64_t afterRowId, int limit,
                  std::vector<Row>* rows) override {
    return On(db).ReadRows(db, table, afterRowId, limit, rows);
  }
  Status CountRows(DatabaseId db, const std::string& table, std::int64_t* count) override {
    return On(db).CountRows(db, table, count);
  }
  Status Locate(DatabaseId db, const std::string& table, const std::string& field, const Value& key,
                LocateOptions options, bool* found, Row* row) override {
    return On(db).Locate(db, table, field, key, options, found, row);
  }
  Status InsertRow(DatabaseId db, const std::string& table, const std::vector<FieldValue>& values,
                   std::int64_t* rowId) override {
    return On(db).InsertRow(db, table, values, rowId);
  }
  Status InsertRows(DatabaseId db, const std::string& table, const std::vector<std::string>& fields,
                    const std::vector<std::vector<Value>>& rows) override {
    return On(db).InsertRows(db, table, fields, rows);
  }
  Status UpdateRow(DatabaseId db, const std::string& table, std::int64_t rowId,
                   const std::vector<FieldValue>& values) override {
    return On(db).UpdateRow(db, table, rowId, values);
  }
  Status BeginUnit(DatabaseId db) override { return On(db).BeginUnit(db); }
  Status CommitUnit(DatabaseId db) override { return On(db).CommitUnit(db); }
  Status RollbackUnit(DatabaseId db) override { return On(db).RollbackUnit(db); }
  Status HoldPress(DatabaseId db, const PressHolder& me, PressHolder* holder) override {
    return On(db).HoldPress(db, me, holder);
  }
  Status ReleasePress(DatabaseId db) override { return On(db).ReleasePress(db); }
  void BeginEnding() override {
    files_->BeginEnding();
    pg_->BeginEnding();
  }
  Status CheckIntegrity(DatabaseId db, IntegrityDepth depth, std::string* finding) override {
    return On(db).CheckIntegrity(db, depth, finding);
  }
  // The copy's alias routes to the storage that made it.
  Status Snapshot(DatabaseId db, std::string* alias) override;
  Status Backup(DatabaseId db, const std::string& release, std::string* file) override {
    return On(db).Backup(db, release, file);
  }
  Status PruneBackups(DatabaseId db) override { return On(db).PruneBackups(db); }
  Status AppendHistory(DatabaseId db, const HistoryEntry& entry) override {
    return On(db).AppendHistory(db, entry);
  }
  Status ReadHistory(DatabaseId db, std::vector<HistoryEntry>* entries) override {
    return On(db).ReadHistory(db, entries);
  }
  Status PressStatus(DatabaseId db, bool* held, PressHolder* holder) override {
    return On(db).PressStatus(db, held, holder);
  }

 private:
  StorageSession& On(DatabaseId db);

  const std::shared_ptr<EngineState> engine_;
  const std::unique_ptr<StorageSession> files_;
  const std::unique_ptr<StorageSession> pg_;  // ends first: its connections close
  std::mutex mutex_;  // open_, private_
  std::map<DatabaseId, StorageSession*> open_;
  std::map<std::string, StorageSession*> private_;  // snapshots' aliases
};

}  // namespace ff
