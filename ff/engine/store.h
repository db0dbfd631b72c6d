// One database file: its SQLite connection, its catalog of tables, and the
// lock that serialises every call on it.
#pragma once

#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ff/dictionary/dictionary.h"

namespace ff {

struct TableEntry {
  std::int64_t id = 0;
  std::string name;  // as created
  DataDictionary dict;
  std::int64_t nextAutoInc = 1;
};

class Store {
 public:
  // Opens an existing database file of ours; kErrCannotOpen otherwise.
  // Never creates a file.
  static int Open(const std::string& path, std::shared_ptr<Store>* store);
  // Creates a new, empty database file; fails when the path exists.
  static int Create(const std::string& path);

  explicit Store(std::unique_ptr<SQLite::Database> db) : db_(std::move(db)) {}

  std::mutex& mutex() { return mutex_; }
  SQLite::Database& db() { return *db_; }

  // Catalog. Names are found without regard to letter case.
  std::optional<TableEntry> Find(std::string_view name);
  std::vector<std::string> TableNames();
  std::int64_t AddTable(const std::string& name, const DataDictionary& dict);
  void SaveDictionary(std::int64_t id, const DataDictionary& dict);
  void SaveNextAutoInc(std::int64_t id, std::int64_t next);

 private:
  std::unique_ptr<SQLite::Database> db_;
  std::mutex mutex_;
};

// BEGIN IMMEDIATE ... COMMIT; rolls back unless committed.
class WriteTransaction {
 public:
  explicit WriteTransaction(SQLite::Database& db);
  ~WriteTransaction();
  void Commit();

 private:
  SQLite::Database& db_;
  bool open_ = true;
};

}  // namespace ff
