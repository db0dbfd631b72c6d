#include "ff/sqlite/copies.h"

#include <SQLiteCpp/Backup.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <thread>
#include <vector>

#include "ff/dictionary/result.h"
#include "ff/engine/storage_paths.h"
#include "ff/sqlite/guarded.h"
#include "ff/sqlite/walking_cache.h"

namespace fs = std::filesystem;

namespace ff {
namespace {

// Pages copied per backup step: the copy yields between steps.
constexpr int kPagesPerStep = 4096;

// How long a copy waits for another connection that holds the file busy.
constexpr std::chrono::seconds kBusyWait{5};

// Copies every page of `from` to `to`: false when `stopped` (asked between
// steps) ended the copy first. Throws SQLITE_LOCKED at once when `from` is
// in a write transaction of its own (a unit of work's): no step would ever
// get past it.
bool CopyPages(SQLite::Database& from, SQLite::Database& to,
               const std::function<bool()>& stopped = {}) {
  if (sqlite3_txn_state(from.getHandle(), "main") == SQLITE_TXN_WRITE)
    throw SQLite::Exception("the database is inside a unit of work", SQLITE_LOCKED);
  const WalkingCache reading(from);
  SQLite::Backup backup(to, from);
  const auto deadline = std::chrono::steady_clock::now() + kBusyWait;
  for (int step; (step = backup.executeStep(kPagesPerStep)) != SQLITE_DONE;) {
    if (stopped && stopped()) return false;
    if (step == SQLITE_OK) continue;
    if (step == SQLITE_LOCKED || std::chrono::steady_clock::now() >= deadline)
      throw SQLite::Exception("the database cannot be copied now", step);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

Status ResultOfCopy(const SQLite::Exception& e) {
  switch (e.getErrorCode() & 0xff) {
    case SQLITE_FULL: return {kErrDiskFull, e.what()};
    case SQLITE_LOCKED: return {kErrInvalidState, e.what()};  // inside a unit of work
    default: return {kErrIo, e.what()};
  }
}

}  // namespace

Status SnapshotStore(Store& source, std::shared_ptr<Store>* snapshot) {
  try {
    // An empty name makes a private temporary file, unlinked once opened.
    auto db = std::make_unique<SQLite::Database>("", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    CopyPages(source.db(), *db);
    return Store::Adopt(std::move(db), snapshot);
  } catch (const SQLite::Exception& e) {
    return ResultOfCopy(e);
  }
}

Status BackupStore(Store& source, const std::string& dir, const std::string& release,
                   std::string* file, const std::function<Status()>& vouch,
                   const std::function<bool()>& stopped) {
  std::unique_ptr<PartialBackup> backup;
  if (Status bad = PartialBackup::Begin(dir, fs::path(source.path()).filename().string(), release,
                                        kFileBackupExtension, &backup);
      !bad.ok())
    return bad;
  try {
    SQLite::Database copy(backup->path(), SQLite::OPEN_READWRITE);
    if (!CopyPages(source.db(), copy, stopped)) return kErrStopping;
  } catch (const SQLite::Exception& e) {
    const Status failed = ResultOfCopy(e);
    return Status::FromCode(failed.code(), backup->path() + ": " + failed.message());
  }
  const auto stopping = [&] { return stopped && stopped(); };
  if (vouch) {
    if (Status bad = backup->Sync(); !bad.ok()) return bad;
    // A stop interrupts the check that vouches.
    if (Status refused = vouch(); !refused.ok()) return stopping() ? Status(kErrStopping) : refused;
  }
  if (stopping()) return kErrStopping;
  if (Status bad = backup->Finish(); !bad.ok()) return bad;
  *file = backup->target();
  return kOk;
}

}  // namespace ff
