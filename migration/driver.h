// The upgrade driver: reads VLA_VER and walks the chain of steps.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "data/tdata.h"
#include "data/upgrade_view.h"
#include "migration/step.h"

namespace zelvan {

// The values travel in the press next to the data (PressOutcome): keep them.
enum class RunOutcome {
  Completed = 0,    // the database ends at the chain's last release
  Withheld = 1,     // a step withheld its stamp
  Failed = 2,       // an error ended the run (the box was shown)
  Stopped = 3,      // the user closed the window; no further step was started
  NotInChain = 4,   // the stored release is no release of the chain
  Interrupted = 5,  // asked to end at once: the open step was rolled back
};

// The box of a run that an error ended.
inline constexpr const char* kRunError = "Špatně nastavený server nebo alias";

// What a press does beside the chain's steps.
struct PressOptions {
  // Takes a backup before the first change (and prunes older ones after a
  // press that reaches the end); *backupFile names it.
  bool backup = false;
  std::string* backupFile = nullptr;
  // The release read at the start and the one the press ends at (after an
  // error: the last one read).
  std::string* releaseBefore = nullptr;
  std::string* releaseAfter = nullptr;
  // Recorded in the history with each step.
  std::string version = "1.14";
  std::string host, user;  // empty: this machine and its user
  // Called around each step that runs (after: once it is committed).
  std::function<void(const MigrationStep&)> beforeStep, afterStep;
  // Called once a step will run, the press is held and the file passed its
  // check: before anything (the backup included) is written.
  std::function<void()> beforeFirstChange;
  // After an interruption: "SOURCE -> TARGET" of the step rolled back, or
  // empty when none was open.
  std::string* rolledBack = nullptr;
  // How long a hold whose session is being ended is waited for (zero:
  // refused at once, as a live holder's always is), and what is told when
  // the wait begins (a line naming the alias and the holder).
  std::chrono::seconds holdWait{10};
  std::function<void(const std::string& line)> holdWaitNote;
};

// Closes and opens ffVlastnik and reads VLA_VER of its first row (empty
// without rows); the table is left open.
std::string RereadRelease(TData& data);

// The whole upgrade with the server name and alias typed in the window.
RunOutcome RunUpgrade(TData& data, UpgradeView& view, const std::string& serverName,
                      const std::string& alias);

// The same over an explicit list of steps (tests), and with options.
RunOutcome RunUpgrade(TData& data, UpgradeView& view, const std::string& serverName,
                      const std::string& alias, const std::vector<MigrationStep>& steps,
                      const PressOptions& options = {});

}  // namespace zelvan
