#include "ff/sqlite/file_storage.h"

#include <SQLiteCpp/Statement.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

#include "ff/engine/storage_paths.h"
#include "ff/engine/task_board.h"
#include "ff/sqlite/copies.h"
#include "ff/sqlite/guarded.h"
#include "ff/sqlite/history.h"
#include "ff/sqlite/integrity.h"
#include "ff/sqlite/restructure.h"
#include "ff/sqlite/table_ops.h"
#include "ff/util/text.h"

namespace ff {
namespace {

// A step's unit of work: a connection of its own to the file, inside one
// write transaction until it is committed or rolled back.
struct Unit {
  std::shared_ptr<Store> store;
  // The file's shared store: its claim on the file lasts while the unit
  // writes, also when the client closes and reopens the database meanwhile.
  std::shared_ptr<Store> shared;
  std::atomic<bool> abandoned{false};  // its session ended: tasks stop early
};

}  // namespace

// The files of one engine: each file's shared connection, and the claims
// of a server on the files it serves.
class FileStorage::Files {
 public:
  explicit Files(StorageHost& host) : host_(host) {}

  StorageHost& host() { return host_; }

  Status OpenStore(const std::string& path, std::shared_ptr<Store>* store, PressHolder* holder) {
    std::lock_guard lock(mutex_);
    std::shared_ptr<Store> open = stores_[path].lock();
    if (!open) {
      const bool serves = host_.options().serves;
      const ServeClaim claim = serves ? ServeClaim::Exclusive : ServeClaim::Shared;
      if (Status bad = Store::Open(path, claim, &open, holder); !bad.ok()) return bad;
      stores_[path] = open;
      // A server keeps its claim on a file from its first use to its end.
      if (serves) pinned_.push_back(open);
    }
    *store = std::move(open);
    return kOk;
  }

  // Serves `paths` from now on. Sessions keep the databases they opened; a
  // file no longer served is no longer claimed once no session uses it. A
  // server claims the files it serves from its start (and from a reload,
  // for the files it adds), so that no single-user program opens a file it
  // serves before a client asked for it; a file it cannot claim yet
  // (missing, not ours, in use) is claimed at its first use.
  void Serve(const std::vector<std::string>& paths) {
    {
      std::lock_guard lock(mutex_);
      std::erase_if(pinned_, [&](const std::shared_ptr<Store>& store) {
        return std::find(paths.begin(), paths.end(), store->path()) == paths.end();
      });
    }
    if (!host_.options().serves) return;
    for (const std::string& path : paths) {
      std::shared_ptr<Store> store;
      (void)OpenStore(path, &store, nullptr);  // else claimed at its first use
    }
  }

  // A stopping server's backups end, and no new one begins.
  void StopBackups() { backupsStopped_ = true; }
  bool BackupsStopped() const { return backupsStopped_; }

  // Runs a restructure on `store` (a shared connection or a unit's) on a
  // worker thread, after the tasks before it on the same file. The task
  // plans again under the lock: the table may have changed since the
  // request was accepted.
  TaskId StartRestructure(std::shared_ptr<Store> store, std::shared_ptr<Unit> unit,
                          const std::string& table, std::shared_ptr<const DataDictionary> target,
                          const std::vector<std::string>& fieldMap) {
    const TaskId id = host_.tasks().Add();
    const std::string key = store->Key();
    host_.Post(key, [&host = host_, store, unit, table, target, fieldMap, id]() mutable {
      std::unique_lock lock(store->mutex());
      const Status finished = Guarded([&] {
        RestructurePlan plan;
        Status planned = PlanRestructure(*store, table, *target, fieldMap, &plan);
        if (!planned.ok()) return planned;
        RestructureHooks hooks;
        hooks.progress = [&](std::int64_t done, std::int64_t total) {
          host.tasks().Progress(id, done, total);
        };
        hooks.cancelled = [&host, &unit] {
          return host.Stopping() || (unit && unit->abandoned.load());
        };
        hooks.failMidCopy = !plan.inPlace && host.TakeFault(&EngineHooks::copyFault);
        return RunRestructure(*store, plan, hooks);
      });
      // The connection is let go before the task shows finished, so a unit
      // committed at once keeps it for the next one (Store::KeepSpare).
      lock.unlock();
      store.reset();
      unit.reset();
      host.tasks().Finish(id, finished);
    });
    return id;
  }

