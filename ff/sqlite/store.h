// One database file: its SQLite connection, its catalog of tables, and the
// lock that serialises every call on it.
#pragma once

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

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
#include "ff/engine/table_layout.h"
#include "ff/sqlite/null_fields.h"

namespace ff {

// Version of the database file format, kept in each file's user_version;
// a file of another version is not opened.
inline constexpr int kFormatVersion = 1;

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
  // Whether the file at `path` begins with the header of a database file of
  // ours. Read as plain bytes: another program's file is not opened as a
  // database (which could roll back its journal).
  static bool HasOurHeader(const std::string& path);
  // Creates a new, empty database file; fails when the path exists.
  static Status Create(const std::string& path);
  // A store over `db`, a private copy with no file name of its own.
  static Status Adopt(std::unique_ptr<SQLite::Database> db, std::shared_ptr<Store>* store);

  Store(std::string path, std::unique_ptr<SQLite::Database> db, std::unique_ptr<FileLock> claim)
      : path_(std::move(path)), db_(std::move(db)), nullFields_(*db_), claim_(std::move(claim)) {}

  const std::string& path() const { return path_; }
  // A private copy (a snapshot): no path, no locks, one connection.
  bool IsPrivate() const { return path_.empty(); }
  // Names the file among a session's units and holds.
  std::string Key() const;
  std::mutex& mutex() { return mutex_; }
  SQLite::Database& db() { return *db_; }
  // The fields this connection appended that no row has a value in yet.
  NullFields& nullFields() { return nullFields_; }
  // The database's size: its pages times the page size.
  std::uint64_t Bytes();

  // A second connection to the file, idle, that a finished unit of work
  // left for the next one (opening one costs a read of the whole schema);
  // nullptr when there is none. It lives no longer than this store, and
  // with it the file's claim.
  std::shared_ptr<Store> TakeSpare();
  // Keeps `connection` as the spare when nothing else uses it and it is
  // outside any transaction; otherwise it is closed when its last user ends.
  void KeepSpare(std::shared_ptr<Store> connection);

  // Catalog. Names are found without regard to letter case.
  std::optional<TableEntry> Find(std::string_view name);
  std::vector<std::string> TableNames();
  std::int64_t AddTable(const std::string& name, const DataDictionary& dict);
  void SaveDictionary(std::int64_t id, const DataDictionary& dict);
  void SaveNextAutoInc(std::int64_t id, std::int64_t next);

 private:
  std::string path_;
  std::unique_ptr<SQLite::Database> db_;
  NullFields nullFields_;
  // The catalog statement in `slot`, prepared from `sql` on first use and
  // kept for this connection's life (the caller holds the store's lock).
  SQLite::Statement& CatalogStatement(std::unique_ptr<SQLite::Statement>& slot,
                                      const std::string& sql);

  std::unique_ptr<FileLock> claim_;
  // Finalized before the connection closes.
  std::unique_ptr<SQLite::Statement> find_, saveDictionary_, saveNextAutoInc_;
  std::mutex mutex_;
  std::mutex spareMutex_;
  std::shared_ptr<Store> spare_;  // declared last: closed before this connection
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
