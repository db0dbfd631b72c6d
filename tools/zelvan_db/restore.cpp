// zelvan-db restore: a database file replaced by a backup, atomically and
// only while no one else holds it. Only a Zelvan database is replaced, never
// a backup, and the file replaced is kept among the backups.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "ff/dictionary/result.h"
#include "ff/engine/backup_files.h"
#include "ff/engine/engine_config.h"
#include "ff/engine/lock_file.h"
#include "ff/engine/storage_paths.h"
#include "ff/routing/locations.h"
#include "ff/sqlite/store.h"
#include "ff/sqlite/table_ops.h"
#include "tools/zelvan_db/commands.h"

namespace zelvan::db {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSideFiles[] = {"-wal", "-shm", "-journal"};

std::string ErrnoText(int error) {
  return error == ENOSPC ? "disk full" : std::strerror(error);
}

// The press slot and the serve slot of `file`, both exclusive: no press,
// server or single-user program has the file while they are held.
struct Holds {
  std::unique_ptr<ff::FileLock> press, serve;
};

ff::Status TakeHolds(const std::string& file, Holds* holds) {
  const ff::PressHolder me = ff::ThisProcess();
  ff::PressHolder holder;
  ff::Status locked =
      ff::LockDatabaseFile(file, ff::LockSlot::Press, true, me, &holds->press, &holder);
  if (locked == ff::kErrPressHeld)
    return {ff::kErrPressHeld, file + " is held by a press (" + ff::DescribeHolder(holder) +
                                   ") since " + ff::HolderSince(holder) + "; nothing restored"};
  if (locked.ok())
    locked = ff::LockDatabaseFile(file, ff::LockSlot::Serve, true, me, &holds->serve, &holder);
  // Single-user programs share the slot and leave no record of themselves.
  if (locked == ff::kErrInUse && holder.pid == 0)
    return {ff::kErrInUse, file + " is open in another program; nothing restored"};
  if (locked == ff::kErrInUse)
    return {ff::kErrInUse, file + " is held by a zelvan-server (" + ff::DescribeHolder(holder) +
                               ") since " + ff::HolderSince(holder) + "; nothing restored"};
  if (!locked.ok())
    return ff::Status::FromCode(locked.code(), "cannot lock " + file + ": " +
                                                   ff::ResultText(locked.code()) +
                                                   "; nothing restored");
  return ff::kOk;
}

ff::Status NothingRestored(const std::string& doing, int errnum) {
  return {ff::kErrIo, doing + ": " + ErrnoText(errnum) + "; nothing restored"};
}

// A new file beside the database, removed with its side files unless it
// has been renamed into place.
class TemporaryCopy {
 public:
  TemporaryCopy() = default;
  ~TemporaryCopy() {
    if (fd_ >= 0) ::close(fd_);
    if (placed_ || path_.empty()) return;
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal", "-lock"})
      fs::remove(path_ + suffix, ignored);
  }
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;

  ff::Status Create(const std::string& file) {
    std::string pattern = ff::RestoreCopyPattern(file);
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) return NothingRestored("cannot write beside " + file, errno);
    path_ = pattern;
    return ff::kOk;
  }
  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  void Close() {
    ::close(fd_);
    fd_ = -1;
  }
  void Placed() { placed_ = true; }

 private:
  std::string path_;
  int fd_ = -1;
  bool placed_ = false;
};

// Copies the bytes of `from` to `to` (open for writing); 0 or an errno.
int CopyBytes(const std::string& from, int to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  char buffer[1 << 16];
  int error = 0;
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = got < 0 ? errno : 0;
      break;
    }
    for (ssize_t done = 0; done < got && !error;) {
      const ssize_t put = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno != EINTR) error = errno;
      if (put > 0) done += put;
    }
    if (error) break;
  }
  ::close(in);
  return error;
}

// Copies `from` into a new file `to`; 0 or an errno.
int CopyToNewFile(const std::string& from, const std::string& to) {
  const int out = ff::CreateDatabaseFileOnly(to, O_WRONLY);
  if (out < 0) return errno;
  const int error = CopyBytes(from, out);
  ::close(out);
  return error;
}

