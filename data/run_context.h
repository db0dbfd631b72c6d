// The state of one upgrade run, shared by the schema procedures and steps.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "data/tdata.h"
#include "data/upgrade_view.h"

namespace zelvan {

struct RunContext {
  RunContext(TData& data, UpgradeView& view) : data(data), view(view) {}

  TData& data;
  UpgradeView& view;
  // Decides whether the running step's stamp is written.
  bool StepOk = false;
  // Cleared by the probe over a fetched dictionary.
  bool DictProbeOk = false;
  // Set when a step's stamp was withheld during this run.
  bool StampWithheld = false;
  // The running step's releases, as the chain gives them: its start line
  // names the source, the stamp writes the target, and only over the source.
  std::string StepSource;
  std::string StepTarget;
  // The running step's unit of work is open (committed with the stamp, or
  // by the driver once the step's work is over).
  bool UnitOpen = false;
  // Commits the step's unit, with whether the stamp was written and the
  // line the step logs once it is committed (if any): the driver records
  // the step in the history inside the unit as it commits it.
  std::function<void(bool stamped, const std::string& closingLine)> CommitStep;
  // The running step's log lines.
  std::vector<std::string> StepLog;

  void LogLine(const std::string& text) {
    StepLog.push_back(text);
    view.LogLine(text);
  }
};

}  // namespace zelvan
