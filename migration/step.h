// A step of the chain: its source and target release and its work.
#pragma once

#include <span>
#include <vector>

#include "data/run_context.h"

namespace zelvan {

// Runs the whole step: start line, operations, stamp.
using StepWork = void (*)(RunContext& run);

struct MigrationStep {
  const char* source;  // "4.00"
  const char* target;  // "4.01"
  StepWork work;
  // StepOk := false right after the re-read that precedes this step's
  // comparison, whether or not the step runs.
  bool clearsStepOkOnReread = false;
};

// Each group of releases has its file, steps_AAA_BBB.cpp, defining
// std::span<const MigrationStep> StepsAAAToBBB(): its steps in release
// order. The build lists the files once, for the catalogue.

// Every step in release order.
const std::vector<MigrationStep>& StepCatalogue();

}  // namespace zelvan
