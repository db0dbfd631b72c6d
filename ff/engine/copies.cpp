#include "ff/engine/copies.h"

#include <SQLiteCpp/Backup.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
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

void CopyPages(SQLite::Database& from, SQLite::Database& to) {
  SQLite::Backup backup(to, from);
  while (backup.executeStep(kPagesPerStep) != SQLITE_DONE) {
  }
}

int ResultOfCopy(const SQLite::Exception& e) {
  switch (e.getErrorCode() & 0xff) {
    case SQLITE_FULL: return kErrDiskFull;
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
  const std::string prefix = fs::path(databasePath).filename().string() + "-";
  std::vector<fs::directory_entry> backups;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(ec) && name.starts_with(prefix) && name.ends_with(kBackupExtension))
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
