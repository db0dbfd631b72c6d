// The PostgreSQL storage behind the service interface: one session of the
// engine on the databases its URI aliases name. The session has its own
// connection to each database (so a unit of work is one transaction on it,
// and a press hold one advisory lock of it), and ends them with itself.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "ff/dictionary/status.h"
#include "ff/engine/storage_host.h"
#include "ff/engine/storage_session.h"

namespace ff::pg {

struct Link;
struct OpenDb {
  std::shared_ptr<Link> link;
  std::string schema;  // the URI's schema, or the private copy's
};

class PgSession final : public StorageSession {
 public:
  explicit PgSession(StorageHost& host) : host_(host) {}
  ~PgSession() override;

  Status Handshake(const std::string& serverName) override;
  // `location`: a PostgreSQL URI.
  Status Open(const std::string& alias, const std::string* location, DatabaseId* id) override;
  Status CloseDatabase(DatabaseId id) override;
  Status GetDictionary(DatabaseId db, const std::string& table, std::string* stream) override;
  Status CreateTable(DatabaseId db, const std::string& table, const std::string& stream) override;
  Status Restructure(DatabaseId db, const std::string& table, const std::string& stream,
                     const std::vector<std::string>& fieldMap, TaskId* task) override;
  Status GetTaskStatus(TaskId task, TaskStatus* status) override;
  Status ListTables(DatabaseId db, std::vector<std::string>* tables) override;
  Status ReadRows(DatabaseId db, const std::string& table, std::int64_t afterRowId, int limit,
                  std::vector<Row>* rows) override;
  Status CountRows(DatabaseId db, const std::string& table, std::int64_t* count) override;
  Status Locate(DatabaseId db, const std::string& table, const std::string& field, const Value& key,
                LocateOptions options, bool* found, Row* row) override;
  Status InsertRow(DatabaseId db, const std::string& table, const std::vector<FieldValue>& values,
                   std::int64_t* rowId) override;
  Status InsertRows(DatabaseId db, const std::string& table, const std::vector<std::string>& fields,
                    const std::vector<std::vector<Value>>& rows) override;
  Status UpdateRow(DatabaseId db, const std::string& table, std::int64_t rowId,
                   const std::vector<FieldValue>& values) override;
  Status BeginUnit(DatabaseId db) override;
  Status CommitUnit(DatabaseId db) override;
  Status RollbackUnit(DatabaseId db) override;
  Status HoldPress(DatabaseId db, const PressHolder& me, PressHolder* holder) override;
  Status ReleasePress(DatabaseId db) override;
  void BeginEnding() override;
  Status CheckIntegrity(DatabaseId db, IntegrityDepth depth, std::string* finding) override;
  Status Snapshot(DatabaseId db, std::string* alias) override;
  Status Backup(DatabaseId db, const std::string& release, std::string* file) override;
  Status PruneBackups(DatabaseId db) override;
  Status AppendHistory(DatabaseId db, const HistoryEntry& entry) override;
  Status ReadHistory(DatabaseId db, std::vector<HistoryEntry>* entries) override;
  Status PressStatus(DatabaseId db, bool* held, PressHolder* holder) override;

 private:
  bool Find(DatabaseId db, OpenDb* out);
  template <typename Work>
  Status OnStore(DatabaseId db, bool writes, Work&& work);
  template <typename Work>
  Status OnTable(DatabaseId db, const std::string& table, bool writes, Work&& work);
  Status Insert(DatabaseId db, const std::string& table, const std::vector<std::string>& fields,
                const std::vector<std::vector<Value>>& rows, std::int64_t* lastRowId);
  std::string BackupDir() const;

  StorageHost& host_;
  std::mutex mutex_;  // links_, open_, private_, ending_
  std::map<std::string, std::shared_ptr<Link>> links_;  // by URI
  std::map<DatabaseId, OpenDb> open_;
  std::map<std::string, OpenDb> private_;  // snapshots by alias
  int snapshots_ = 0;
  std::unique_ptr<EndingHolds::Mark> ending_;  // the holds, once the session is being ended
};

// Creates an empty database (the catalog only) in the schema `uri` selects;
// fails when the schema holds one already.
Status CreateDatabase(const std::string& uri);
// Drops the catalog, the history and every table the catalog lists from
// the schema `uri` selects, in one transaction. kErrCannotOpen when the
// schema holds no database of ours, kErrPressHeld while a press holds it.
Status DropDatabase(const std::string& uri);

}  // namespace ff::pg
