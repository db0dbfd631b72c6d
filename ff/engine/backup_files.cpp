/*
 * Names backups, writes each under a partial name and later recognises the files by name alone.
 * PartialBackup::Begin takes a free name from NewBackupPath, then creates and locks the partial
 * file; the caller fills it and calls Finish, which syncs and renames it. Pruning and leftover
 * removal read names back through BackedUpName, so that parser and NewBackupPath must change
 * together. The lock of a live PartialBackup keeps RemoveLeftoverBackups off its file.
 */
#include "ff/engine/backup_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <vector>

#include "ff/dictionary/result.h"
#include "ff/engine/storage_paths.h"
#include "ff/util/utc_time.h"

namespace fs = std::filesystem;

namespace ff {
namespace {

// A writer that cannot take a fresh name this often gives up.
constexpr int kNameAttempts = 100;

// The replaced ending needs its own entry although it also ends in ".zdb": stripping just ".zdb"
// leaves "-replaced" after the time, which is not a count, so the name is rejected.
constexpr std::string_view kCopyEndings[] = {kFileBackupExtension, kReplacedFileEnding,
                                             kDumpBackupExtension};
constexpr std::string_view kRestoreInfix = ".restore-";
constexpr std::size_t kRestoreUniqueChars = 6;  // mkstemp's XXXXXX
constexpr std::string_view kSideFiles[] = {"", "-wal", "-shm", "-journal", "-lock"};
constexpr std::string_view kJournal = "-journal";

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "-YYYYMMDDTHHMMSSZ" at the end of `text`.
bool EndsWithTime(std::string_view text) {
  // The dash and the time take 17 characters; a shorter text must stop here, before the indexing
  // below.
  if (text.size() < 17) return false;
  const std::string_view when = text.substr(text.size() - 16);
  return text[text.size() - 17] == '-' && AllDigits(when.substr(0, 8)) && when[8] == 'T' &&
         AllDigits(when.substr(9, 6)) && when[15] == 'Z';
}

// The database name `fileName` begins with when it is named
// <name>-<release>-<YYYYMMDDTHHMMSSZ>[-<n>]<ending>.
std::optional<std::string_view> BackedUpName(std::string_view fileName, std::string_view ending) {
  // Works from the right, since the name may hold dashes: "art-2.db-1.0-20260102T030405Z-3.zdb"
  // loses ".zdb", "-3" and the time, and "art-2.db-1.0" splits at its last dash into "art-2.db"
  // and the release "1.0". The result is a view into `fileName` and must not outlive it.
  if (!fileName.ends_with(ending)) return std::nullopt;
  std::string_view rest = fileName.substr(0, fileName.size() - ending.size());
  if (!EndsWithTime(rest)) {  // a count after the time, when the name repeated
    const std::size_t dash = rest.rfind('-');
    if (dash == std::string_view::npos || !AllDigits(rest.substr(dash + 1))) return std::nullopt;
    rest = rest.substr(0, dash);
    if (!EndsWithTime(rest)) return std::nullopt;
  }
  rest.remove_suffix(17);
  const std::size_t dash = rest.rfind('-');  // before the release
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()) return std::nullopt;
  return rest.substr(0, dash);
}

std::string_view WithoutPartialSuffix(std::string_view fileName) {
  return fileName.ends_with(kPartialSuffix)
             ? fileName.substr(0, fileName.size() - kPartialSuffix.size())
             : fileName;
}

// The whole list is taken before a caller removes files, so nothing is deleted in mid-iteration. A
// folder that cannot be opened gives an empty list.
std::vector<std::string> FileNamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    names.push_back(entry.path().filename().string());
  return names;
}

// True when no one holds the file's lock (its writer is gone).
bool Unheld(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  // A file that cannot be opened, such as a symbolic link refused by O_NOFOLLOW, counts as held
  // and is left alone.
  if (fd < 0) return false;
  // The lock belongs to the open file, not the process, so a writer in this same process is
  // noticed too.
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

}  // namespace

Status NewBackupPath(const std::string& dir, const std::string& name, const std::string& release,
                     std::string_view extension, std::string* path) {
  // The explicit length 2 brings the NUL into the set; built from the literal alone, the view
  // would end before it.
  if (release.empty() || release.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
    return kErrBadRequest;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return PathFailure(dir, "cannot make the backup folder", ec.value());
  const std::string base =
      (fs::path(dir) / (name + "-" + release + "-" + UtcTime(std::time(nullptr), "%Y%m%dT%H%M%SZ")))
          .string();
  *path = base + std::string(extension);
  // This finds a free name but does not reserve it; Begin does that by creating the partial file.
  // The partial name is tested too, because a backup in progress has nothing at its final name
  // yet.
  for (int n = 2; fs::exists(*path, ec) || fs::exists(*path + std::string(kPartialSuffix), ec); ++n)
    *path = base + "-" + std::to_string(n) + std::string(extension);
  return kOk;
}

Status PartialBackup::Begin(const std::string& dir, const std::string& name,
                            const std::string& release, std::string_view extension,
                            std::unique_ptr<PartialBackup>* backup) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string target;
    if (Status bad = NewBackupPath(dir, name, release, extension, &target); !bad.ok()) return bad;
    std::string partial = target + std::string(kPartialSuffix);
    const int fd = CreateDatabaseFileOnly(partial, O_RDWR);
    if (fd < 0 && errno == EEXIST) continue;  // another writer took the name meanwhile
    if (fd < 0) return PathFailure(partial, "cannot write", errno);
    // Taken at once; only a leftover remover can be quicker, and it removes the file.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    backup->reset(new PartialBackup(fd, std::move(target), std::move(partial)));
    return kOk;
  }
  return {kErrIo, "no free backup name in " + dir};
}