 private:
  StorageHost& host_;
  std::mutex mutex_;  // stores_, pinned_
  std::map<std::string, std::weak_ptr<Store>> stores_;
  std::vector<std::shared_ptr<Store>> pinned_;
  std::atomic<bool> backupsStopped_{false};
};

namespace {

// One client's session: the databases it opened, its units of work and its
// press holds, all of which end with it.
class FileSession final : public StorageSession {
 public:
  explicit FileSession(FileStorage::Files& files) : files_(files), host_(files.host()) {}

  ~FileSession() override {
    // Until its holds go, a press they refuse learns that they are ending.
    BeginEnding();
    std::map<std::string, std::shared_ptr<Unit>> units;
    {
      std::lock_guard lock(mutex_);
      units.swap(units_);
    }
    for (auto& [path, unit] : units) Abandon(*unit);
    std::lock_guard lock(mutex_);
    HandBackReaders([](const std::string&) { return true; });
    holds_.clear();
    ending_.reset();
  }

  void BeginEnding() override {
    std::lock_guard lock(mutex_);
    if (ending_) return;
    std::vector<std::string> held;
    for (const auto& [key, hold] : holds_) held.push_back(key);
    ending_ = std::make_unique<EndingHolds::Mark>(host_.endingHolds(), std::move(held));
  }

  Status Handshake(const std::string& serverName) override {
    return serverName == host_.config().name ? kOk : kErrServerName;
  }

  // `location`: the path of a database file.
  Status Open(const std::string& alias, const std::string* location, DatabaseId* id) override {
    std::shared_ptr<Store> store = PrivateStore(alias);
    if (!store) store = StillInUse(alias);
    PressHolder server;
    if (!store) {
      if (!location) return kErrNoSuchAlias;
      if (Status bad = files_.OpenStore(*location, &store, &server); !bad.ok()) return bad;
    }
    std::lock_guard lock(mutex_);
    *id = host_.NextDatabaseId();
    open_[*id] = store;
    if (!store->IsPrivate()) used_[alias] = std::move(store);
    return kOk;
  }

  Status CloseDatabase(DatabaseId id) override {
    std::lock_guard lock(mutex_);
    if (!open_.erase(id)) return kErrNotConnected;
    // A file the session no longer works on is not kept open for it.
    std::erase_if(used_, [&](const auto& used) { return !InUse(used.second); });
    HandBackReaders([&](const std::string& key) {
      return std::none_of(open_.begin(), open_.end(),
                          [&](const auto& open) { return open.second->Key() == key; });
    });
    return kOk;
  }

  Status GetDictionary(DatabaseId db, const std::string& table, std::string* stream) override {
    return OnTableOf(ReaderOf(db), table, [&](Store&, TableEntry& entry) -> Status {
      *stream = entry.dict.Encode();
      return kOk;
    });
  }

  Status CreateTable(DatabaseId db, const std::string& table, const std::string& stream) override {
    return OnStore(db, [&](Store& store) -> Status {
      return CreateTableIn(store, table, DataDictionary::Decode(stream));
    });
  }

  Status Restructure(DatabaseId db, const std::string& table, const std::string& stream,
                     const std::vector<std::string>& fieldMap, TaskId* task) override {
    std::shared_ptr<Unit> unit;
    std::shared_ptr<Store> store = StoreOf(db, &unit);
    if (!store) return kErrNotConnected;
    std::shared_ptr<const DataDictionary> target;
    const Status refused = Locked(*store, [&]() -> Status {
      target = std::make_shared<const DataDictionary>(DataDictionary::Decode(stream));
      RestructurePlan plan;
      return PlanRestructure(*store, table, *target, fieldMap, &plan);
    });
    if (!refused.ok()) return refused;
    *task = files_.StartRestructure(store, unit, table, target, fieldMap);
    return kOk;
  }

