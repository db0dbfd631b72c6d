// Advisory locks beside a database file, in "<file>-lock": who serves the
// file and who presses it. They are open-file-description locks, so any two
// holders conflict, in one process or in two, and a lock ends with its
// holder's descriptor: a crash leaves no stale lock behind (and the file
// itself is removed by the last holder that lets go).
#pragma once

#include <memory>
#include <string>

#include "ff/dictionary/status.h"
#include "ff/engine/service.h"

namespace ff {

enum class LockSlot {
  Serve,  // exclusive: a server; shared: single-user programs
  Press,  // exclusive: the one press running on the file
};

class FileLock {
 public:
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  friend Status LockDatabaseFile(const std::string&, LockSlot, bool, const PressHolder&,
                                 std::unique_ptr<FileLock>*, PressHolder*);
  FileLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

// Takes `slot` of the file at `databasePath` without waiting: exclusively
// (recording `me` as its holder) or shared. kErrPressHeld / kErrInUse with
// the recorded holder when another has it; kErrIo (or kErrDiskFull) naming
// the lock file and the system's reason when it cannot be made.
Status LockDatabaseFile(const std::string& databasePath, LockSlot slot, bool exclusive,
                        const PressHolder& me, std::unique_ptr<FileLock>* lock,
                        PressHolder* holder);

// This process: its host name and id, since now.
PressHolder ThisProcess();

// True when `holder` ran on this host and its process is gone (ended, or
// killed and not yet reaped).
bool HolderGone(const PressHolder& holder);

// "host shop-pc, pid 4242" and the holder's start in UTC, "2026-12-15T05:12:03Z".
std::string DescribeHolder(const PressHolder& holder);
std::string HolderSince(const PressHolder& holder);

}  // namespace ff
