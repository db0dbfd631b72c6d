#include "ff/sqlite/store.h"

#include <fcntl.h>
#include <unistd.h>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <cerrno>
#include <filesystem>

#include "ff/dictionary/result.h"
#include "ff/engine/storage_paths.h"
#include "ff/engine/table_layout.h"
#include "ff/engine/text_fold.h"
#include "ff/sqlite/integrity.h"
#include "ff/sqlite/sql_functions.h"

namespace ff {
namespace {

constexpr int kApplicationId = 0x5A4C5644;  // "ZLVD"
constexpr int kBusyTimeoutMs = 5000;

void Configure(SQLite::Database& db) {
  db.exec("PRAGMA journal_mode=WAL");
  db.exec("PRAGMA synchronous=NORMAL");
  db.exec("PRAGMA cache_size=-16384");
  // Freed pages are not zeroed one by one (some builds do that by default):
  // dropping a copied table would otherwise cost as much as the copy.
  db.exec("PRAGMA secure_delete=FAST");
  RegisterSqlFunctions(db);
}

bool IsOurs(SQLite::Database& db) {
  return db.execAndGet("PRAGMA application_id").getInt() == kApplicationId &&
         db.execAndGet("PRAGMA user_version").getInt() == kFormatVersion &&
         db.tableExists(kCatalogTable);
}

// A failure to open or set up `path`, with SQLite's text and the system's
// reason when the failure had one.
// `alone`: no other connection of this process has the file open.
Status OpenFailure(const std::string& path, const SQLite::Exception& e, int systemError,
                   bool alone) {
  const int code = e.getErrorCode() & 0xff;
  if (code == SQLITE_NOTADB) return {kErrCannotOpen, path + ": not a database file"};
  if (code == SQLITE_CORRUPT) {
    const std::string finding = alone ? FileSizeFinding(path) : std::string();
    return {kErrDamaged, finding.empty() ? path + ": " + e.what() : finding};
  }
  std::string message = path + ": " + e.what();
  if (systemError != 0) message += ": " + SystemReason(systemError);
  const bool full = code == SQLITE_FULL || systemError == ENOSPC || systemError == EDQUOT;
  return {full ? kErrDiskFull : kErrIo, std::move(message)};
}

// SQLite keeps memory statistics under a process-wide lock taken on every
// allocation; nothing here reads them. Set once, before SQLite starts.
[[maybe_unused]] const bool kNoMemoryStatistics =
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

}  // namespace

Status Store::Open(const std::string& path, ServeClaim claim, std::shared_ptr<Store>* store,
                   PressHolder* holder) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    return {kErrCannotOpen, path + (std::filesystem::exists(path, ec) ? ": not a regular file"
                                                                       : ": no such file")};
  // SQLite keeps the system's reason only while its connection lives; a
  // file this process cannot even read is named here.
  if (::access(path.c_str(), R_OK) != 0) return PathFailure(path, "cannot read", errno);
  std::unique_ptr<FileLock> lock;
  if (claim != ServeClaim::None) {
    if (Status refused = LockDatabaseFile(path, LockSlot::Serve,
                                             claim == ServeClaim::Exclusive, ThisProcess(),
                                             &lock, holder); !refused.ok())
      return refused;
  }
  try {
    // The store's lock serialises every use of the connection, so SQLite's
    // own per-call locking is not needed.
    // The busy timeout is set before the first read: another connection may
    // be checkpointing or finishing a task on the same file.
    auto db = std::make_unique<SQLite::Database>(
        path, SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX, 5000);
    try {
      // Before the first read: another connection may hold the file a moment.
      db->setBusyTimeout(kBusyTimeoutMs);
      if (!IsOurs(*db)) return {kErrCannotOpen, path + ": not a Zelvan database"};
      Configure(*db);
    } catch (const SQLite::Exception& e) {
      return OpenFailure(path, e, sqlite3_system_errno(db->getHandle()), claim != ServeClaim::None);
    }
    *store = std::make_shared<Store>(path, std::move(db), std::move(lock));
    return kOk;
  } catch (const SQLite::Exception& e) {
    return OpenFailure(path, e, 0, claim != ServeClaim::None);
  }
}

bool Store::HasOurHeader(const std::string& path) {
  // SQLite's file header: its magic text, then big-endian fields, among
  // them the user version at 60 and the application id at 68.
  constexpr std::string_view kMagic("SQLite format 3\0", 16);
  unsigned char header[72];
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool read = ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
  ::close(fd);
  const auto field = [&](int at) {
    return static_cast<int>((std::uint32_t{header[at]} << 24) |
                            (std::uint32_t{header[at + 1]} << 16) |
                            (std::uint32_t{header[at + 2]} << 8) | std::uint32_t{header[at + 3]});
  };
  return read && std::string_view(reinterpret_cast<const char*>(header), kMagic.size()) == kMagic &&
         field(60) == kFormatVersion && field(68) == kApplicationId;
}

Status Store::Adopt(std::unique_ptr<SQLite::Database> db, std::shared_ptr<Store>* store) {
  try {
    if (!IsOurs(*db)) return kErrCannotOpen;
    RegisterSqlFunctions(*db);
    *store = std::make_shared<Store>(std::string(), std::move(db), nullptr);
    return kOk;
  } catch (const SQLite::Exception&) {
    return kErrCannotOpen;
  }
}

std::uint64_t Store::Bytes() {
  return static_cast<std::uint64_t>(db_->execAndGet("PRAGMA page_count").getInt64()) *
         static_cast<std::uint64_t>(db_->execAndGet("PRAGMA page_size").getInt64());
}

