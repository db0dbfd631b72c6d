/*
 * Probes the file system before a storage starts writing, and turns errno values into a Status a
 * user can read. The two public checks test write permission first and free space second, and the
 * first refusal ends the check. System errors go through PathFailure, which picks the code, while
 * CheckRoom words a shortage itself with the sizes needed and free.
 */
#include "ff/engine/storage_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "ff/dictionary/result.h"

namespace fs = std::filesystem;

namespace ff {
namespace {

// Rounds up to whole mebibytes: 1 byte reads "1 MiB", 1048577 bytes read "2 MiB".
std::string MiB(std::uint64_t bytes) {
  return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB";
}

Status CheckRoom(const std::string& dir, std::uint64_t bytes, const std::string& what) {
  struct statvfs info = {};
  if (::statvfs(dir.c_str(), &info) != 0) return PathFailure(dir, "cannot measure free space", errno);
  // f_bavail counts the blocks open to unprivileged processes, in units of f_frsize; widening it
  // first keeps the product in 64 bits.
  const std::uint64_t free = std::uint64_t{info.f_bavail} * info.f_frsize;
  if (free >= bytes) return kOk;
  return {kErrDiskFull, dir + ": " + SystemReason(ENOSPC) + ": " + what + " needs " + MiB(bytes) +
                            ", " + MiB(free) + " free"};
}

}  // namespace

std::string SystemReason(int error) {
  std::string text = std::strerror(error);
  // Only the first letter is lowered, and not when a second capital follows, so a leading acronym
  // keeps its case.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
      !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

Status PathFailure(const std::string& path, const std::string& what, int error) {
  const bool full = error == ENOSPC || error == EDQUOT;
  return {full ? kErrDiskFull : kErrIo, path + ": " + what + ": " + SystemReason(error)};
}

Status CheckWritable(const std::string& path) {
  // AT_EACCESS asks for the effective user and group, the ids that open() is judged by.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return kOk;
  return PathFailure(path, "cannot write", errno);
}

Status CheckDatabaseWritable(const std::string& databasePath, std::uint64_t bytes) {
  const std::string folder = FolderOf(databasePath);
  for (const std::string& path : {databasePath, folder, databasePath + "-wal", databasePath + "-shm"}) {
    std::error_code ec;
    // The log and shared-memory files come and go, so a missing one is skipped.
    if (path != databasePath && path != folder && !fs::exists(path, ec)) continue;
    if (Status refused = CheckWritable(path); !refused.ok()) return refused;
  }
  return CheckRoom(folder, bytes, "the press");
}

Status CheckFolderRoom(const std::string& dir, std::uint64_t bytes, const std::string& what) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return PathFailure(dir, "cannot make the folder", ec.value());
  if (Status refused = CheckWritable(dir); !refused.ok()) return refused;
  return CheckRoom(dir, bytes, what);
}

std::string FolderOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

bool SameFileSystem(const std::string& a, const std::string& b) {
  struct stat first = {}, second = {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev;
}

int CreateDatabaseFileOnly(const std::string& path, int flags) {
  return ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, kDatabaseFileMode);
}

int SyncPath(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return errno;
  // errno is saved before close(), which may overwrite it.
  const int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

}  // namespace ff
