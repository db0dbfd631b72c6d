// The storage's integrity check before a press changes a file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ff/dictionary/status.h"
#include "ff/engine/service.h"
#include "ff/sqlite/store.h"

namespace ff {

// Empty when the file passes, else the first problem found. At both depths:
// the file's size against the page count and page size its header records
// (a file cut short or grown), then the structure of every page (SQLite's
// quick check, or its full integrity check at IntegrityDepth::Full, which
// also looks up every index entry's row). The press depth then counts each
// index's entries against its table's rows. A page that cannot be read is
// a finding, not an error. The caller holds the store's lock.
std::string CheckStoreIntegrity(Store& store, IntegrityDepth depth);

// The file's size against its header alone, without a connection (a file
// cut by a page or more cannot be opened at all); empty when they agree or
// the file cannot be read. Only where no connection of this process has the
// file open: the descriptor it closes drops the process's locks on the file.
std::string FileSizeFinding(const std::string& path);

// The press's check of a file beside other work on it (the press's backup,
// whose copy reads the same pages): the file's size at once, then, from
// Start() on, the pages and the index counts on a connection and a thread
// of their own while the caller works. The caller holds the store's lock
// and the file's press, so nothing writes to the file meanwhile.
class PressCheck {
 public:
  explicit PressCheck(Store& store);
  // Waits for the thread, if it runs.
  ~PressCheck();
  PressCheck(const PressCheck&) = delete;
  PressCheck& operator=(const PressCheck&) = delete;

  // Damage the size shows, found without waiting.
  bool Found() const { return !result_.ok(); }
  // Checks the rest on its own thread (unless Found()). `stopped`, when
  // given, is asked while the check reads: true interrupts it.
  void Start(std::function<bool()> stopped = {});
  // Waits for the check: kOk, kErrDamaged with the finding as its message,
  // or the failure that stopped the check (an interruption included).
  Status Result();

 private:
  Store& store_;
  std::function<bool()> stopped_;
  std::shared_ptr<Store> connection_;
  std::thread thread_;
  Status result_ = kOk;
};

// False, so the press always checks: only the benchmarks' press without
// the check (bench/unchecked_press.cpp, never installed) links a definition
// of its own that overrides this one.
bool PressCheckSwitchedOff();

}  // namespace ff