PartialBackup::~PartialBackup() {
  if (!finished_) {
    std::error_code ignored;
    // Both files go while `fd_` still holds the lock, so no leftover remover handles them at the
    // same time. Errors are dropped, as a destructor must not throw.
    fs::remove(partial_ + std::string(kJournal), ignored);
    fs::remove(partial_, ignored);
  }
  ::close(fd_);
}

Status PartialBackup::Sync() {
  if (::fsync(fd_) != 0) return PathFailure(partial_, "cannot write", errno);
  return kOk;
}

Status PartialBackup::Finish() {
  // The data must reach the disk before the rename, or a crash could leave an incomplete file
  // under the final name. If either step fails, `finished_` stays false and the destructor removes
  // the partial file.
  if (Status bad = Sync(); !bad.ok()) return bad;
  if (::rename(partial_.c_str(), target_.c_str()) != 0)
    return PathFailure(target_, "cannot rename the finished backup", errno);
  finished_ = true;
  SyncPath(fs::path(target_).parent_path().string(), O_RDONLY | O_DIRECTORY);
  return kOk;
}

void PruneBackupsOf(const std::string& databasePath, const std::string& dir, int keep,
                    std::string_view extension) {
  const std::string file = fs::path(databasePath).filename().string();
  std::vector<fs::directory_entry> backups;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    // An empty optional equals no name, so foreign files drop out. The whole name is compared:
    // backups of "art.db-2" are not taken for those of "art.db".
    if (entry.is_regular_file(ec) && BackedUpName(name, extension) == file)
      backups.push_back(entry);
  }
  // Newest first: by time written, then by name (which holds the time).
  std::sort(backups.begin(), backups.end(), [](const auto& a, const auto& b) {
    std::error_code ignored;
    const auto ta = a.last_write_time(ignored), tb = b.last_write_time(ignored);
    return ta != tb ? ta > tb : a.path().filename() > b.path().filename();
  });
  // With `keep` 3 and five backups, indexes 3 and 4 are removed. A negative `keep` counts as 0 and
  // removes them all; cast unclamped, it would become a huge index and remove none.
  for (std::size_t i = static_cast<std::size_t>(std::max(keep, 0)); i < backups.size(); ++i)
    fs::remove(backups[i].path(), ec);
}

std::string BackupDirOf(const std::string& databasePath, const std::string& configured) {
  return configured.empty() ? (fs::path(databasePath).parent_path() / "backups").string()
                            : configured;
}

bool HasBackupName(std::string_view fileName) {
  const std::string_view copy = WithoutPartialSuffix(fileName);
  return std::any_of(
      std::begin(kCopyEndings), std::end(kCopyEndings),
      [&](std::string_view ending) { return BackedUpName(copy, ending).has_value(); });
}

bool IsCopyOf(std::string_view fileName, std::string_view name) {
  const std::string_view copy = WithoutPartialSuffix(fileName);
  return std::any_of(std::begin(kCopyEndings), std::end(kCopyEndings),
                     [&](std::string_view ending) { return BackedUpName(copy, ending) == name; });
}

void RemoveLeftoverBackups(const std::string& name, const std::string& dir) {
  std::error_code ec;
  for (const std::string& file : FileNamesIn(dir)) {
    const fs::path path = fs::path(dir) / file;
    // The lock is tried last, so files that fail the name tests are not opened.
    if (file.ends_with(kPartialSuffix) && IsCopyOf(file, name) && Unheld(path)) {
      fs::remove(path.string() + std::string(kJournal), ec);
      fs::remove(path, ec);
    }
  }
  // A journal whose partial file is gone.
  for (const std::string& file : FileNamesIn(dir)) {
    if (!file.ends_with(kJournal)) continue;
    const std::string partial = file.substr(0, file.size() - kJournal.size());
    if (partial.ends_with(kPartialSuffix) && IsCopyOf(partial, name) &&
        !fs::exists(fs::path(dir) / partial, ec))
      fs::remove(fs::path(dir) / file, ec);
  }
}

std::string RestoreCopyPattern(const std::string& databasePath) {
  const fs::path file(databasePath);
  // "/srv/art.db" gives "/srv/.art.db.restore-XXXXXX". The X's must stay last, where mkstemp
  // replaces them.
  return (file.parent_path() / ("." + file.filename().string() + std::string(kRestoreInfix) +
                                std::string(kRestoreUniqueChars, 'X')))
      .string();
}

void RemoveLeftoverRestores(const std::string& databasePath) {
  const fs::path file(databasePath);
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  const std::string prefix = "." + file.filename().string() + std::string(kRestoreInfix);
  std::error_code ec;
  for (const std::string& name : FileNamesIn(folder)) {
    if (!name.starts_with(prefix) || name.size() < prefix.size() + kRestoreUniqueChars) continue;
    const std::string_view unique =
        std::string_view(name).substr(prefix.size(), kRestoreUniqueChars);
    const std::string_view side =
        std::string_view(name).substr(prefix.size() + kRestoreUniqueChars);
    // ".art.db.restore-a1B2c3-wal" splits into "a1B2c3" and "-wal" and is removed; with "-old" at
    // the end it stays, as that is no listed side file.
    if (std::all_of(unique.begin(), unique.end(),
                    [](unsigned char c) { return std::isalnum(c); }) &&
        std::find(std::begin(kSideFiles), std::end(kSideFiles), side) != std::end(kSideFiles))
      fs::remove(folder / name, ec);
  }
}

}  // namespace ff
