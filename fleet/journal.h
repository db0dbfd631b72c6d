// The journal of a fleet press, beside the fleet file (FILE.journal): each
// store's state as it changes ("running" with the pressing process, then
// its outcome), rewritten whole to a new file, made durable and renamed
// over the old one, so a kill at any moment leaves the last state written.
// A lock file (FILE.lock) held for the whole press keeps a second press of
// the same fleet file out.
#pragma once

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "ff/dictionary/status.h"
#include "fleet/store_press.h"

namespace zelvan::fleet {

class Journal {
 public:
  // Reads the journal of `fleetFile` (none: empty) and takes the lock;
  // kErrInUse naming the holder's pid when another press holds it, kErrIo
  // when the journal cannot be read or the lock taken. `fresh` forgets
  // what the journal held.
  static ff::Status Open(const std::string& fleetFile, bool fresh, std::unique_ptr<Journal>* journal);
  ~Journal();

  // The recorded outcome of a store that reached the end of the chain in
  // an earlier press of this journal.
  bool Done(const std::string& store, StoreOutcome* outcome) const;
  void Running(const std::string& store);
  void Finished(const std::string& store, const StoreOutcome& outcome);

  const std::string& path() const { return path_; }
  ff::Status LastError() const;

 private:
  Journal(std::string path, int lockFd) : path_(std::move(path)), lockFd_(lockFd) {}
  void WriteLocked();
  std::string path_;
  int lockFd_;
  mutable std::mutex mutex_;
  nlohmann::json stores_ = nlohmann::json::object();
  ff::Status lastError_;
};

// The journal's record of each store (empty when there is none), for
// `status`; never takes the lock.
nlohmann::json ReadJournal(const std::string& fleetFile);

nlohmann::json OutcomeJson(const StoreOutcome& outcome);
StoreOutcome OutcomeOf(const nlohmann::json& json);

}  // namespace zelvan::fleet