  Status GetTaskStatus(TaskId task, TaskStatus* status) override {
    return host_.tasks().Get(task, status);
  }

  Status ListTables(DatabaseId db, std::vector<std::string>* tables) override {
    return On(ReaderOf(db), [&](Store& store) -> Status {
      *tables = store.TableNames();
      return kOk;
    });
  }

  Status ReadRows(DatabaseId db, const std::string& table, std::int64_t afterRowId, int limit,
                  std::vector<Row>* rows) override {
    return OnTableOf(ReaderOf(db), table, [&](Store& store, TableEntry& entry) -> Status {
      return ReadRowsFrom(store, entry, afterRowId, limit, rows);
    });
  }

  Status CountRows(DatabaseId db, const std::string& table, std::int64_t* count) override {
    return OnTableOf(ReaderOf(db), table, [&](Store& store, TableEntry& entry) -> Status {
      return CountRowsIn(store, entry, count);
    });
  }

  Status Locate(DatabaseId db, const std::string& table, const std::string& field,
                const Value& key, LocateOptions options, bool* found, Row* row) override {
    return OnTableOf(ReaderOf(db), table, [&](Store& store, TableEntry& entry) -> Status {
      return LocateIn(store, entry, field, key, options, found, row);
    });
  }

  Status InsertRow(DatabaseId db, const std::string& table, const std::vector<FieldValue>& values,
                   std::int64_t* rowId) override {
    std::vector<std::string> names;
    std::vector<Value> row;
    Split(values, &names, &row);
    return Insert(db, table, names, {row}, rowId);
  }

  Status InsertRows(DatabaseId db, const std::string& table, const std::vector<std::string>& fields,
                    const std::vector<std::vector<Value>>& rows) override {
    std::int64_t lastRowId = 0;
    return Insert(db, table, fields, rows, &lastRowId);
  }

  Status UpdateRow(DatabaseId db, const std::string& table, std::int64_t rowId,
                   const std::vector<FieldValue>& values) override {
    std::vector<std::string> names;
    std::vector<Value> row;
    Split(values, &names, &row);
    return OnTable(db, table, [&](Store& store, TableEntry& entry) -> Status {
      std::vector<int> positions;
      if (Status bad = FieldPositions(entry.dict, names, &positions); !bad.ok()) return bad;
      WriteTransaction tx(store.db());
      if (Status bad = UpdateRowIn(store, entry, rowId, positions, row); !bad.ok()) return bad;
      tx.Commit();
      return kOk;
    });
  }

  Status BeginUnit(DatabaseId db) override {
    std::shared_ptr<Store> shared = SharedStoreOf(db);
    if (!shared) return kErrNotConnected;
    {
      std::lock_guard lock(mutex_);
      if (units_.count(shared->Key())) return kErrInvalidState;
    }
    // A private copy has one connection, this session's alone.
    auto unit = std::make_shared<Unit>();
    unit->shared = shared;
    if (shared->IsPrivate())
      unit->store = shared;
    else if (!(unit->store = TakeReader(shared->Key())) && !(unit->store = shared->TakeSpare()))
      if (Status bad = Store::Open(shared->path(), ServeClaim::None, &unit->store); !bad.ok())
        return bad;
    const Status begun = Locked(*unit->store, [&] {
      unit->store->db().exec("BEGIN IMMEDIATE");
      return Status{kOk};
    });
    if (!begun.ok()) return begun;
    std::lock_guard lock(mutex_);
    units_[shared->Key()] = std::move(unit);
    return kOk;
  }

