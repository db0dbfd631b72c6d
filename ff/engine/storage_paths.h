// The paths a press writes, checked before its first change, and failures
// of the file system as a Status that names the path and the system's own
// reason.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "ff/dictionary/status.h"

namespace ff {

// The system's text for `error` as it reads inside a sentence:
// "read-only file system", "permission denied", "no space left on device".
std::string SystemReason(int error);

// kErrDiskFull for a full disk or quota, else kErrIo; the message reads
// "PATH: WHAT: REASON".
Status PathFailure(const std::string& path, const std::string& what, int error);

// `path` (a file or a folder) may be written by this process.
Status CheckWritable(const std::string& path);

// The database file and its folder (where the log, shared-memory and lock
// files live) may be written, and the folder has `bytes` free.
Status CheckDatabaseWritable(const std::string& databasePath, std::uint64_t bytes);

// The folder `dir` (made when missing) may be written and has `bytes` free;
// `what` names what needs the room ("the backup").
Status CheckFolderRoom(const std::string& dir, std::uint64_t bytes, const std::string& what);

// A database file and every copy of it (a backup, the file a restore
// replaced or wrote) hold shop data: they are their owner's alone.
inline constexpr mode_t kDatabaseFileMode = 0600;

// Makes the new file `path` with kDatabaseFileMode and opens it with
// `flags` (O_WRONLY or O_RDWR); an existing file is never taken over. The
// descriptor, or -1 with errno set.
int CreateDatabaseFileOnly(const std::string& path, int flags);

// Makes `path` (opened with `flags`, O_RDONLY or O_RDONLY | O_DIRECTORY)
// durable: 0 or the errno of the open or the fsync.
int SyncPath(const std::string& path, int flags);

// The folder a file lies in ("." for a bare name).
std::string FolderOf(const std::string& path);

// Whether two paths lie on one file system (false when either is missing).
bool SameFileSystem(const std::string& a, const std::string& b);

}  // namespace ff
