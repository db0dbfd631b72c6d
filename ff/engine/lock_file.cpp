#include "ff/engine/lock_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include <cerrno>

#include "ff/dictionary/result.h"
#include "ff/engine/storage_paths.h"
#include "ff/util/utc_time.h"

namespace ff {
namespace {

// Each slot's lock byte and holder record start at slot * kRecordSize.
constexpr off_t kRecordSize = 256;

off_t SlotOffset(LockSlot slot) { return static_cast<off_t>(slot) * kRecordSize; }

constexpr LockSlot kSlots[] = {LockSlot::Serve, LockSlot::Press};

bool SetLock(int fd, LockSlot slot, short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = SlotOffset(slot);
  lock.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// True when `path` still names the file open as `fd`: a lock taken on a
// file that was removed meanwhile is no lock at all.
bool StillNamed(int fd, const std::string& path) {
  struct stat open = {}, named = {};
  return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

void WriteHolder(int fd, LockSlot slot, const PressHolder& holder) {
  std::string record = holder.host + '\t' + std::to_string(holder.pid) + '\t' +
                       std::to_string(holder.since) + '\n';
  record.resize(kRecordSize, ' ');
  // The record only informs a refusal; a failed write leaves the lock held.
  [[maybe_unused]] const ssize_t written =
      ::pwrite(fd, record.data(), record.size(), SlotOffset(slot));
}

PressHolder ReadHolder(int fd, LockSlot slot) {
  std::string record(kRecordSize, '\0');
  const ssize_t got = ::pread(fd, record.data(), record.size(), SlotOffset(slot));
  PressHolder holder;
  if (got <= 0) return holder;
  record.resize(static_cast<std::size_t>(got));
  std::istringstream in(record.substr(0, record.find('\n')));
  std::string pid, since;
  std::getline(in, holder.host, '\t');
  std::getline(in, pid, '\t');
  std::getline(in, since);
  try {
    holder.pid = pid.empty() ? 0 : std::stoll(pid);
    holder.since = since.empty() ? 0 : std::stoll(since);
  } catch (const std::exception&) {
    holder.pid = holder.since = 0;
  }
  return holder;
}

}  // namespace

// The last holder removes the lock file, so none is left beside the
// database: it can take every slot only when no one else has any.
FileLock::~FileLock() {
  bool alone = true;
  for (LockSlot slot : kSlots) alone = alone && SetLock(fd_, slot, F_WRLCK);
  if (alone && StillNamed(fd_, path_)) ::unlink(path_.c_str());
  ::close(fd_);
}

Status LockDatabaseFile(const std::string& databasePath, LockSlot slot, bool exclusive,
                        const PressHolder& me, std::unique_ptr<FileLock>* lock,
                        PressHolder* holder) {
  const std::string path = databasePath + "-lock";
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return PathFailure(path, "cannot open the lock file", errno);
    if (!SetLock(fd, slot, exclusive ? F_WRLCK : F_RDLCK)) {
      if (holder) *holder = ReadHolder(fd, slot);
      ::close(fd);
      return slot == LockSlot::Press ? kErrPressHeld : kErrInUse;
    }
    // Its last holder may have removed the file between our open and lock.
    if (!StillNamed(fd, path)) {
      ::close(fd);
      continue;
    }
    if (exclusive) WriteHolder(fd, slot, me);
    lock->reset(new FileLock(fd, path));
    return kOk;
  }
}

PressHolder ThisProcess() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  return {host, static_cast<std::int64_t>(::getpid()), static_cast<std::int64_t>(std::time(nullptr))};
}

bool HolderGone(const PressHolder& holder) {
  if (holder.pid <= 0 || holder.host != ThisProcess().host) return false;
  const auto pid = static_cast<pid_t>(holder.pid);
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  // A zombie keeps its id until it is reaped, but holds nothing any more:
  // its state follows the ")" that ends its name in /proc/PID/stat.
  std::ifstream stat("/proc/" + std::to_string(holder.pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t name = line.rfind(')');
  return name != std::string::npos && name + 2 < line.size() &&
         (line[name + 2] == 'Z' || line[name + 2] == 'X');
}

std::string DescribeHolder(const PressHolder& holder) {
  return "host " + (holder.host.empty() ? std::string("unknown") : holder.host) + ", pid " +
         std::to_string(holder.pid);
}

std::string HolderSince(const PressHolder& holder) {
  return UtcTime(static_cast<std::time_t>(holder.since), "%Y-%m-%dT%H:%M:%SZ");
}

}  // namespace ff