  Status CommitUnit(DatabaseId db) override {
    std::shared_ptr<Unit> unit = TakeUnit(db);
    if (!unit) return kErrInvalidState;
    Status result;
    {
      std::lock_guard lock(unit->store->mutex());
      result = NamingTheFile(*unit->store, Guarded([&] {
        unit->store->db().exec("COMMIT");
        return Status{kOk};
      }));
      if (!result.ok()) unit->store->db().tryExec("ROLLBACK");
    }
    // The connection serves the session's reads of the file until its next
    // unit of work, which takes it over: its schema is the one the unit left,
    // where the file's shared connection would have to read it again.
    if (result.ok() && !unit->shared->IsPrivate()) {
      std::lock_guard lock(mutex_);
      readers_[unit->shared->Key()] = {unit->shared, std::move(unit->store)};
    }
    return result;
  }

  Status RollbackUnit(DatabaseId db) override {
    std::shared_ptr<Unit> unit = TakeUnit(db);
    if (!unit) return kErrInvalidState;
    Abandon(*unit);
    return kOk;
  }

  Status HoldPress(DatabaseId db, const PressHolder& me, PressHolder* holder) override {
    std::shared_ptr<Store> shared = SharedStoreOf(db);
    if (!shared) return kErrNotConnected;
    if (!shared->IsPrivate())
      if (Status refused = Locked(*shared, [&] { return CheckPressPaths(*shared); });
          !refused.ok())
        return refused;
    std::lock_guard lock(mutex_);
    if (holds_.count(shared->Key())) return kErrInvalidState;
    std::unique_ptr<FileLock> hold;
    // No one else can reach a private copy: its hold needs no lock.
    if (!shared->IsPrivate())
      if (Status refused =
              LockDatabaseFile(shared->path(), LockSlot::Press, true, me, &hold, holder);
          !refused.ok()) {
        if (refused == kErrPressHeld && holder)
          holder->ending = host_.endingHolds().Contains(shared->Key());
        return refused;
      }
    holds_[shared->Key()] = std::move(hold);
    return kOk;
  }

  Status ReleasePress(DatabaseId db) override {
    std::shared_ptr<Store> shared = SharedStoreOf(db);
    if (!shared) return kErrNotConnected;
    std::lock_guard lock(mutex_);
    return holds_.erase(shared->Key()) ? kOk : kErrInvalidState;
  }

  Status PressStatus(DatabaseId db, bool* held, PressHolder* holder) override {
    std::shared_ptr<Store> shared = SharedStoreOf(db);
    if (!shared) return kErrNotConnected;
    std::lock_guard lock(mutex_);
    if (holds_.count(shared->Key()) || shared->IsPrivate()) {
      *held = holds_.count(shared->Key()) > 0;
      *holder = ThisProcess();
      return kOk;
    }
    std::unique_ptr<FileLock> probe;
    Status probed = LockDatabaseFile(shared->path(), LockSlot::Press, true, ThisProcess(), &probe,
                                     holder);
    if (!probed.ok() && probed != kErrPressHeld) return probed;
    *held = probed == kErrPressHeld;
    return kOk;
  }

  Status Snapshot(DatabaseId db, std::string* alias) override {
    std::shared_ptr<Store> copy;
    const Status copied = OnStore(db, [&](Store& store) { return SnapshotStore(store, &copy); });
    if (!copied.ok()) return copied;
    std::lock_guard lock(mutex_);
    *alias = "$snapshot-" + std::to_string(++snapshots_);
    private_[*alias] = std::move(copy);
    return kOk;
  }

