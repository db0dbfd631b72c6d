/*
 * Serves databases in this process: an alias becomes an open Store behind a numeric id, and table
 * requests run against it. They pass through OnTable or OnStore, which find the Store under
 * `mutex_`, release that, then hold the Store's own mutex while the work runs inside Guarded. A
 * restructure is checked at once but carried out by the worker, and the client follows it with
 * GetTaskStatus. RunTask takes `mutex_` while holding a Store's mutex, so nothing may wait for a
 * Store's mutex with `mutex_` held.
 */
#include "ff/engine/engine.h"

#include <atomic>
#include <map>
#include <set>

#include "ff/engine/guarded.h"
#include "ff/engine/restructure.h"
#include "ff/engine/table_ops.h"
#include "ff/engine/task_board.h"
#include "ff/engine/worker.h"

namespace ff {
namespace {

// How long a status query waits for news of a running task.
constexpr std::chrono::milliseconds kStatusWait{5};

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  // Sizes come first because std::equal with three iterators would read past the end of a shorter
  // `b`.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

class Engine final : public Service {
 public:
  explicit Engine(ServerConfig config) : config_(std::move(config)) {}

  int Handshake(const std::string& serverName) override {
    return serverName == config_.name ? kOk : kErrServerName;
  }

  int OpenDatabase(const std::string& alias, DatabaseId* id) override {
    const std::string* path = AliasPath(alias);
    if (!path) return kErrNoSuchAlias;
    std::lock_guard lock(mutex_);
    // Ids open on the same path share one Store, and so one mutex. A path not in use yields an
    // empty weak_ptr and is opened below; `mutex_` stays held meanwhile, so two callers cannot
    // both open it.
    std::shared_ptr<Store> store = stores_[*path].lock();
    if (!store) {
      if (const int bad = Store::Open(*path, &store)) return bad;
      stores_[*path] = store;
    }
    *id = nextDatabaseId_++;
    open_[*id] = store;
    return kOk;
  }

  int CloseDatabase(DatabaseId id) override {
    std::lock_guard lock(mutex_);
    // Requests and tasks under way hold their own shared_ptr, so the Store lives on until they
    // end.
    return open_.erase(id) ? kOk : kErrNotConnected;
  }

  int GetDictionary(DatabaseId db, const std::string& table, std::string* stream) override {
    return OnTable(db, table, [&](Store&, TableEntry& entry) -> int {
      *stream = entry.dict.Encode();
      return kOk;
    });
  }

  int CreateTable(DatabaseId db, const std::string& table, const std::string& stream) override {
    if (TakeFault(FaultPoint::CreateTable)) return kErrInjectedFault;
    return OnStore(db, [&](Store& store) -> int {
      return CreateTableIn(store, table, DataDictionary::Decode(stream));
    });
  }

  int Restructure(DatabaseId db, const std::string& table, const std::string& stream,
                  const std::vector<std::string>& fieldMap, TaskId* task) override {
    if (TakeFault(FaultPoint::Restructure)) return kErrInjectedFault;
    std::shared_ptr<Store> store = StoreOf(db);
    if (!store) return kErrNotConnected;
    std::shared_ptr<const DataDictionary> target;
    // This plan serves to refuse a bad request at once and is then dropped; RunTask makes the one
    // that is carried out.
    const int refused = OnStore(db, [&](Store& s) -> int {
      target = std::make_shared<const DataDictionary>(DataDictionary::Decode(stream));
      RestructurePlan plan;
      return PlanRestructure(s, table, *target, fieldMap, &plan);
    });
    if (refused) return refused;
    const TaskId id = tasks_.Add();
    // The call may return before the worker runs, so the lambda holds its own copies, and its
    // `store` keeps the database open even if the client closes it. `this` stays valid because the
    // worker is stopped before the other members go.
    worker_.Post([this, store, table, target, fieldMap, id] {
      tasks_.Finish(id, RunTask(*store, table, *target, fieldMap, id));
    });
    *task = id;
    return kOk;
  }

  int GetTaskStatus(TaskId task, TaskStatus* status) override {
    if (TakeFault(FaultPoint::TaskStatus)) return kErrInjectedFault;
    return tasks_.Get(task, status, kStatusWait);
  }

  int ListTables(DatabaseId db, std::vector<std::string>* tables) override {
    return OnStore(db, [&](Store& store) -> int {
      *tables = store.TableNames();
      return kOk;
    });
  }

  int ReadRows(DatabaseId db, const std::string& table, std::int64_t afterRowId, int limit,
               std::vector<Row>* rows) override {
    return OnTable(db, table, [&](Store& store, TableEntry& entry) -> int {
      return ReadRowsFrom(store, entry, afterRowId, limit, rows);
    });
  }

  int CountRows(DatabaseId db, const std::string& table, std::int64_t* count) override {
    return OnTable(db, table, [&](Store& store, TableEntry& entry) -> int {
      return CountRowsIn(store, entry, count);
    });
  }

  int Locate(DatabaseId db, const std::string& table, const std::string& field,
             const Value& key, LocateOptions options, bool* found, Row* row) override {
    return OnTable(db, table, [&](Store& store, TableEntry& entry) -> int {
      return LocateIn(store, entry, field, key, options, found, row);
    });
  }

  int InsertRow(DatabaseId db, const std::string& table, const std::vector<FieldValue>& values,
                std::int64_t* rowId) override {
    std::vector<std::string> names;
    std::vector<Value> row;
    Split(values, &names, &row);
    return Insert(db, table, names, {row}, rowId);
  }

