// The state of one upgrade run, shared by the schema procedures and steps.
#pragma once

#include <string>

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
  // The running step's source release: the stamp is written only over it.
  std::string StepSource;
  // The running step's unit of work is open (committed with the stamp, or
  // by the driver once the step's work is over).
  bool UnitOpen = false;

  void LogLine(const std::string& text) { view.LogLine(text); }
};

}  // namespace zelvan