  Status Backup(DatabaseId db, const std::string& release, std::string* file) override {
    if (files_.BackupsStopped()) return kErrStopping;
    const bool pressing = HoldsPress(db);
    return OnStore(db, [&](Store& store) -> Status {
      if (store.IsPrivate()) return kErrInvalidState;
      const std::string dir = BackupDirOf(store.path(), host_.config().backupDir);
      // What an interrupted backup or restore of the file left; only the
      // press's holder knows that none of them is still being written.
      if (pressing) {
        RemoveLeftoverRestores(store.path());
        RemoveLeftoverBackups(std::filesystem::path(store.path()).filename().string(), dir);
      }
      // The press backs up a sound file only: a file cut short or grown is
      // refused at once, and the rest of the check runs beside the copy,
      // which takes its name only once the check passes.
      std::optional<PressCheck> check;
      if (pressing) {
        check.emplace(store);
        if (check->Found()) return check->Result();
      }
      // The backup needs the database's size; beside the database, the
      // press's own share as well.
      const std::uint64_t bytes = store.Bytes();
      std::error_code ec;
      const bool madeDir = std::filesystem::create_directories(dir, ec);
      const bool shared = SameFileSystem(dir, FolderOf(store.path()));
      if (Status refused = CheckFolderRoom(dir, shared ? 2 * bytes : bytes,
                                           shared ? "the backup and the press" : "the backup");
          !refused.ok())
        return refused;
      // A server that stops ends the backup and the check beside it.
      const auto stopped = [&files = files_] { return files.BackupsStopped(); };
      const bool held = host_.TakeFault(&EngineHooks::backupHold);
      const auto copyStopped = [&] {
        while (held && !stopped()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return stopped();
      };
      std::function<Status()> vouch;
      if (check) {
        check->Start(stopped);
        vouch = [&] { return check->Result(); };
      }
      const Status backedUp = BackupStore(store, dir, release, file, vouch, copyStopped);
      // Damage found, or a stop, leaves the backups as they were, the
      // folder included.
      const Status found = check ? check->Result() : Status(kOk);
      if (backedUp == kErrStopping || !found.ok()) {
        if (madeDir) std::filesystem::remove(dir, ec);
        return backedUp == kErrStopping ? backedUp : found;
      }
      return backedUp;
    });
  }

  Status PruneBackups(DatabaseId db) override {
    std::shared_ptr<Store> shared = SharedStoreOf(db);
    if (!shared) return kErrNotConnected;
    if (shared->IsPrivate()) return kErrInvalidState;
    PruneBackupsOf(shared->path(), BackupDirOf(shared->path(), host_.config().backupDir),
                   host_.config().keepBackups);
    return kOk;
  }

  Status AppendHistory(DatabaseId db, const HistoryEntry& entry) override {
    return OnStore(db, [&](Store& store) -> Status {
      WriteTransaction tx(store.db());
      AppendHistoryTo(store, entry);
      tx.Commit();
      return kOk;
    });
  }

  Status ReadHistory(DatabaseId db, std::vector<HistoryEntry>* entries) override {
    return On(ReaderOf(db), [&](Store& store) -> Status {
      *entries = ReadHistoryOf(store);
      return kOk;
    });
  }

  Status CheckIntegrity(DatabaseId db, IntegrityDepth depth, std::string* finding) override {
    return OnStore(db, [&](Store& store) -> Status {
      *finding = CheckStoreIntegrity(store, depth);
      if (finding->empty()) return Status{kOk};
      return {kErrDamaged, store.IsPrivate() ? *finding : store.path() + ": " + *finding};
    });
  }

 private:
  // Before a press's first change: the file and its folder may be written,
  // with room for the press (as much again as the database holds: a step's
  // log and copied tables may reach that), and the connection is not one
  // SQLite fell back to reading only.
  static Status CheckPressPaths(Store& store) {
    if (Status refused = CheckDatabaseWritable(store.path(), store.Bytes()); !refused.ok())
      return refused;
    if (sqlite3_db_readonly(store.db().getHandle(), "main") == 1)
      return {kErrIo, store.path() + ": opened for reading only"};
    return kOk;
  }

  // Cancels the unit's running task, if any, and rolls it back. The
  // task's statement (an index build, an in-place change) is interrupted
  // until the task lets go of the connection, rather than run to its end.
  static void Abandon(Unit& unit) {
    unit.abandoned = true;
    std::unique_lock lock(unit.store->mutex(), std::try_to_lock);
    while (!lock.owns_lock()) {
      sqlite3_interrupt(unit.store->db().getHandle());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      (void)lock.try_lock();
    }
    unit.store->db().tryExec("ROLLBACK");
  }

  std::shared_ptr<Store> PrivateStore(const std::string& alias) {
    std::lock_guard lock(mutex_);
    auto it = private_.find(alias);
    return it == private_.end() ? nullptr : it->second;
  }

  // The file this session reached by `alias`, while the session still works
  // on it: a reload that removes or moves the alias leaves it to the
  // session until then.
  std::shared_ptr<Store> StillInUse(const std::string& alias) {
    std::lock_guard lock(mutex_);
    auto found = used_.find(alias);
    if (found == used_.end()) return nullptr;
    if (InUse(found->second)) return found->second;
    used_.erase(found);
    return nullptr;
  }

  // Whether the session works on `store`: a database open, a unit, the
  // press held. The caller holds mutex_.
  bool InUse(const std::shared_ptr<Store>& store) const {
    return units_.count(store->Key()) || holds_.count(store->Key()) ||
           std::any_of(open_.begin(), open_.end(),
                       [&](const auto& open) { return open.second == store; });
  }

  std::shared_ptr<Store> SharedStoreOf(DatabaseId db) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(db);
    return it == open_.end() ? nullptr : it->second;
  }