  int InsertRows(DatabaseId db, const std::string& table, const std::vector<std::string>& fields,
                 const std::vector<std::vector<Value>>& rows) override {
    std::int64_t lastRowId = 0;
    return Insert(db, table, fields, rows, &lastRowId);
  }

  int UpdateRow(DatabaseId db, const std::string& table, std::int64_t rowId,
                const std::vector<FieldValue>& values) override {
    std::vector<std::string> names;
    std::vector<Value> row;
    Split(values, &names, &row);
    return OnTable(db, table, [&](Store& store, TableEntry& entry) -> int {
      std::vector<int> positions;
      if (const int bad = FieldPositions(entry.dict, names, &positions)) return bad;
      // Field names are resolved first, so an unknown field opens no transaction; Commit is
      // reached only when the update succeeded.
      WriteTransaction tx(store.db());
      if (const int bad = UpdateRowIn(store, entry, rowId, positions, row)) return bad;
      tx.Commit();
      return kOk;
    });
  }

  int InjectFault(FaultPoint point) override {
    std::lock_guard lock(mutex_);
    faults_.insert(point);
    return kOk;
  }

 private:
  const std::string* AliasPath(const std::string& alias) const {
    // The exact spelling is tried first: with aliases "Art" and "ART", the one asked for wins, not
    // whichever the loop meets first.
    if (auto it = config_.aliases.find(alias); it != config_.aliases.end()) return &it->second;
    // Aliases are INI keys, which match without regard to letter case.
    for (const auto& [name, path] : config_.aliases)
      if (SameNameIgnoringCase(name, alias)) return &path;
    return nullptr;
  }

  std::shared_ptr<Store> StoreOf(DatabaseId db) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(db);
    return it == open_.end() ? nullptr : it->second;
  }

  bool TakeFault(FaultPoint point) {
    std::lock_guard lock(mutex_);
    // Erasing is both the test and the use: an injected fault strikes once, and of two requests
    // racing for it one gets it.
    return faults_.erase(point) > 0;
  }

  template <typename Work>
  int OnStore(DatabaseId db, Work&& work) {
    // This shared_ptr must be declared before the lock: it is then destroyed after it, so the
    // mutex still exists when unlocked, even if the database was closed meanwhile.
    std::shared_ptr<Store> store = StoreOf(db);
    if (!store) return kErrNotConnected;
    std::lock_guard lock(store->mutex());
    return Guarded([&] { return work(*store); });
  }

  template <typename Work>
  int OnTable(DatabaseId db, const std::string& table, Work&& work) {
    return OnStore(db, [&](Store& store) -> int {
      auto entry = store.Find(table);
      if (!entry) return kErrNoSuchTable;
      return work(store, *entry);
    });
  }

  static void Split(const std::vector<FieldValue>& values, std::vector<std::string>* names,
                    std::vector<Value>* row) {
    for (const FieldValue& v : values) {
      names->push_back(v.field);
      row->push_back(v.value);
    }
  }

  int Insert(DatabaseId db, const std::string& table, const std::vector<std::string>& fields,
             const std::vector<std::vector<Value>>& rows, std::int64_t* lastRowId) {
    return OnTable(db, table, [&](Store& store, TableEntry& entry) -> int {
      std::vector<int> positions;
      if (const int bad = FieldPositions(entry.dict, fields, &positions)) return bad;
      WriteTransaction tx(store.db());
      // A local takes the id, so the caller's variable changes only after the commit. All rows
      // share the one transaction.
      std::int64_t rowId = 0;
      if (const int bad = InsertRowsInto(store, entry, positions, rows, &rowId)) return bad;
      tx.Commit();
      *lastRowId = rowId;
      return kOk;
    });
  }

  // The task plans again under the lock: the table may have changed since
  // the request was accepted.
  int RunTask(Store& store, const std::string& table, const DataDictionary& target,
              const std::vector<std::string>& fieldMap, TaskId id) {
    // Held until the restructure has returned, so other requests that need this Store's mutex wait
    // for it.
    std::lock_guard lock(store.mutex());
    return Guarded([&] {
      RestructurePlan plan;
      if (const int bad = PlanRestructure(store, table, target, fieldMap, &plan)) return bad;
      RestructureHooks hooks;
      hooks.progress = [&](std::int64_t done, std::int64_t total) {
        // Progress here runs up to 95 percent: 50 done of 200 gives 50 * 95 / 200 = 23. A total of
        // zero is reported as 95, which also avoids dividing by it.
        tasks_.Progress(id, done, total, total ? static_cast<int>(done * 95 / total) : 95);
      };
      hooks.cancelled = [this] { return worker_.Stopping(); };
      // The order of the operands matters: an in-place plan leaves the fault untaken, waiting for
      // a later restructure that is not in place.
      hooks.failMidCopy = !plan.inPlace && TakeFault(FaultPoint::RestructureMidCopy);
      return RunRestructure(store, plan, hooks);
    });
  }

  const ServerConfig config_;
  std::mutex mutex_;  // stores_, open_, faults_, nextDatabaseId_
  // Weak, so that this map alone keeps no Store open; the ids in `open_` and running work do that.
  std::map<std::string, std::weak_ptr<Store>> stores_;
  std::map<DatabaseId, std::shared_ptr<Store>> open_;
  DatabaseId nextDatabaseId_ = 1;
  std::set<FaultPoint> faults_;
  TaskBoard tasks_;
  Worker worker_;  // declared last: stopped before the rest goes
};

}  // namespace

std::shared_ptr<Service> CreateEngine(const ServerConfig& config) {
  return std::make_shared<Engine>(config);
}

int CreateDatabaseFile(const std::string& path) { return Store::Create(path); }

}  // namespace ff
