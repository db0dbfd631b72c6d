// One store's press inside the fleet: the normal press (hold, integrity
// check, backup, a unit of work per step, history) on a data module of its
// own, its log kept in a file of its own, its progress readable from other
// threads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data/tdata.h"
#include "data/upgrade_view.h"
#include "fleet/fleet_file.h"
#include "migration/driver.h"

namespace zelvan::fleet {

// How one store's press ended, as the summary and the journal tell it.
struct StoreOutcome {
  // "pressed" (brought to the end of the chain), "current" (was there),
  // "withheld", "held", "damaged", "unreachable", "outside the chain",
  // "failed", "interrupted", "skipped".
  std::string outcome;
  std::string cause;
  std::string from, to;  // releases before and after
  int steps = 0;         // steps committed
  double seconds = 0;
  std::string backup;    // as the press named it
  std::string log;       // the log file

  bool AtEnd() const { return outcome == "pressed" || outcome == "current"; }
};

// The progress a press shows while it runs.
struct Progress {
  std::string step;  // "4.11 -> 4.12", empty before the first step
  int index = 0, count = 0;
  int percent = 0;
  double elapsed = 0;  // since the press began
};

// The window of one store's press: its log lines go to its log file, its
// gauge and step to Progress, its box to the outcome's cause.
class StoreView : public UpgradeView {
 public:
  StoreView(std::FILE* log, const std::atomic<bool>* interrupt);

  void LogLine(const std::string& text) override;
  void ClearLog() override {}
  void SetGaugeRange(int minimum, int maximum) override;
  void SetGaugePosition(int position) override;
  void ProcessMessages() override {}
  void ShowError(const std::string& text, const std::string& cause = {}) override;
  bool InterruptRequested() const override { return interrupt_ && interrupt_->load(); }

  void SetStep(const std::string& step, int index, int count);
  Progress Now() const;
  std::string Error() const;
  std::size_t LineCount() const;

 private:
  mutable std::mutex mutex_;
  std::FILE* log_;
  const std::atomic<bool>* interrupt_;
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  Progress progress_;
  int minimum_ = 0, maximum_ = 100;
  std::string error_;
  std::size_t lines_ = 0;
};

// A store's data module, made from a Vezedovo.ini written for it into
// `folder` (the configuration the updater would read); null, with the
// reason in `error`, when the file cannot be written or the module does
// not name the store's server and alias. Built in one thread at a time:
// reading the configuration sets the process's date formats. Its client
// reads its own configuration (a single-user store's zelvan-server.ini, the
// certificate files) in `configDir`; empty: the program's folder.
std::unique_ptr<TData> StoreDataModule(const FleetStore& store, const std::string& folder,
                                       const std::string& configDir, std::string* error);

// File names of the store: its section name with anything but letters,
// digits, '-', '_' and '.' as '_'.
std::string FileName(const std::string& storeName);

// Presses the store; `view` gets its log and progress. A TCP/IP store is pressed by its server next to the data when `atServer`
// (and the server has that call; an older one is pressed from here), else
// from here, call by call.
StoreOutcome PressStore(TData& data, const FleetStore& store, StoreView& view, bool backup,
                        bool atServer = true);

}  // namespace zelvan::fleet