  // Whether this session holds the press of `db`'s file.
  bool HoldsPress(DatabaseId db) {
    std::shared_ptr<Store> shared = SharedStoreOf(db);
    std::lock_guard lock(mutex_);
    return shared && holds_.count(shared->Key()) > 0;
  }

  // The connection a call on `db` uses: the session's unit on that file,
  // else the file's shared connection.
  std::shared_ptr<Store> StoreOf(DatabaseId db, std::shared_ptr<Unit>* unit = nullptr) {
    return ConnectionOf(db, false, unit);
  }

  // The connection a read of `db` uses: the same, but outside a unit the
  // connection the session's last unit left, when there is one.
  std::shared_ptr<Store> ReaderOf(DatabaseId db) { return ConnectionOf(db, true, nullptr); }

  std::shared_ptr<Store> ConnectionOf(DatabaseId db, bool reading, std::shared_ptr<Unit>* unit) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(db);
    if (it == open_.end()) return nullptr;
    const std::string key = it->second->Key();
    if (auto found = units_.find(key); found != units_.end()) {
      if (unit) *unit = found->second;
      return found->second->store;
    }
    if (auto found = readers_.find(key); reading && found != readers_.end())
      return found->second.store;
    return it->second;
  }

  std::shared_ptr<Store> TakeReader(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto taken = readers_.extract(key);
    return taken ? std::move(taken.mapped().store) : nullptr;
  }

  // The readers of the files `done` names go back to their files as spares.
  // The caller holds mutex_.
  template <typename Done>
  void HandBackReaders(Done&& done) {
    for (auto it = readers_.begin(); it != readers_.end();) {
      if (!done(it->first)) {
        ++it;
        continue;
      }
      it->second.shared->KeepSpare(std::move(it->second.store));
      it = readers_.erase(it);
    }
  }

  std::shared_ptr<Unit> TakeUnit(DatabaseId db) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(db);
    if (it == open_.end()) return nullptr;
    auto taken = units_.extract(it->second->Key());
    return taken ? std::move(taken.mapped()) : nullptr;
  }

  template <typename Work>
  static Status Locked(Store& store, Work&& work) {
    std::lock_guard lock(store.mutex());
    return NamingTheFile(store, Guarded(std::forward<Work>(work)));
  }