std::string Store::Key() const {
  return IsPrivate() ? "private:" + std::to_string(reinterpret_cast<std::uintptr_t>(this))
                     : path_;
}

Status Store::Create(const std::string& path) {
  const int fd = CreateDatabaseFileOnly(path, O_WRONLY);
  if (fd < 0) return PathFailure(path, "cannot create", errno);
  ::close(fd);
  try {
    SQLite::Database db(path, SQLite::OPEN_READWRITE);
    db.exec("PRAGMA journal_mode=WAL");
    SQLite::Transaction tx(db);
    db.exec("PRAGMA application_id=" + std::to_string(kApplicationId));
    db.exec("PRAGMA user_version=" + std::to_string(kFormatVersion));
    db.exec(std::string("CREATE TABLE ") + Quote(kCatalogTable) +
            "(id INTEGER PRIMARY KEY, name TEXT NOT NULL, folded TEXT NOT NULL UNIQUE, "
            "dictionary BLOB NOT NULL, next_autoinc INTEGER NOT NULL DEFAULT 1)");
    tx.commit();
    return kOk;
  } catch (const SQLite::Exception& e) {
    std::filesystem::remove(path);
    return OpenFailure(path, e, 0, true);
  }
}

std::shared_ptr<Store> Store::TakeSpare() {
  std::lock_guard lock(spareMutex_);
  return std::move(spare_);
}

void Store::KeepSpare(std::shared_ptr<Store> connection) {
  if (!connection || connection.get() == this || connection.use_count() > 1) return;
  if (sqlite3_get_autocommit(connection->db().getHandle()) == 0) return;
  std::lock_guard lock(spareMutex_);
  spare_ = std::move(connection);
}

namespace {

// Resets a reused statement when its use ends, however it ends, so that no
// read stays open on the connection.
class ResetAfterUse {
 public:
  explicit ResetAfterUse(SQLite::Statement& statement) : statement_(statement) {}
  ~ResetAfterUse() { statement_.tryReset(); }
  ResetAfterUse(const ResetAfterUse&) = delete;
  ResetAfterUse& operator=(const ResetAfterUse&) = delete;

 private:
  SQLite::Statement& statement_;
};

}  // namespace

SQLite::Statement& Store::CatalogStatement(std::unique_ptr<SQLite::Statement>& slot,
                                           const std::string& sql) {
  if (!slot) slot = std::make_unique<SQLite::Statement>(*db_, sql);
  return *slot;
}

std::optional<TableEntry> Store::Find(std::string_view name) {
  SQLite::Statement& query = CatalogStatement(
      find_, "SELECT id, name, dictionary, next_autoinc FROM " + Quote(kCatalogTable) +
                 " WHERE folded = ?");
  ResetAfterUse reset(query);
  query.bind(1, FoldCase(name));
  if (!query.executeStep()) return std::nullopt;
  const SQLite::Column blob = query.getColumn(2);
  return TableEntry{
      query.getColumn(0).getInt64(), query.getColumn(1).getString(),
      DataDictionary::Decode(std::string_view(static_cast<const char*>(blob.getBlob()),
                                              static_cast<std::size_t>(blob.getBytes()))),
      query.getColumn(3).getInt64()};
}

std::vector<std::string> Store::TableNames() {
  std::vector<std::string> names;
  SQLite::Statement query(*db_, std::string("SELECT name FROM ") + Quote(kCatalogTable) +
                                    " ORDER BY id");
  while (query.executeStep()) names.push_back(query.getColumn(0).getString());
  return names;
}

std::int64_t Store::AddTable(const std::string& name, const DataDictionary& dict) {
  SQLite::Statement insert(*db_, std::string("INSERT INTO ") + Quote(kCatalogTable) +
                                     "(name, folded, dictionary) VALUES (?, ?, ?)");
  const std::string stream = dict.Encode();
  insert.bind(1, name);
  insert.bind(2, FoldCase(name));
  insert.bind(3, stream.data(), static_cast<int>(stream.size()));
  insert.exec();
  return db_->getLastInsertRowid();
}

void Store::SaveDictionary(std::int64_t id, const DataDictionary& dict) {
  SQLite::Statement& update = CatalogStatement(
      saveDictionary_,
      "UPDATE " + Quote(kCatalogTable) + " SET dictionary = ? WHERE id = ?");
  ResetAfterUse reset(update);
  const std::string stream = dict.Encode();
  update.bind(1, stream.data(), static_cast<int>(stream.size()));
  update.bind(2, id);
  update.exec();
}

void Store::SaveNextAutoInc(std::int64_t id, std::int64_t next) {
  SQLite::Statement& update = CatalogStatement(
      saveNextAutoInc_,
      "UPDATE " + Quote(kCatalogTable) + " SET next_autoinc = ? WHERE id = ?");
  ResetAfterUse reset(update);
  update.bind(1, next);
  update.bind(2, id);
  update.exec();
}

WriteTransaction::WriteTransaction(SQLite::Database& db)
    : db_(db), nested_(sqlite3_get_autocommit(db.getHandle()) == 0) {
  db_.exec(nested_ ? "SAVEPOINT ff_write" : "BEGIN IMMEDIATE");
}

WriteTransaction::~WriteTransaction() {
  if (!open_) return;
  if (nested_) {
    db_.tryExec("ROLLBACK TO ff_write");
    db_.tryExec("RELEASE ff_write");
  } else {
    db_.tryExec("ROLLBACK");
  }
}

void WriteTransaction::Commit() {
  db_.exec(nested_ ? "RELEASE ff_write" : "COMMIT");
  open_ = false;
}

}  // namespace ff
