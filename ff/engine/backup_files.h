// The backups of a database in their folder, the same for every storage:
// naming, the partial file a backup is written to, pruning, and the removal
// of what an interrupted backup or restore left behind.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ff/dictionary/status.h"

namespace ff {

// Backups of a database file; a PostgreSQL database's are pg_dump archives.
inline constexpr std::string_view kFileBackupExtension = ".zdb";
inline constexpr std::string_view kDumpBackupExtension = ".pgdump";
// The database file a restore replaced, kept among its backups (and never
// pruned): <name>-<release>-<time>[-<n>]-replaced.zdb.
inline constexpr std::string_view kReplacedFileEnding = "-replaced.zdb";
// A backup while it is written: <backup>.partial.
inline constexpr std::string_view kPartialSuffix = ".partial";

// A new backup's path in `dir` (made when missing) for the database named
// `name`: <name>-<release>-<YYYYMMDDTHHMMSSZ>[-<n>]<extension>, with <n>
// counting from 2 when the name (or its partial file) is taken.
// kErrBadRequest for a release that is empty or holds a path separator or
// a NUL; kErrIo (or kErrDiskFull) naming `dir` and the system's reason when
// it cannot be made.
Status NewBackupPath(const std::string& dir, const std::string& name, const std::string& release,
                     std::string_view extension, std::string* path);

// A backup being written: its partial file, made exclusively and locked by
// this object until it is renamed into place. The lock ends with the
// writer, however it ends, so a leftover can be told from a live one.
class PartialBackup {
 public:
  // Names the backup as NewBackupPath does and makes its partial file.
  static Status Begin(const std::string& dir, const std::string& name, const std::string& release,
                      std::string_view extension, std::unique_ptr<PartialBackup>* backup);
  // Removes the partial file (and its journal) unless it was finished.
  ~PartialBackup();
  PartialBackup(const PartialBackup&) = delete;
  PartialBackup& operator=(const PartialBackup&) = delete;

  // Where the copy is written, open for writing as `fd()`.
  const std::string& path() const { return partial_; }
  int fd() const { return fd_; }
  // Where it goes when whole.
  const std::string& target() const { return target_; }
  // Makes the copy durable (Finish does too).
  Status Sync();
  // Makes the copy durable and renames it into place.
  Status Finish();

 private:
  PartialBackup(int fd, std::string target, std::string partial)
      : fd_(fd), target_(std::move(target)), partial_(std::move(partial)) {}
  int fd_;
  std::string target_, partial_;
  bool finished_ = false;
};

// Removes all but the `keep` newest backups of the database named
// `databasePath` (its file name counts) in `dir`: the files named
// <name>-<release>-<YYYYMMDDTHHMMSSZ>[-<n>]<extension>. Partial files and
// replaced files are neither counted nor removed.
void PruneBackupsOf(const std::string& databasePath, const std::string& dir, int keep,
                    std::string_view extension = kFileBackupExtension);

// The backup folder of a database: `configured`, or "backups" beside it.
std::string BackupDirOf(const std::string& databasePath, const std::string& configured);

// Whether a file name has the form of a backup (or a replaced file, or the
// partial file of either) of any database.
bool HasBackupName(std::string_view fileName);
// Whether `fileName` is a backup, replaced file or partial file of the
// database named `name`.
bool IsCopyOf(std::string_view fileName, std::string_view name);

// Removes the partial files of the database named `name` in `dir` that no
// writer holds any more (and their journals). The caller holds the
// database's press, so none of its own copies is being written.
void RemoveLeftoverBackups(const std::string& name, const std::string& dir);

// The pattern (for mkstemp) of the copy a restore writes beside the
// database file before it renames it into place: .<name>.restore-XXXXXX.
std::string RestoreCopyPattern(const std::string& databasePath);
// Removes such copies of an interrupted restore, with their side files.
// The caller holds the database's press, so no restore of it is running.
void RemoveLeftoverRestores(const std::string& databasePath);

}  // namespace ff