// The copy is the database the file will be: a Zelvan database that passes
// its integrity check. `*release` is its release.
ff::Status CheckCopy(const std::string& copy, const std::string& backup, std::string* release) {
  std::unique_ptr<ExistingDatabase> db;
  if (ff::Status opened = ExistingDatabase::Open(Where{.file = copy}, &db); !opened.ok())
    return ff::Status::FromCode(opened.code(),
                                backup + " is not a Zelvan database; nothing restored");
  std::string finding;
  const ff::Status checked = db->service().CheckIntegrity(db->id(), ff::IntegrityDepth::Press, &finding);
  if (!checked.ok())
    return ff::Status::FromCode(
        checked.code(),
        backup + " fails the integrity check: " +
            (finding.empty() ? std::string(ff::ResultText(checked.code())) : finding) +
            "; nothing restored");
  return db->Release(release);
}

constexpr const char* kArgumentOrder = "the backup comes first, then the database file";

// Refuses a target that is not the database a backup goes back into: the
// backup itself, a backup (by its name or its folder), another program's
// file. Reads names and at most the file's header: nothing is changed.
ff::Status CheckTarget(const std::string& backup, const std::string& file, bool replacing) {
  std::error_code error;
  const fs::path target(file);
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const auto refused = [&](const std::string& why) {
    return ff::Status{ff::kErrBadRequest,
                      file + " " + why + "; " + kArgumentOrder + "; nothing restored"};
  };
  if (replacing && fs::equivalent(backup, file, error))
    return {ff::kErrBadRequest, file + " is the backup itself; nothing restored"};
  if (ff::HasBackupName(target.filename().string())) return refused("is named like a backup");
  if (fs::weakly_canonical(folder, error).filename() == "backups")
    return refused("lies in a backups folder");
  const std::string source = fs::path(backup).filename().string();
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (ff::IsCopyOf(entry.path().filename().string(), source))
      return refused("lies among the backups of " + backup);
  if (replacing && !ff::Store::HasOurHeader(file))
    return {ff::kErrBadRequest, file + " is not a Zelvan database; nothing restored"};
  return ff::kOk;
}

// Where the file replaced is kept: among the backups of `file`, that is in
// the folder of `backup` when it is one of them, else in "backups" beside
// the file, the press's default.
std::string KeepingFolder(const std::string& backup, const std::string& file) {
  const fs::path source(backup);
  if (ff::IsCopyOf(source.filename().string(), fs::path(file).filename().string()))
    return source.parent_path().empty() ? "." : source.parent_path().string();
  return ff::BackupDirOf(file, "");
}

// VLA_VER of the first row of VLA0000 in `file` (held by this process), or
// "unknown" when it cannot be read (a damaged file is replaced too).
std::string ReleaseToKeep(const std::string& file) {
  constexpr const char* kUnknown = "unknown";
  try {
    std::shared_ptr<ff::Store> store;
    if (!ff::Store::Open(file, ff::ServeClaim::None, &store).ok()) return kUnknown;
    std::lock_guard lock(store->mutex());
    const auto owner = store->Find("VLA0000");
    std::vector<ff::Row> rows;
    if (!owner || !ff::ReadRowsFrom(*store, *owner, 0, 1, &rows).ok() || rows.empty())
      return kUnknown;
    const int field = owner->dict.FieldIndex("VLA_VER");
    const auto* text =
        field < 0 ? nullptr : std::get_if<std::string>(&rows.front().values.at(field));
    if (!text || text->empty() ||
        text->find_first_of(std::string_view("/\0", 2)) != std::string::npos)
      return kUnknown;
    return *text;
  } catch (const std::exception&) {
    return kUnknown;
  }
}

ff::Status NotKept(const std::string& file, const ff::Status& failed) {
  const std::string cause =
      failed.message().empty() ? std::string(ff::ResultText(failed.code())) : failed.message();
  return ff::Status::FromCode(
      failed.code(), "cannot keep " + file + " among its backups: " + cause + "; nothing restored");
}

