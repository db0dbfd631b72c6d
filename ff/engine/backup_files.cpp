#include "ff/engine/backup_files.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <vector>

#include "ff/dictionary/result.h"
#include "ff/engine/storage_paths.h"
#include "ff/util/utc_time.h"

namespace fs = std::filesystem;

namespace ff {
namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True when `name` is the name a backup of the database named `file` is
// given: <file>-<release>-<YYYYMMDDTHHMMSSZ>[-<n>]<extension>. A mere
// prefix would take in the backups of "<file>-2" beside it.
bool IsBackupOf(std::string_view name, std::string_view file, std::string_view extension) {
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

}  // namespace

Status NewBackupPath(const std::string& dir, const std::string& name, const std::string& release,
                     std::string_view extension, std::string* path) {
  if (release.empty() || release.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
    return kErrBadRequest;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return PathFailure(dir, "cannot make the backup folder", ec.value());
  const std::string base =
      (fs::path(dir) / (name + "-" + release + "-" + UtcTime(std::time(nullptr), "%Y%m%dT%H%M%SZ")))
          .string();
  *path = base + std::string(extension);
  for (int n = 2; fs::exists(*path, ec); ++n)
    *path = base + "-" + std::to_string(n) + std::string(extension);
  return kOk;
}

void PruneBackupsOf(const std::string& databasePath, const std::string& dir, int keep,
                    std::string_view extension) {
  const std::string file = fs::path(databasePath).filename().string();
  std::vector<fs::directory_entry> backups;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(ec) && IsBackupOf(name, file, extension))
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
