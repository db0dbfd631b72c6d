/*
 * Keeps the state of each store as one JSON object in memory and writes all of it out at every
 * change. Open takes the file lock first and reads the old journal after, so it sees what the
 * previous holder left; the lock then lives as long as the Journal. Running and Finished change an
 * entry and write under mutex_, while Done reads back what an earlier run recorded.
 */
#include "fleet/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ff/dictionary/result.h"
#include "ff/util/utc_time.h"

namespace zelvan::fleet {
namespace {

std::string Now() { return ff::UtcTime(std::time(nullptr), "%Y-%m-%dT%H:%M:%SZ"); }

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Writes `text` to `path` durably: a new file, fsync, rename, fsync of the folder.
bool WriteDurably(const std::string& path, const std::string& text, std::string* error) {
  const std::string partial = path + ".partial";
  // In the same folder as the target, so the rename stays within one file system and swaps the
  // file in one step. O_TRUNC clears what a killed run left.
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return *error = SystemError(partial), false;
  std::size_t written = 0;
  while (written < text.size()) {
    // A write may take only part of the text; the loop goes on from `written`.
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = SystemError(partial);
      ::close(fd);
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  // The data must be on disk before the rename, or a crash could leave the journal's name on a
  // file without its contents.
  if (::fsync(fd) != 0 || ::close(fd) != 0) return *error = SystemError(partial), false;
  if (::rename(partial.c_str(), path.c_str()) != 0) return *error = SystemError(path), false;
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// Returns the "stores" object, not the whole document. A file that does not open counts as an
// empty journal; text that does not parse and JSON of another shape both set `error`, if the
// caller gave one.
nlohmann::json ReadJson(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) return nlohmann::json::object();
  std::stringstream text;
  text << in.rdbuf();
  try {
    nlohmann::json json = nlohmann::json::parse(text.str());
    if (json.is_object() && json.contains("stores") && json["stores"].is_object())
      return json["stores"];
  } catch (const nlohmann::json::exception&) {
  }
  if (error) *error = path + " is no journal of a fleet press";
  return nlohmann::json::object();
}

}  // namespace

// The keys are shared with OutcomeOf, which fills in defaults for those it does not find, so a key
// renamed here must be renamed there.
nlohmann::json OutcomeJson(const StoreOutcome& o) {
  return {{"outcome", o.outcome}, {"cause", o.cause},     {"from", o.from},
          {"to", o.to},           {"steps", o.steps},     {"duration_s", o.seconds},
          {"backup", o.backup},   {"log", o.log}};
}

StoreOutcome OutcomeOf(const nlohmann::json& j) {
  StoreOutcome o;
  o.outcome = j.value("outcome", "");
  o.cause = j.value("cause", "");
  o.from = j.value("from", "");
  o.to = j.value("to", "");
  o.steps = j.value("steps", 0);
  o.seconds = j.value("duration_s", 0.0);
  o.backup = j.value("backup", "");
  o.log = j.value("log", "");
  return o;
}

ff::Status Journal::Open(const std::string& fleetFile, bool fresh,
                         std::unique_ptr<Journal>* journal) {
  const std::string path = fleetFile + ".journal", lock = fleetFile + ".lock";
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return {ff::kErrIo, SystemError(lock)};
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Kept because pread and close may change errno.
    const int error = errno;
    char pid[32] = {};
    (void)::pread(fd, pid, sizeof pid - 1, 0);
    ::close(fd);
    if (error == EWOULDBLOCK)
      return {ff::kErrInUse, "another zelvan-fleet (pid " + std::string(pid) + ") presses " +
                                 fleetFile + " now"};
    errno = error;
    return {ff::kErrIo, SystemError(lock)};
  }
  const std::string pid = std::to_string(::getpid());
  // Emptied first, as a shorter pid would leave old digits behind: 678 written over 12345 would
  // read 67845.
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
    ::close(fd);
    return {ff::kErrIo, SystemError(lock)};
  }
  // From here the Journal owns the descriptor, so the error return below also closes it and gives
  // up the lock.
  std::unique_ptr<Journal> opened(new Journal(path, fd));
  std::string error;
  if (!fresh) opened->stores_ = ReadJson(path, &error);
  if (!error.empty()) return {ff::kErrIo, error + " (--fresh starts a new one)"};
  *journal = std::move(opened);
  return ff::kOk;
}

Journal::~Journal() { ::close(lockFd_); }

bool Journal::Done(const std::string& store, StoreOutcome* outcome) const {
  std::lock_guard lock(mutex_);
  if (!stores_.contains(store)) return false;
  const StoreOutcome recorded = OutcomeOf(stores_[store]);
  // The state counts as well as the outcome: a press that was cut short leaves its entry at
  // "running".
  if (!recorded.AtEnd() || stores_[store].value("state", "") != "finished") return false;
  *outcome = recorded;
  return true;
}

void Journal::Running(const std::string& store) {
  std::lock_guard lock(mutex_);
  // Makes an entry for a new store. In an existing one the earlier outcome fields stay until
  // Finished replaces the entry whole.
  nlohmann::json& entry = stores_[store];
  entry["state"] = "running";
  entry["pid"] = ::getpid();
  entry["since"] = Now();
  WriteLocked();
}

void Journal::Finished(const std::string& store, const StoreOutcome& outcome) {
  std::lock_guard lock(mutex_);
  nlohmann::json entry = OutcomeJson(outcome);
  entry["state"] = "finished";
  entry["ended"] = Now();
  stores_[store] = entry;
  WriteLocked();
}

ff::Status Journal::LastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

// The caller holds mutex_. Bytes that are not valid UTF-8, say in a cause, are replaced, where
// dump would otherwise throw. A failure stays in lastError_ even if a later write succeeds.
void Journal::WriteLocked() {
  std::string error;
  const nlohmann::json whole = {{"stores", stores_}};
  if (!WriteDurably(path_, whole.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n",
                    &error))
    lastError_ = {ff::kErrIo, "writing the journal: " + error};
}

nlohmann::json ReadJournal(const std::string& fleetFile) {
  return ReadJson(fleetFile + ".journal", nullptr);
}

}  // namespace zelvan::fleet
