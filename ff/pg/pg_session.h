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

#include "ff/engine/service.h"
#include "ff/engine/storage_host.h"

namespace ff::pg {

struct Link;
struct OpenDb {
  std::shared_ptr<Link> link;
  std::string schema;  // the URI's schema, or the private copy's
};

class PgSession final : public Service {
 public:
  explicit PgSession(StorageHost& host) : host_(host) {}
  ~PgSession() override;

  // Whether OpenDatabase(alias) is this storage's: an alias whose value is
  // a URI, or a private copy this session made.
  bool Serves(const std::string& alias);

  int Handshake(const std::string& serverName) override;
  int OpenDatabase(const std::string& alias, DatabaseId* id) override;
  int CloseDatabase(DatabaseId id) override;
  int GetDictionary(DatabaseId db, const std::string& table, std::string* stream) override;
  int CreateTable(DatabaseId db, const std::string& table, const std::string& stream) override;
  int Restructure(DatabaseId db, const std::string& table, const std::string& stream,
                  const std::vector<std::string>& fieldMap, TaskId* task) override;
  int GetTaskStatus(TaskId task, TaskStatus* status) override;
  int ListTables(DatabaseId db, std::vector<std::string>* tables) override;
  int ReadRows(DatabaseId db, const std::string& table, std::int64_t afterRowId, int limit,
               std::vector<Row>* rows) override;
  int CountRows(DatabaseId db, const std::string& table, std::int64_t* count) override;
  int Locate(DatabaseId db, const std::string& table, const std::string& field, const Value& key,
             LocateOptions options, bool* found, Row* row) override;
  int InsertRow(DatabaseId db, const std::string& table, const std::vector<FieldValue>& values,
                std::int64_t* rowId) override;
  int InsertRows(DatabaseId db, const std::string& table, const std::vector<std::string>& fields,
                 const std::vector<std::vector<Value>>& rows) override;
  int UpdateRow(DatabaseId db, const std::string& table, std::int64_t rowId,
                const std::vector<FieldValue>& values) override;
  int BeginUnit(DatabaseId db) override;
  int CommitUnit(DatabaseId db) override;
  int RollbackUnit(DatabaseId db) override;
  int HoldPress(DatabaseId db, const PressHolder& me, PressHolder* holder) override;
  int ReleasePress(DatabaseId db) override;
  int CheckIntegrity(DatabaseId db, std::string* finding) override;
  int Snapshot(DatabaseId db, std::string* alias) override;
  int Backup(DatabaseId db, const std::string& release, std::string* file) override;
  int PruneBackups(DatabaseId db) override;
  int AppendHistory(DatabaseId db, const HistoryEntry& entry) override;
  int ReadHistory(DatabaseId db, std::vector<HistoryEntry>* entries) override;
  int PressStatus(DatabaseId db, bool* held, PressHolder* holder) override;
  int InjectFault(FaultPoint point) override;

 private:
  bool Find(DatabaseId db, OpenDb* out);
  template <typename Work>
  int OnStore(DatabaseId db, bool writes, Work&& work);
  template <typename Work>
  int OnTable(DatabaseId db, const std::string& table, bool writes, Work&& work);
  int Insert(DatabaseId db, const std::string& table, const std::vector<std::string>& fields,
             const std::vector<std::vector<Value>>& rows, std::int64_t* lastRowId);
  std::string BackupDir() const;

  StorageHost& host_;
  std::mutex mutex_;  // links_, open_, private_
  std::map<std::string, std::shared_ptr<Link>> links_;  // by URI
  std::map<DatabaseId, OpenDb> open_;
  std::map<std::string, OpenDb> private_;  // snapshots by alias
  int snapshots_ = 0;
};

// Creates an empty database (the catalog only) in the schema `uri` selects;
// fails when the schema holds one already.
int CreateDatabase(const std::string& uri);

}  // namespace ff::pg
