/*
 * Carries out a client session's calls on PostgreSQL databases. A DatabaseId leads to an OpenDb,
 * which pairs a Link with a schema; ids opened on the same URI share one Link, and so one
 * connection, one unit of work and one press hold. Most calls look the id up with Find and run
 * their work through OnStore, which locks the Link, adds a transaction or savepoint where needed
 * and turns a PgError into a Status. The session's mutex_ guards the maps and a Link's mutex
 * guards its connection; the two are not held together here. Restructures run later as posted
 * tasks that keep their Link alive.
 */
#include "ff/pg/pg_session.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <utility>

#include "ff/dictionary/result.h"
#include "ff/engine/backup_files.h"
#include "ff/engine/lock_file.h"
#include "ff/engine/row_rules.h"
#include "ff/engine/status_guard.h"
#include "ff/pg/pg_connection.h"
#include "ff/pg/pg_layout.h"
#include "ff/pg/pg_store.h"

namespace ff::pg {

// A session's connection to one database: its unit of work and press hold.
struct Link {
  std::string uri;
  // The schema found when the connection was opened. A private copy uses the same Link, but its
  // OpenDb names kPrivateSchema instead.
  std::string schema;
  std::unique_ptr<Connection> conn;  // null once the session ended
  std::mutex mutex;                  // every use of conn
  bool inUnit = false;
  std::atomic<bool> holding{false};   // also read by BeginEnding, without the mutex
  PressHolder holder;                // this session's, while holding
  // Set when the session is destroyed. It is atomic because the destructor sets it before it has
  // the mutex, while a task may be reading it.
  std::atomic<bool> abandoned{false};
  std::atomic<bool> taskRunning{false};  // a restructure task has the connection
  std::atomic<int> units{0};         // counts units rolled back: their tasks stop
};

namespace {

// Snapshot adds its counter to this: a count of 3 gives "$pg-snapshot-3".
constexpr const char* kPrivateAliasPrefix = "$pg-snapshot-";
// Press holds: an advisory lock keyed by this tag and the catalog's oid.
constexpr std::int64_t kPressLockTag = 0x5A4C5644;
// First word of a holder's application_name; ReadHolder takes the host only from names that begin
// with it.
constexpr const char* kPressAppName = "zelvan-press";

// Turns a PgError thrown by `work` into a Status with the server's own message, so callers handle
// refusals and server errors alike.
template <typename Work>
Status Guarded(Work&& work) {
  return GuardedBy<PgError>(std::forward<Work>(work), [](const PgError& e) {
    return Status::FromCode(ResultOfError(e), e.what());
  });
}

// Runs the statements on `conn` in order.
Status Execute(Connection& conn, std::initializer_list<std::string> statements) {
  return Guarded([&] {
    // The first failing statement throws out of the loop, so those after it are not sent.
    for (const std::string& sql : statements) conn.Exec(sql);
    return Status{kOk};
  });
}

// Gives SQL for a 64-bit key with the tag in the upper 32 bits and the oid of the catalog table in
// the lower 32. A catalog with oid 16400 thus has 16400 as its lower half, and two schemas of one
// database have separate holds.
std::string PressKeySql(const std::string& schema) {
  return "((" + std::to_string(kPressLockTag) + "::bigint << 32) | to_regclass(" +
         Literal(Qualified(schema, kCatalogTable)) + ")::oid::bigint)";
}

// The holder as the lock's connection names itself: "zelvan-press SINCE PID HOST".
std::string HolderName(const PressHolder& me) {
  // A since of 100, pid 42 and host db1 give "zelvan-press 100 42 db1". The host comes last, so
  // when the text is cut to length it is the end of the host name that goes.
  return (std::string(kPressAppName) + " " + std::to_string(me.since) + " " +
          std::to_string(me.pid) + " " + me.host)
      .substr(0, kMaxIdentifier);
}

// The answer may be out of date as soon as the mutex is released. The mutex is not recursive, so
// this must not be called with it held.
bool InUnit(Link& link) {
  std::lock_guard lock(link.mutex);
  return link.inUnit;
}

// Returns whether anyone holds the press. A holder whose name has another form still counts, but
// without a host: HoldPress gets the lock before it sets the name, so a reader may come in
// between.
bool ReadHolder(Connection& conn, const std::string& schema, PressHolder* holder) {
  // pg_locks shows a 64-bit advisory key split over classid (upper half) and objid (lower half),
  // with objsubid 1; the query joins the halves again to compare them. Advisory locks belong to
  // one database, hence the test on l.database.
  const Result found = conn.Exec(
      "SELECT a.application_name FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
      "WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 1 AND l.database = "
      "(SELECT oid FROM pg_database WHERE datname = current_database()) AND "
      "(l.classid::bigint << 32 | l.objid::bigint) = " + PressKeySql(schema));
  if (!found.Rows()) return false;
  std::istringstream in{std::string(found.Text(0, 0))};
  std::string tag;
  PressHolder h;
  // The host is read as the rest of the line, since >> would stop at a space; std::ws skips the
  // space before it.
  if (in >> tag >> h.since >> h.pid && tag == kPressAppName) std::getline(in >> std::ws, h.host);
  *holder = h;
  return true;
}

}  // namespace

// Registers the URIs of this session's holds with the host, where HoldPress looks them up for a
// refused caller. A second call changes nothing. It reads `holding` without the Link's mutex,
// which a long statement may have; the mark stays until after the destructor's body has closed the
// connections.
void PgSession::BeginEnding() {
  std::lock_guard lock(mutex_);
  if (ending_) return;
  std::vector<std::string> held;
  for (const auto& [uri, link] : links_)
    if (link->holding) held.push_back(uri);
  ending_ = std::make_unique<EndingHolds::Mark>(host_.endingHolds(), std::move(held));
}

PgSession::~PgSession() {
  // Until the holds go, a press they refuse learns that they are ending.
  BeginEnding();
  std::map<std::string, std::shared_ptr<Link>> links;
  {
    // Taken out of the map first, so the waiting below happens without mutex_.
    std::lock_guard lock(mutex_);
    links.swap(links_);
  }
  // A running task stops; the unit is rolled back and the hold and the
  // private copy go at once (the server would do the same a moment after
  // the connection closes, as for a lost connection).
  for (auto& [uri, link] : links) {
    // Set before waiting for the mutex: a running task has that mutex and learns of the end
    // through this flag.
    link->abandoned = true;
    // The task's statements are cancelled until it lets go of the connection.
    std::unique_lock lock(link->mutex, std::try_to_lock);
    // Tries every 20 ms and cancels again each time, as one cancel could fall between two
    // statements and hit nothing. Only a restructure is cancelled; another call that has the mutex
    // is waited for.
    while (!lock.owns_lock()) {
      if (link->taskRunning && link->conn) link->conn->Cancel();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      (void)lock.try_lock();
    }
    if (!link->conn) continue;
    try {
      // DISCARD ALL is refused inside a transaction, so an open one must be rolled back first. It
      // then releases the advisory locks and drops the temporary tables.
      if (link->conn->InTransaction()) link->conn->Exec("ROLLBACK");
      link->conn->Exec("DISCARD ALL");
    } catch (const PgError&) {
    }
    // A task still queued shares this Link; it finds the null connection and ends with
    // kErrNotConnected.
    link->conn.reset();
  }
}

Status PgSession::Handshake(const std::string& serverName) {
  return serverName == host_.config().name ? kOk : kErrServerName;
}

// An alias made by Snapshot comes first; otherwise `location` is the URI to connect to. Each call
// gives a new id, even for a database that is already open.
Status PgSession::Open(const std::string& alias, const std::string* location, DatabaseId* id) {
  OpenDb db;
  {
    std::lock_guard lock(mutex_);
    if (auto it = private_.find(alias); it != private_.end()) db = it->second;
  }
  if (!db.link) {
    // Without a location only a private copy's alias can be opened.
    if (!location) return kErrNoSuchAlias;
    const std::string& uri = *location;
    std::shared_ptr<Link> link;
    {
      std::lock_guard lock(mutex_);
      if (auto it = links_.find(uri); it != links_.end()) link = it->second;
    }
    if (!link) {
      link = std::make_shared<Link>();
      link->uri = uri;
      // Connecting happens outside mutex_, so a slow server does not hold up the session's other
      // calls.
      try {
        link->conn = Connection::Open(uri);
        link->conn->Exec("SET application_name = 'zelvan'");
        link->schema = CurrentSchema(*link->conn);
        if (link->schema.empty() || !HoldsCatalog(*link->conn, link->schema))
          return {kErrCannotOpen, "schema \"" + link->schema + "\" holds no Zelvan database"};
      } catch (const PgError& e) {
        // PostgreSQL's own words (the URI stays out: it may hold a password).
        const int code = ResultOfError(e);
        // To a client kErrNotConnected means that its database id is not open, so a failed
        // connection is reported as kErrIo instead.
        return Status::FromCode(code == kErrNotConnected ? int{kErrIo} : code, e.what());
      }
      std::lock_guard lock(mutex_);
      // Two threads may have connected to the same URI meanwhile. emplace keeps the first Link,
      // and the later one is dropped with its connection, so the URI still has a single Link.
      link = links_.emplace(uri, link).first->second;
    }
    db = OpenDb{link, link->schema};
  }
  std::lock_guard lock(mutex_);
  *id = host_.NextDatabaseId();
  open_[*id] = db;
  return kOk;
}

// Removes the id only. The Link stays in links_ until the session ends, so a unit or press hold
// outlives the close and a later Open of the URI meets it again.
Status PgSession::CloseDatabase(DatabaseId id) {
  std::lock_guard lock(mutex_);
  return open_.erase(id) ? kOk : kErrNotConnected;
}

// Copies the OpenDb out. The copy shares ownership of the Link, so the caller can go on using it
// without mutex_, even if another thread closes the id.
bool PgSession::Find(DatabaseId db, OpenDb* out) {
  std::lock_guard lock(mutex_);
  const auto it = open_.find(db);
  if (it == open_.end()) return false;
  *out = it->second;
  return true;
}

// Runs `work` on the database's store under its connection's lock. A
// write, and any call inside a unit, runs in a transaction of its own (a
// savepoint in the unit): a failed call leaves the unit as it was.
template <typename Work>
Status PgSession::OnStore(DatabaseId id, bool writes, Work&& work) {
  OpenDb db;
  if (!Find(id, &db)) return kErrNotConnected;
  std::lock_guard lock(db.link->mutex);
  if (!db.link->conn) return kErrNotConnected;
  return Guarded([&]() -> Status {
    PgStore store(*db.link->conn, db.schema);
    // A lone read needs no transaction. Inside a unit even a read gets a savepoint, because in
    // PostgreSQL any failed statement spoils the whole transaction around it.
    if (!writes && !store.conn().InTransaction()) return work(store);
    Transaction tx(store.conn());
    Status result = work(store);
    // Without Commit the work is undone, so returning a bad status is enough to take back what
    // `work` has already written.
    if (result.ok()) tx.Commit();
    return result;
  });
}

template <typename Work>
Status PgSession::OnTable(DatabaseId db, const std::string& table, bool writes, Work&& work) {
  return OnStore(db, writes, [&](PgStore& store) -> Status {
    // Looked up by name on each call, under the same lock as the work, so the entry is not kept
    // from an earlier call.
    auto entry = store.Find(table);
    if (!entry) return kErrNoSuchTable;
    return work(store, *entry);
  });
}

Status PgSession::GetDictionary(DatabaseId db, const std::string& table, std::string* stream) {
  return OnTable(db, table, false, [&](PgStore&, TableEntry& entry) -> Status {
    *stream = entry.dict.Encode();
    return kOk;
  });
}

Status PgSession::CreateTable(DatabaseId db, const std::string& table, const std::string& stream) {
  return OnStore(db, true, [&](PgStore& store) -> Status {
    return CreateTableIn(store, table, DataDictionary::Decode(stream));
  });
}

// Works in two stages: the plan is checked now, so an impossible request is refused at once, and
// the change itself runs later as a posted task. kOk means accepted only; the outcome comes
// through GetTaskStatus.
Status PgSession::Restructure(DatabaseId id, const std::string& table, const std::string& stream,
                              const std::vector<std::string>& fieldMap, TaskId* task) {
  OpenDb db;
  if (!Find(id, &db)) return kErrNotConnected;
  auto target = std::make_shared<DataDictionary>();
  if (Status refused = OnStore(id, false, [&](PgStore& store) -> Status {
        *target = DataDictionary::Decode(stream);
        RestructurePlan plan;
        return PlanRestructure(store, table, *target, fieldMap, &plan);
      });
      !refused.ok())
    return refused;
  const TaskId taskId = host_.tasks().Add();
  // RollbackUnit raises this count. A task accepted at 4 that later reads 5 knows that its unit is
  // gone, and stops.
  const int unit = db.link->units.load();
  // Captures no `this`, because the session may be destroyed before the task runs. The copied `db`
  // keeps the Link alive; the host is held by reference and must outlive the task.
  host_.Post("pg:" + db.schema, [db, table, target, fieldMap, taskId, unit, &host = host_] {
    Link& link = *db.link;
    // Held for the whole restructure, so other calls on this connection wait until it ends.
    std::lock_guard lock(link.mutex);
    const Status finished = Guarded([&]() -> Status {
      if (!link.conn || link.abandoned) return kErrNotConnected;
      PgStore store(*link.conn, db.schema);
      // The table may have changed since the request was accepted.
      RestructurePlan plan;
      Status planned = PlanRestructure(store, table, *target, fieldMap, &plan);
      if (!planned.ok()) return planned;
      RestructureHooks hooks;
      hooks.progress = [&](std::int64_t done, std::int64_t total) {
        host.tasks().Progress(taskId, done, total);
      };
      hooks.cancelled = [&] {
        return host.Stopping() || link.abandoned.load() || link.units.load() != unit;
      };
      // An in-place plan copies nothing, so the fault is not even asked for then.
      hooks.failMidCopy = !plan.inPlace && host.TakeFault(&EngineHooks::copyFault);
      link.taskRunning = true;
      // This inner guard turns a PgError into a Status before the next line, so taskRunning is
      // cleared after a failure too; left set, it would keep the destructor cancelling.
      Status result = Guarded([&] { return RunRestructure(store, plan, hooks); });
      link.taskRunning = false;
      return result;
    });
    // Reached after refusal, cancellation and success alike, so a client asking for the status
    // sees the task end.
    host.tasks().Finish(taskId, finished);
  });
  *task = taskId;
  return kOk;
}

Status PgSession::GetTaskStatus(TaskId task, TaskStatus* status) {
  return host_.tasks().Get(task, status);
}

Status PgSession::ListTables(DatabaseId db, std::vector<std::string>* tables) {
  return OnStore(db, false, [&](PgStore& store) -> Status {
    *tables = store.TableNames();
    return kOk;
  });
}

Status PgSession::ReadRows(DatabaseId db, const std::string& table, std::int64_t afterRowId,
                           int limit, std::vector<Row>* rows) {
  return OnTable(db, table, false, [&](PgStore& store, TableEntry& entry) {
    return ReadRowsFrom(store, entry, afterRowId, limit, rows);
  });
}

Status PgSession::CountRows(DatabaseId db, const std::string& table, std::int64_t* count) {
  return OnTable(db, table, false,
                 [&](PgStore& store, TableEntry& entry) { return CountRowsIn(store, entry, count); });
}

Status PgSession::Locate(DatabaseId db, const std::string& table, const std::string& field,
                         const Value& key, LocateOptions options, bool* found, Row* row) {
  return OnTable(db, table, false, [&](PgStore& store, TableEntry& entry) {
    return LocateIn(store, entry, field, key, options, found, row);
  });
}

// Splits the pairs into parallel lists of names and values and inserts them as a batch of one row.
Status PgSession::InsertRow(DatabaseId db, const std::string& table,
                            const std::vector<FieldValue>& values, std::int64_t* rowId) {
  std::vector<std::string> names;
  std::vector<Value> row;
  for (const FieldValue& v : values) {
    names.push_back(v.field);
    row.push_back(v.value);
  }
  return Insert(db, table, names, {row}, rowId);
}

Status PgSession::InsertRows(DatabaseId db, const std::string& table,
                             const std::vector<std::string>& fields,
                             const std::vector<std::vector<Value>>& rows) {
  std::int64_t lastRowId = 0;
  return Insert(db, table, fields, rows, &lastRowId);
}

Status PgSession::Insert(DatabaseId db, const std::string& table,
                         const std::vector<std::string>& fields,
                         const std::vector<std::vector<Value>>& rows, std::int64_t* lastRowId) {
  std::vector<int> positions;
  std::int64_t rowId = 0;
  Status result = OnTable(db, table, true, [&](PgStore& store, TableEntry& entry) -> Status {
    if (Status bad = FieldPositions(entry.dict, fields, &positions); !bad.ok()) return bad;
    return InsertRowsInto(store, entry, positions, rows, &rowId);
  });
  // The id is passed on only after OnStore has committed the insert; after a failure *lastRowId
  // keeps its value.
  if (result.ok()) *lastRowId = rowId;
  return result;
}

Status PgSession::UpdateRow(DatabaseId db, const std::string& table, std::int64_t rowId,
                            const std::vector<FieldValue>& values) {
  std::vector<std::string> names;
  std::vector<Value> row;
  for (const FieldValue& v : values) {
    names.push_back(v.field);
    row.push_back(v.value);
  }
  return OnTable(db, table, true, [&](PgStore& store, TableEntry& entry) -> Status {
    std::vector<int> positions;
    // Names are resolved inside the call, against the dictionary as it is now; positions and `row`
    // stay in the same order.
    if (Status bad = FieldPositions(entry.dict, names, &positions); !bad.ok()) return bad;
    return UpdateRowIn(store, entry, rowId, positions, row);
  });
}

// A connection has one transaction at a time, so a second unit is refused, even through another id
// on the same URI.
Status PgSession::BeginUnit(DatabaseId id) {
  OpenDb db;
  if (!Find(id, &db)) return kErrNotConnected;
  std::lock_guard lock(db.link->mutex);
  if (!db.link->conn) return kErrNotConnected;
  if (db.link->inUnit) return kErrInvalidState;
  Status result = Execute(*db.link->conn, {"BEGIN"});
  db.link->inUnit = result.ok();
  return result;
}

Status PgSession::CommitUnit(DatabaseId id) {
  OpenDb db;
  if (!Find(id, &db)) return kErrInvalidState;
  std::lock_guard lock(db.link->mutex);
  if (!db.link->inUnit || !db.link->conn) return kErrInvalidState;
  // Cleared before the server is asked, so the unit is over for the session even if COMMIT fails.
  db.link->inUnit = false;
  return Guarded([&]() -> Status {
    // COMMIT of a spoilt transaction would roll it back without an error.
    const bool failed = db.link->conn->TransactionFailed();
    // A spoilt transaction is rolled back openly and reported as kErrIo, so the client does not
    // take its work for stored.
    db.link->conn->Exec(failed ? "ROLLBACK" : "COMMIT");
    return failed ? Status{kErrIo} : Status{kOk};
  });
}

Status PgSession::RollbackUnit(DatabaseId id) {
  OpenDb db;
  if (!Find(id, &db)) return kErrInvalidState;
  Link& link = *db.link;
  {
    std::lock_guard lock(link.mutex);
    if (!link.inUnit) return kErrInvalidState;
  }
  ++link.units;  // a running task of the unit stops at its next batch
  std::lock_guard lock(link.mutex);
  link.inUnit = false;
  // The result is ignored: for the client the unit is over either way.
  if (link.conn) (void)Execute(*link.conn, {"ROLLBACK"});
  return kOk;
}

// Tries for the press without waiting. On kErrPressHeld, *holder tells who has it. The lock
// belongs to the server session, not to a transaction, so it outlasts units and goes when the
// connection does.
Status PgSession::HoldPress(DatabaseId id, const PressHolder& me, PressHolder* holder) {
  OpenDb db;
  if (!Find(id, &db)) return kErrNotConnected;
  Link& link = *db.link;
  std::lock_guard lock(link.mutex);
  if (!link.conn) return kErrNotConnected;
  // PostgreSQL would grant the same session its own advisory lock again and then want one unlock
  // for each grant, so a second hold is refused here.
  if (link.holding) return kErrInvalidState;
  // No one else can reach a private copy: its hold needs no lock.
  if (db.schema == kPrivateSchema) {
    link.holding = true;
    link.holder = me;
    return kOk;
  }
  return Guarded([&]() -> Status {
    Connection& conn = *link.conn;
    if (conn.Exec("SELECT pg_try_advisory_lock(" + PressKeySql(db.schema) + ")").Text(0, 0) !=
        "t") {
      // The other holder may have let go since the attempt; the caller then gets a blank holder.
      if (!ReadHolder(conn, db.schema, holder)) *holder = PressHolder{};
      // A killed single-user holder's backend ends its statement, and lets
      // go, only once it notices (client_connection_check_interval).
      holder->ending = host_.endingHolds().Contains(link.uri) || HolderGone(*holder);
      return kErrPressHeld;
    }
    conn.Exec("SELECT set_config('application_name', $1, false)",
              {Param{HolderName(me), false}});
    link.holding = true;
    link.holder = me;
    return kOk;
  });
}

Status PgSession::ReleasePress(DatabaseId id) {
  OpenDb db;
  if (!Find(id, &db)) return kErrNotConnected;
  Link& link = *db.link;
  std::lock_guard lock(link.mutex);
  if (!link.holding) return kErrInvalidState;
  // From here on the session no longer counts as holder, whatever the server answers to the
  // unlock.
  link.holding = false;
  if (db.schema == kPrivateSchema || !link.conn) return kOk;
  // The plain name goes back too, so this connection stops presenting itself as a press.
  return Execute(*link.conn, {"SELECT pg_advisory_unlock(" + PressKeySql(db.schema) + ")",
                              "SET application_name = 'zelvan'"});
}

Status PgSession::PressStatus(DatabaseId id, bool* held, PressHolder* holder) {
  OpenDb db;
  if (!Find(id, &db)) return kErrNotConnected;
  Link& link = *db.link;
  std::lock_guard lock(link.mutex);
  if (!link.conn) return kErrNotConnected;
  // The session's own hold is answered from memory, with no query. A private copy is not looked up
  // on the server, as its hold has no lock there.
  if (link.holding || db.schema == kPrivateSchema) {
    *held = link.holding;
    *holder = link.holding ? link.holder : PressHolder{};
    return kOk;
  }
  return Guarded([&] {
    *held = ReadHolder(*link.conn, db.schema, holder);
    return Status{kOk};
  });
}

// PostgreSQL checks its own pages; both depths run the same check.
Status PgSession::CheckIntegrity(DatabaseId db, IntegrityDepth, std::string* finding) {
  return OnStore(db, false, [&](PgStore& store) -> Status {
    *finding = CheckStoreIntegrity(store);
    // The finding's text decides the status: an empty one means no damage was found.
    return finding->empty() ? Status{kOk} : Status{kErrDamaged};
  });
}

// Copies the database into kPrivateSchema on the same connection and returns an alias that Open
// accepts without a location.
Status PgSession::Snapshot(DatabaseId id, std::string* alias) {
  OpenDb db;
  if (!Find(id, &db)) return kErrNotConnected;
  if (db.schema == kPrivateSchema) return kErrInvalidState;
  if (InUnit(*db.link)) return kErrInvalidState;  // a copy is of committed work only
  // Passed as a read, so OnStore puts no transaction of its own around the copying.
  if (Status bad = OnStore(id, false, [&](PgStore& store) { return SnapshotInto(store); });
      !bad.ok())
    return bad;
  std::lock_guard lock(mutex_);
  // One private copy per connection: a new one replaces the one before.
  std::erase_if(private_, [&](const auto& entry) { return entry.second.link == db.link; });
  *alias = kPrivateAliasPrefix + std::to_string(++snapshots_);
  // Ids opened through an earlier alias still point at kPrivateSchema, so they now read the new
  // copy.
  private_[*alias] = OpenDb{db.link, kPrivateSchema};
  return kOk;
}

std::string PgSession::BackupDir() const {
  const EngineConfig& config = host_.config();
  if (!config.backupDir.empty()) return config.backupDir;
  // With no backupDir set, a folder "/data" gives "/data/backups", and an empty folder gives
  // "./backups" under the working directory.
  return (std::filesystem::path(config.folder.empty() ? "." : config.folder) / "backups").string();
}

// Writes a backup of committed work. The session's hold decides how much is done: a holder first
// clears leftovers and checks the store, others only write the backup.
Status PgSession::Backup(DatabaseId id, const std::string& release, std::string* file) {
  OpenDb db;
  if (!Find(id, &db)) return kErrNotConnected;
  if (db.schema == kPrivateSchema) return kErrInvalidState;
  // pg_dump would wait for the unit's locks while the unit waits for it.
  if (InUnit(*db.link)) return kErrInvalidState;
  bool pressing;
  {
    std::lock_guard lock(db.link->mutex);
    pressing = db.link->holding;
  }
  // What an interrupted backup left; only the press's holder knows that
  // none of them is still being written.
  if (pressing) RemoveLeftoverBackups(BackupBaseName(db.link->uri, db.schema), BackupDir());
  // The connection's lock is held until the backup ends, so the session's other calls on it wait.
  return OnStore(id, false, [&](PgStore& store) -> Status {
    // The press backs up a sound database only.
    if (pressing)
      if (std::string finding = CheckStoreIntegrity(store); !finding.empty())
        return {kErrDamaged, finding};
    return BackupStore(store, db.link->uri, BackupDir(), release, file);
  });
}

Status PgSession::PruneBackups(DatabaseId id) {
  OpenDb db;
  if (!Find(id, &db)) return kErrNotConnected;
  if (db.schema == kPrivateSchema) return kErrInvalidState;
  // Touches files only and sends no statement. The base name, made from URI and schema, picks out
  // this database's backups.
  PruneBackupsOf(BackupBaseName(db.link->uri, db.schema), BackupDir(),
                 host_.config().keepBackups, kDumpBackupExtension);
  return kOk;
}

Status PgSession::AppendHistory(DatabaseId db, const HistoryEntry& entry) {
  // Counts as a write, so an entry added during a unit disappears if that unit is rolled back.
  return OnStore(db, true, [&](PgStore& store) -> Status {
    AppendHistoryTo(store, entry);
    return kOk;
  });
}

Status PgSession::ReadHistory(DatabaseId db, std::vector<HistoryEntry>* entries) {
  return OnStore(db, false, [&](PgStore& store) -> Status {
    *entries = ReadHistoryOf(store);
    return kOk;
  });
}

// Needs no session: it connects for this one call and the connection closes on return.
Status CreateDatabase(const std::string& uri) {
  return Guarded([&] {
    const auto conn = Connection::Open(uri);
    return CreateCatalog(*conn);
  });
}

Status DropDatabase(const std::string& uri) {
  return Guarded([&]() -> Status {
    const auto conn = Connection::Open(uri);
    // PostgreSQL can roll back DROP TABLE, so either everything goes or nothing does. The advisory
    // lock taken below belongs to this transaction and ends with it.
    Transaction tx(*conn);
    const std::string schema = CurrentSchema(*conn);
    if (schema.empty() || !HoldsCatalog(*conn, schema)) return kErrCannotOpen;
    // A press holds its lock for its whole run; a reader's statement ends soon.
    if (conn->Exec("SELECT pg_try_advisory_xact_lock(" + PressKeySql(schema) + ")").Text(0, 0) !=
        "t")
      return kErrPressHeld;
    // DROP TABLE waits for readers of the table. After 10 seconds the statement fails and the
    // tables dropped so far come back; SET LOCAL keeps the limit to this transaction.
    conn->Exec("SET LOCAL lock_timeout = '10s'");
    PgStore store(*conn, schema);
    for (const std::string& name : store.TableNames())
      conn->Exec("DROP TABLE IF EXISTS " + store.Table(name));
    conn->Exec("DROP TABLE IF EXISTS " + store.Table(kHistoryTable));
    // Has no IF EXISTS, as HoldsCatalog has already found the catalog; should it be gone by now,
    // the error undoes the whole drop.
    conn->Exec("DROP TABLE " + store.Table(kCatalogTable));
    tx.Commit();
    return Status{kOk};
  });
}

}  // namespace ff::pg
