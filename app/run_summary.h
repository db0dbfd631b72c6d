// The one JSON object `zelvan-updater --cli --json` prints for every run: a
// press, a rehearsal or a plan, whatever its outcome (docs/cli-json.md).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "migration/driver.h"
#include "migration/rehearsal.h"

namespace zelvan {

struct RunSummary {
  const char* mode = "press";  // "press", "rehearsal" or "plan"
  RunOutcome outcome = RunOutcome::Completed;
  // The run ended before its first change (the database untouched): a
  // failure then is a refusal.
  bool beforeFirstChange = false;
  int exitStatus = 0;
  std::optional<std::string> releaseBefore, releaseAfter;  // none: never read
  int stepsRun = 0;
  double seconds = 0;
  std::string backup;  // empty: none taken
  std::string cause;   // empty: none
  int signal = 0;      // SIGINT or SIGTERM ended the run
  std::string rolledBack;  // "SOURCE -> TARGET" after a signal; empty: no step was open
  const Plan* plan = nullptr;
  std::vector<std::string> log;
};

// "completed", "withheld", "failed", "refused", "stopped", "not_in_chain"
// or "interrupted".
const char* OutcomeName(RunOutcome outcome, bool beforeFirstChange);

nlohmann::json SummaryJson(const RunSummary& summary);

// Dumps JSON with bytes that are not UTF-8 replaced.
std::string DumpJson(const nlohmann::json& json);

}  // namespace zelvan
