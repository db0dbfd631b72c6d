#include "ff/engine/copies.h"

#include <SQLiteCpp/Backup.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <thread>
#include <vector>

#include "ff/dictionary/result.h"
#include "ff/engine/guarded.h"
#include "ff/util/utc_time.h"

namespace fs = std::filesystem;

namespace ff {
namespace {

constexpr const char* kBackupExtension = ".zdb";

// Pages copied per backup step: the copy yields between steps.
constexpr int kPagesPerStep = 4096;

// "20261215T051203Z": sorts as it runs.
std::string UtcStamp() { return UtcTime(std::time(nullptr), "%Y%m%dT%H%M%SZ"); }

// How long a copy waits for another connection that holds the file busy.
constexpr std::chrono::seconds kBusyWait{5};

// Throws SQLITE_LOCKED at once when `from` is in a write transaction of
// its own (a unit of work's): no step would ever get past it.
void CopyPages(SQLite::Database& from, SQLite::Database& to) {
  if (sqlite3_txn_state(from.getHandle(), "main") == SQLITE_TXN_WRITE)
    throw SQLite::Exception("the database is inside a unit of work", SQLITE_LOCKED);
  SQLite::Backup backup(to, from);
  const auto deadline = std::chrono::steady_clock::now() + kBusyWait;
  for (int step; (step = backup.executeStep(kPagesPerStep)) != SQLITE_DONE;) {
    if (step == SQLITE_OK) continue;
    if (step == SQLITE_LOCKED || std::chrono::steady_clock::now() >= deadline)
      throw SQLite::Exception("the database cannot be copied now", step);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True when `name` is the name BackupStore gives a backup of the file named
// `file`: <file>-<release>-<YYYYMMDDTHHMMSSZ>[-<n>].zdb. A mere prefix
// would take in the backups of "<file>-2" beside it.
bool IsBackupOf(std::string_view name, std::string_view file) {
  const std::string_view extension = kBackupExtension;
  if (!name.starts_with(file) || !name.ends_with(extension)) return false;
  std::string_view rest = name.substr(file.size(), name.size() - file.size() - extension.size());
  if (!rest.starts_with('-')) return false;
  const std::size_t dash = rest.find('-', 1);
  if (dash == std::string_view::npos || dash == 1) return false;
  std::string_view when = rest.substr(dash + 1);  // the time, and a count when it repeated
  if (when.size() < 16 || !AllDigits(when.substr(0, 8)) || when[8] != 'T' ||
      !AllDigits(when.substr(9, 6)) || when[15] != 'Z')
    return false;
  when.remove_prefix(16);
  return when.empty() || (when.starts_with('-') && AllDigits(when.substr(1)));
}

int ResultOfCopy(const SQLite::Exception& e) {
  switch (e.getErrorCode() & 0xff) {
    case SQLITE_FULL: return kErrDiskFull;
    case SQLITE_LOCKED: return kErrInvalidState;  // inside a unit of work
    default: return kErrIo;
  }
}

}  // namespace

int SnapshotStore(Store& source, std::shared_ptr<Store>* snapshot) {
  try {
    // An empty name makes a private temporary file, unlinked once opened.
    auto db = std::make_unique<SQLite::Database>("", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    CopyPages(source.db(), *db);
    return Store::Adopt(std::move(db), snapshot);
  } catch (const SQLite::Exception& e) {
    return ResultOfCopy(e);
  }
}

int BackupStore(Store& source, const std::string& dir, const std::string& release,
                std::string* file) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return kErrIo;
  const std::string base =
      (fs::path(dir) / (fs::path(source.path()).filename().string() + "-" + release + "-" +
                        UtcStamp()))
          .string();
  std::string target = base + kBackupExtension;
  for (int n = 2; fs::exists(target, ec); ++n)
    target = base + "-" + std::to_string(n) + kBackupExtension;
  const std::string partial = target + ".partial";
  try {
    {
      SQLite::Database copy(partial, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
      CopyPages(source.db(), copy);
    }
    fs::rename(partial, target);
  } catch (const SQLite::Exception& e) {
    fs::remove(partial, ec);
    fs::remove(partial + "-journal", ec);
    return ResultOfCopy(e);
  } catch (const fs::filesystem_error&) {
    fs::remove(partial, ec);
    return kErrIo;
  }
  *file = target;
  return kOk;
}

void PruneBackupsOf(const std::string& databasePath, const std::string& dir, int keep) {
  const std::string file = fs::path(databasePath).filename().string();
  std::vector<fs::directory_entry> backups;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(ec) && IsBackupOf(name, file))
      backups.push_back(entry);
  }
  // Newest first: by time written, then by name (which holds the time).
  std::sort(backups.begin(), backups.end(), [](const auto& a, const auto& b) {
    std::error_code ignored;
    const auto ta = a.last_write_time(ignored), tb = b.last_write_time(ignored);
    return ta != tb ? ta > tb : a.path().filename() > b.path().filename();
  });
  for (std::size_t i = static_cast<std::size_t>(std::max(keep, 0)); i < backups.size(); ++i)
    fs::remove(backups[i].path(), ec);
}

std::string BackupDirOf(const std::string& databasePath, const std::string& configured) {
  return configured.empty() ? (fs::path(databasePath).parent_path() / "backups").string()
                            : configured;
}

}  // namespace ff