// Copies `file` (with what its log still holds) into `dir` as
// <name>-<release>-<time>-replaced.zdb; *kept is its path.
ff::Status KeepReplaced(const std::string& file, const std::string& dir, std::string* release,
                        std::string* kept) {
  // Opening it (our hold makes that the only connection) brings its log in.
  *release = ReleaseToKeep(file);
  std::unique_ptr<ff::PartialBackup> copy;
  if (ff::Status begun = ff::PartialBackup::Begin(dir, fs::path(file).filename().string(), *release,
                                                  ff::kReplacedFileEnding, &copy);
      !begun.ok())
    return NotKept(file, begun);
  if (const int errnum = CopyBytes(file, copy->fd()))
    return NothingRestored("keeping " + file, errnum);
  // A log that could not be brought in stays with it, as a backup's does.
  std::error_code error;
  if (fs::is_regular_file(file + "-wal", error) && fs::file_size(file + "-wal", error) > 0)
    if (const int errnum = CopyToNewFile(file + "-wal", copy->target() + "-wal"))
      return NothingRestored("keeping " + file + "-wal", errnum);
  if (ff::Status finished = copy->Finish(); !finished.ok()) return NotKept(file, finished);
  *kept = copy->target();
  return ff::kOk;
}

}  // namespace

ff::Status Restore(const std::string& backup, const std::string& file, std::ostream& out) {
  if (ff::IsStorageUri(file))
    return {ff::kErrBadRequest,
            "restore replaces database files; a PostgreSQL database is "
            "restored with pg_restore --clean --if-exists -d URI BACKUP"};
  std::error_code error;
  if (!fs::is_regular_file(backup, error)) return {ff::kErrCannotOpen, "no such file: " + backup};
  const fs::path folder = fs::path(file).parent_path();
  if (!fs::is_directory(folder.empty() ? fs::path(".") : folder, error))
    return {ff::kErrCannotOpen, "no such folder: " + folder.string()};
  struct stat old = {};
  const bool replacing = ::stat(file.c_str(), &old) == 0;
  if (replacing && !S_ISREG(old.st_mode)) return {ff::kErrBadRequest, file + " is not a file"};
  if (ff::Status refused = CheckTarget(backup, file, replacing); !refused.ok()) return refused;
  const std::string keeping = KeepingFolder(backup, file);

  Holds holds;
  TemporaryCopy copy;
  ff::Status status = TakeHolds(file, &holds);
  if (!status.ok()) return status;
  // No restore or backup of the file runs while we hold it: what one left
  // when it was interrupted goes.
  ff::RemoveLeftoverRestores(file);
  ff::RemoveLeftoverBackups(fs::path(file).filename().string(), keeping);
  if (status = copy.Create(file); !status.ok()) return status;
  if (const int errnum = CopyBytes(backup, copy.fd()))
    return NothingRestored("copying " + backup, errnum);
  // A backup that still has its write-ahead log beside it goes with it.
  if (fs::is_regular_file(backup + "-wal", error) && fs::file_size(backup + "-wal", error) > 0)
    if (const int errnum = CopyToNewFile(backup + "-wal", copy.path() + "-wal"))
      return NothingRestored("copying " + backup + "-wal", errnum);
  // The restored file keeps the mode and owner of the one it replaces; a
  // new one is the caller's alone, as a created database is.
  ::fchmod(copy.fd(), replacing ? old.st_mode & 07777 : ff::kDatabaseFileMode);
  // Giving it away takes privileges; without them the file is the caller's.
  [[maybe_unused]] const int owned =
      replacing ? ::fchown(copy.fd(), old.st_uid, old.st_gid) : 0;
  copy.Close();

  std::string release;
  if (status = CheckCopy(copy.path(), backup, &release); !status.ok()) return status;
  if (const int errnum = ff::SyncPath(copy.path(), O_RDONLY))
    return NothingRestored("writing " + copy.path(), errnum);
  std::string keptRelease, kept;
  if (replacing)
    if (status = KeepReplaced(file, keeping, &keptRelease, &kept); !status.ok()) return status;
  // Side files of the old database would be read into the new one.
  for (const char* suffix : kSideFiles)
    if (fs::remove(file + suffix, error); error)
      return {ff::kErrIo, "cannot remove " + file + suffix + ": " + error.message() +
                              "; nothing restored"};
  if (::rename(copy.path().c_str(), file.c_str()) != 0)
    return NothingRestored("replacing " + file, errno);
  copy.Placed();
  ff::SyncPath(folder.empty() ? "." : folder.string(), O_RDONLY | O_DIRECTORY);
  out << "Restored " << file << " to release " << release << " from " << backup << "\n";
  if (replacing)
    out << "Kept the file replaced (release " << keptRelease << ") as " << kept << "\n";
  return ff::kOk;
}

}  // namespace zelvan::db
