// The press without risk: a rehearsal runs it on a private snapshot of the
// database (taken on the server's side over TCP/IP) and discards it; a plan
// is a rehearsal that reports what each step changed.
#pragma once

#include <string>
#include <vector>

#include "migration/driver.h"

namespace zelvan {

// Runs the whole press on a snapshot: the view gets the press's real log
// and the outcome is the press's own. The database is untouched and the
// snapshot goes with the session (however the run ends).
RunOutcome Rehearse(TData& data, UpgradeView& view, const std::string& serverName,
                    const std::string& alias, const PressOptions& options = {});

// What one step of a press changes.
struct PlannedStep {
  std::string source, target;
  std::vector<std::string> changes;  // "create table ...", "add field ...", ...
  bool stamped = false;
};

struct Plan {
  std::string release;  // as stored now
  RunOutcome outcome = RunOutcome::Completed;  // what the press would end with
  std::string cause;    // why, when it would fail
  std::vector<PlannedStep> steps;
  std::vector<std::string> log;  // the rehearsed press's log
};

// The steps a press would run from the stored release, with their changes,
// found by rehearsing it; `beforeFirstChange` as in PressOptions.
Plan PlanPress(TData& data, const std::string& serverName, const std::string& alias,
               std::function<void()> beforeFirstChange = {});

// One block per step: "4.30 -> 4.31", its changes indented, the stamp.
std::string PlanText(const Plan& plan);

}  // namespace zelvan
