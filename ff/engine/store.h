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
#include "ff/dictionary/status.h"
#include "ff/engine/lock_file.h"

namespace ff {

struct TableEntry {
  std::int64_t id = 0;
  std::string name;  // as created
  DataDictionary dict;
  std::int64_t nextAutoInc = 1;
};

// How a connection claims the file's serve slot (see lock_file.h).
enum class ServeClaim {
  None,       // a second connection of a process that has claimed it
  Shared,     // a single-user program: refused while a server serves it
  Exclusive,  // a server: refused while any other program has it open
};

class Store {
 public:
  // Opens an existing database file of ours; kErrCannotOpen otherwise, and
  // kErrInUse (with the serving process in *holder) when the claim is
  // refused. Never creates a file.
  static Status Open(const std::string& path, ServeClaim claim, std::shared_ptr<Store>* store,
                     PressHolder* holder = nullptr);
  // Creates a new, empty database file; fails when the path exists.
  static Status Create(const std::string& path);
  // A store over `db`, a private copy with no file name of its own.
  static Status Adopt(std::unique_ptr<SQLite::Database> db, std::shared_ptr<Store>* store);

  Store(std::string path, std::unique_ptr<SQLite::Database> db, std::unique_ptr<FileLock> claim)
      : path_(std::move(path)), db_(std::move(db)), claim_(std::move(claim)) {}

  const std::string& path() const { return path_; }
  // A private copy (a snapshot): no path, no locks, one connection.
  bool IsPrivate() const { return path_.empty(); }
  // Names the file among a session's units and holds.
  std::string Key() const;
  std::mutex& mutex() { return mutex_; }
  SQLite::Database& db() { return *db_; }
  // The database's size: its pages times the page size.
  std::uint64_t Bytes();

  // Catalog. Names are found without regard to letter case.
  std::optional<TableEntry> Find(std::string_view name);
  std::vector<std::string> TableNames();
  std::int64_t AddTable(const std::string& name, const DataDictionary& dict);
  void SaveDictionary(std::int64_t id, const DataDictionary& dict);
  void SaveNextAutoInc(std::int64_t id, std::int64_t next);

 private:
  std::string path_;
  std::unique_ptr<SQLite::Database> db_;
  std::unique_ptr<FileLock> claim_;
  std::mutex mutex_;
};

// BEGIN IMMEDIATE ... COMMIT, or a savepoint inside a transaction already
// open (a unit of work); rolls back unless committed.
class WriteTransaction {
 public:
  explicit WriteTransaction(SQLite::Database& db);
  ~WriteTransaction();
  void Commit();

 private:
  SQLite::Database& db_;
  bool nested_;
  bool open_ = true;
};

}  // namespace ff