  // A storage failure names the file and, when a system call failed, the
  // system's reason, unless its message names a path already. The caller
  // holds the store's lock.
  static Status NamingTheFile(Store& store, Status status) {
    if (status.ok() || !IsStorageFailure(status.code()) || status == kErrDamaged ||
        store.IsPrivate() ||
        status.message().find('/') != std::string::npos)
      return status;
    std::string message = store.path() + ": " + status.message();
    if (const int error = sqlite3_system_errno(store.db().getHandle()); error != 0)
      message += ": " + SystemReason(error);
    return Status::FromCode(status.code(), std::move(message));
  }

  // `work` on `store` under its lock; none: not connected.
  template <typename Work>
  static Status On(const std::shared_ptr<Store>& store, Work&& work) {
    if (!store) return kErrNotConnected;
    return Locked(*store, [&] { return work(*store); });
  }

  // `work` on `table` of `store`, as its catalog has it.
  template <typename Work>
  static Status OnTableOf(const std::shared_ptr<Store>& store, const std::string& table,
                          Work&& work) {
    return On(store, [&](Store& on) -> Status {
      auto entry = on.Find(table);
      if (!entry) return kErrNoSuchTable;
      return work(on, *entry);
    });
  }

  template <typename Work>
  Status OnStore(DatabaseId db, Work&& work) {
    return On(StoreOf(db), std::forward<Work>(work));
  }

  template <typename Work>
  Status OnTable(DatabaseId db, const std::string& table, Work&& work) {
    return OnTableOf(StoreOf(db), table, std::forward<Work>(work));
  }

  static void Split(const std::vector<FieldValue>& values, std::vector<std::string>* names,
                    std::vector<Value>* row) {
    for (const FieldValue& v : values) {
      names->push_back(v.field);
      row->push_back(v.value);
    }
  }

  Status Insert(DatabaseId db, const std::string& table, const std::vector<std::string>& fields,
                const std::vector<std::vector<Value>>& rows, std::int64_t* lastRowId) {
    return OnTable(db, table, [&](Store& store, TableEntry& entry) -> Status {
      std::vector<int> positions;
      if (Status bad = FieldPositions(entry.dict, fields, &positions); !bad.ok()) return bad;
      WriteTransaction tx(store.db());
      std::int64_t rowId = 0;
      if (Status bad = InsertRowsInto(store, entry, positions, rows, &rowId); !bad.ok()) return bad;
      tx.Commit();
      *lastRowId = rowId;
      return kOk;
    });
  }

  FileStorage::Files& files_;
  StorageHost& host_;
  std::mutex mutex_;  // open_, units_, readers_, holds_, ending_, used_
  std::map<DatabaseId, std::shared_ptr<Store>> open_;
  std::map<std::string, std::shared_ptr<Store>> used_;  // files opened, by alias
  std::map<std::string, std::shared_ptr<Unit>> units_;  // by Store::Key
  struct Reader {
    std::shared_ptr<Store> shared, store;
  };
  std::map<std::string, Reader> readers_;  // by Store::Key
  std::map<std::string, std::unique_ptr<FileLock>> holds_;
  std::unique_ptr<EndingHolds::Mark> ending_;  // holds_ once the session is being ended
  std::map<std::string, std::shared_ptr<Store>> private_;  // snapshots by alias
  int snapshots_ = 0;
};

}  // namespace

FileStorage::FileStorage(StorageHost& host) : files_(std::make_unique<Files>(host)) {}
FileStorage::~FileStorage() = default;

std::unique_ptr<StorageSession> FileStorage::NewSession() {
  return std::make_unique<FileSession>(*files_);
}

void FileStorage::Serve(const std::vector<std::string>& paths) { files_->Serve(paths); }

void FileStorage::StopBackups() { files_->StopBackups(); }

Status FileStorage::Create(const std::string& path) { return Store::Create(path); }

Status FileStorage::Remove(const std::string& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::filesystem::remove(path + suffix, ec);
    if (ec) return {kErrIo, "cannot remove " + path + suffix + ": " + ec.message()};
  }
  return kOk;
}

}  // namespace ff
