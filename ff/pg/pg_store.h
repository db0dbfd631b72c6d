// One database on PostgreSQL: a schema holding the engine's catalog, its
// tables and the press history, reached through a connection. The internal
// layer of the PostgreSQL storage: calls return a Status and may throw
// PgError or ff::Error, which the session turns into a Status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ff/dictionary/status.h"
#include "ff/engine/restructure_plan.h"
#include "ff/engine/service.h"
#include "ff/pg/pg_connection.h"

namespace ff::pg {

// The schema of a session's private copy (its temporary tables).
inline constexpr const char* kPrivateSchema = "pg_temp";

class PgStore {
 public:
  PgStore(Connection& conn, std::string schema) : conn_(conn), schema_(std::move(schema)) {}

  Connection& conn() { return conn_; }
  const std::string& schema() const { return schema_; }
  bool IsPrivate() const { return schema_ == kPrivateSchema; }
  // "schema"."name".
  std::string Table(std::string_view name) const;

  // Catalog. Names are found without regard to letter case.
  std::optional<TableEntry> Find(std::string_view name);
  std::vector<std::string> TableNames();
  std::int64_t AddTable(const std::string& name, const DataDictionary& dict);
  void SaveDictionary(std::int64_t id, const DataDictionary& dict);
  void SaveNextAutoInc(std::int64_t id, std::int64_t next);

 private:
  Connection& conn_;
  std::string schema_;
};

// The schema a connection's URI selects (the first of its search path that
// exists), or empty.
std::string CurrentSchema(Connection& conn);
// Whether `schema` holds a catalog of ours.
bool HoldsCatalog(Connection& conn, const std::string& schema);
// Creates the catalog in the URI's schema (and the schema, when the search
// path names one that does not exist yet). kErrIo when one exists already.
Status CreateCatalog(Connection& conn);

Status CreateTableIn(PgStore& store, const std::string& name, const DataDictionary& dict);
Status ReadRowsFrom(PgStore& store, const TableEntry& table, std::int64_t afterRowId, int limit,
                    std::vector<Row>* rows);
Status CountRowsIn(PgStore& store, const TableEntry& table, std::int64_t* count);
Status LocateIn(PgStore& store, const TableEntry& table, const std::string& field, const Value& key,
                LocateOptions options, bool* found, Row* row);
// Writes rows (values of `positions`, in that order) in the caller's
// transaction; *lastRowId is the row id of the last one.
Status InsertRowsInto(PgStore& store, TableEntry& table, const std::vector<int>& positions,
                      const std::vector<std::vector<Value>>& rows, std::int64_t* lastRowId);
Status UpdateRowIn(PgStore& store, const TableEntry& table, std::int64_t rowId,
                   const std::vector<int>& positions, const std::vector<Value>& values);

Status PlanRestructure(PgStore& store, const std::string& table, const DataDictionary& target,
                       const std::vector<std::string>& fieldMap, RestructurePlan* plan);
// In one transaction (a savepoint inside a unit): the table is afterwards
// wholly old or wholly new.
Status RunRestructure(PgStore& store, const RestructurePlan& plan, const RestructureHooks& hooks);

void AppendHistoryTo(PgStore& store, const HistoryEntry& entry);
std::vector<HistoryEntry> ReadHistoryOf(PgStore& store);

// Empty when the schema passes, else the first problem found.
std::string CheckStoreIntegrity(PgStore& store);
// Copies the catalog, the tables and the history of `source` into the
// connection's temporary schema (replacing what it held), in a transaction
// of its own.
Status SnapshotInto(PgStore& source);
// pg_dump of the schema in its custom format, to `dir`; *file is its path.
Status BackupStore(PgStore& source, const std::string& uri, const std::string& dir,
                   const std::string& release, std::string* file);
// The name backups of the database at `uri` begin with: its database (and
// schema) name.
std::string BackupBaseName(const std::string& uri, const std::string& schema);

}  // namespace ff::pg
