// The calls a database server offers its clients. The engine implements
// them in-process (single-user protocol); the network transport implements
// them over TCP/IP by forwarding to a server process that runs the same
// engine. Every call returns an ff::Status (its code an ff::Result) and
// writes its outputs only on success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ff/dictionary/status.h"
#include "ff/engine/value.h"

namespace ff {

using DatabaseId = std::uint64_t;
using TaskId = std::int32_t;  // -1: no task

struct TaskStatus {
  bool finished = false;
  int percentDone = 0;       // 0..100, never falling, 100 when finished
  int result = 0;            // the task's own result code once finished
  std::int64_t rowsTotal = 0;
  std::int64_t rowsDone = 0;
};

struct LocateOptions {
  bool caseInsensitive = false;
  bool partialKey = false;   // the stored value begins with the key
};

// How deep an integrity check goes (Service::CheckIntegrity).
enum class IntegrityDepth {
  Press,  // before a press: the file's size, every page, every index against its rows
  Full,   // also every index entry matched with its row
};

// Who holds a press on a database, as a refusal names it.
struct PressHolder {
  std::string host;
  std::int64_t pid = 0;
  std::int64_t since = 0;  // seconds since the epoch
  // In a refusal: the holder's session is being ended (its client is gone),
  // so the hold goes as soon as its units are rolled back.
  bool ending = false;
};

// One step of a press, as the history of the database keeps it.
struct HistoryEntry {
  std::string source, target;       // releases
  std::string started, ended;       // ISO 8601 UTC, to the millisecond
  std::int64_t durationMs = 0;
  std::string outcome;              // "stamped", "withheld" or "failed"
  std::vector<std::string> log;     // the step's log lines
  std::string version, host, user;  // of the updater that pressed
};

// The longest table name (in bytes) a database takes: CreateTable refuses a
// longer one, and the data module passes table names cut to this length.
inline constexpr std::size_t kMaxTableNameLength = 255;

class Service {
 public:
  virtual ~Service() = default;

  // Compares `serverName` with the server's own name, exactly.
  virtual Status Handshake(const std::string& serverName) = 0;
  virtual Status OpenDatabase(const std::string& alias, DatabaseId* id) = 0;
  virtual Status CloseDatabase(DatabaseId id) = 0;

  // Schema. Dictionaries travel in their stream form (DataDictionary::Encode).
  virtual Status GetDictionary(DatabaseId db, const std::string& table,
                               std::string* dictionaryStream) = 0;
  virtual Status CreateTable(DatabaseId db, const std::string& table,
                             const std::string& dictionaryStream) = 0;
  // fieldMap: lines "NEW=OLD". Starts a task and returns at once.
  virtual Status Restructure(DatabaseId db, const std::string& table,
                             const std::string& dictionaryStream,
                             const std::vector<std::string>& fieldMap, TaskId* task) = 0;
  // May wait a few milliseconds for news before answering.
  virtual Status GetTaskStatus(TaskId task, TaskStatus* status) = 0;
  // Table names of the database, in catalog order.
  virtual Status ListTables(DatabaseId db, std::vector<std::string>* tables) = 0;

  // Rows, in row order. ReadRows returns up to `limit` rows whose row id is
  // greater than `afterRowId` (0 reads from the start).
  virtual Status ReadRows(DatabaseId db, const std::string& table, std::int64_t afterRowId,
                          int limit, std::vector<Row>* rows) = 0;
  virtual Status CountRows(DatabaseId db, const std::string& table, std::int64_t* count) = 0;
  // The first row (in row order) whose `field` matches `key`.
  virtual Status Locate(DatabaseId db, const std::string& table, const std::string& field,
                        const Value& key, LocateOptions options, bool* found, Row* row) = 0;
  // Fields not named are empty (AutoInc fields are numbered by the engine).
  virtual Status InsertRow(DatabaseId db, const std::string& table,
                           const std::vector<FieldValue>& values, std::int64_t* rowId) = 0;
  // Appends many rows in one transaction: each row gives the values of
  // `fields`, in that order. All rows are written or none.
  virtual Status InsertRows(DatabaseId db, const std::string& table,
                            const std::vector<std::string>& fields,
                            const std::vector<std::vector<Value>>& rows) = 0;
  virtual Status UpdateRow(DatabaseId db, const std::string& table, std::int64_t rowId,
                           const std::vector<FieldValue>& values) = 0;

