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
  // Commits the running step's unit of work together with its stamp, the
  // step recorded in the history with `closingLine` (the line it logs once
  // committed, if any). Set by the driver, which owns the unit; does nothing
  // when no unit is open.
  std::function<void(const std::string& closingLine)> CommitStamped;
  // The running step's log lines.
  std::vector<std::string> StepLog;

  void LogLine(const std::string& text) {
    StepLog.push_back(text);
    view.LogLine(text);
  }
};

}  // namespace zelvan
