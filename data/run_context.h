// The state of one upgrade run, shared by the schema procedures and steps.
#pragma once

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

  void LogLine(const std::string& text) { view.LogLine(text); }
};

}  // namespace zelvan