  // A unit of work on the file of `db`, owned by this session: every later
  // call of the session on that file joins it, through closing and opening
  // the database again, until it is committed or rolled back. It becomes
  // durable at the commit or not at all: a session that ends, however it
  // ends, rolls its units back (a running task is cancelled first).
  virtual Status BeginUnit(DatabaseId db) = 0;
  virtual Status CommitUnit(DatabaseId db) = 0;
  virtual Status RollbackUnit(DatabaseId db) = 0;

  // One press per database file at a time. The hold is this session's until
  // released or the session ends; a refusal (kErrPressHeld) names the holder.
  virtual Status HoldPress(DatabaseId db, const PressHolder& me, PressHolder* holder) = 0;
  virtual Status ReleasePress(DatabaseId db) = 0;
  // The session is being ended (its client is gone), though a call of it
  // may still run: from now until it is gone, a press that its holds
  // refuse is told so (PressHolder::ending). A session that ends marks its
  // holds so itself; this marks them earlier.
  virtual void BeginEnding() {}

  // The storage's integrity check: kOk with an empty finding when the file
  // passes, kErrDamaged with the first problem found otherwise. The press
  // check reads every page once; the full check also matches every index
  // entry with its row, at several times the cost.
  virtual Status CheckIntegrity(DatabaseId db, IntegrityDepth depth, std::string* finding) = 0;

  // A private copy of the database, served to this session alone under the
  // alias it returns and gone when the session ends, however it ends (it
  // lives in a temporary file that no one else can reach). A rehearsal runs
  // on it.
  virtual Status Snapshot(DatabaseId db, std::string* alias) = 0;
  // A consistent copy of the database in the backup folder, named after the
  // file, `release` and the time; *file is its path. kErrDiskFull (and no
  // partial copy left) when the space runs out. The caller holding the
  // press gets a backup of a sound database only: the press's integrity
  // check runs with it, and damage is kErrDamaged with the first problem as
  // the message, no backup left.
  virtual Status Backup(DatabaseId db, const std::string& release, std::string* file) = 0;
  // Removes the oldest backups of the database beyond the configured count.
  virtual Status PruneBackups(DatabaseId db) = 0;

  // The press history, kept in the file outside its tables. An entry
  // appended inside a unit of work is durable with it or not at all.
  virtual Status AppendHistory(DatabaseId db, const HistoryEntry& entry) = 0;
  virtual Status ReadHistory(DatabaseId db, std::vector<HistoryEntry>* entries) = 0;
  // Whether a press holds the database now, and who.
  virtual Status PressStatus(DatabaseId db, bool* held, PressHolder* holder) = 0;

  // Calls that always travel together, as one. Each answers as its parts
  // called in turn answer (which is what these do); the network transport
  // sends each as one request.

  // Whether a table should ask for its first rows with OpenTable: true
  // where they travel with the dictionary and save a round trip; an
  // in-process service reads them when they are first used, if ever.
  virtual bool ReadsRowsWithOpen() const { return false; }
  // GetDictionary, then ReadRows of the first `limit` rows.
  virtual Status OpenTable(DatabaseId db, const std::string& table, int limit,
                           std::string* dictionaryStream, std::vector<Row>* rows) {
    if (Status bad = GetDictionary(db, table, dictionaryStream); !bad.ok()) return bad;
    return ReadRows(db, table, 0, limit, rows);
  }
  // InsertRow (when *rowId is 0; *rowId becomes the new row's id) or
  // UpdateRow of *rowId (when `values` is empty, nothing is written), then
  // ReadRows of up to `limit` rows from the written row on. *written tells
  // whether the write succeeded, so a failure is known to be the read's.
  virtual Status PostRow(DatabaseId db, const std::string& table, std::int64_t* rowId,
                         const std::vector<FieldValue>& values, int limit,
                         std::vector<Row>* rows, bool* written) {
    *written = false;
    const Status wrote = *rowId == 0 ? InsertRow(db, table, values, rowId)
                         : values.empty() ? Status(kOk)
                                          : UpdateRow(db, table, *rowId, values);
    if (!wrote.ok()) return wrote;
    *written = true;
    return ReadRows(db, table, *rowId - 1, limit, rows);
  }
  // AppendHistory, then CommitUnit once the entry is appended. *recorded
  // tells whether it was, so a failure is known to be the commit's.
  virtual Status CommitRecorded(DatabaseId db, const HistoryEntry& entry, bool* recorded) {
    *recorded = false;
    if (Status bad = AppendHistory(db, entry); !bad.ok()) return bad;
    *recorded = true;
    return CommitUnit(db);
  }
};

}  // namespace ff
