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

// The steps of each group of releases, in release order.
std::span<const MigrationStep> Steps400To401();
std::span<const MigrationStep> Steps401To405();
std::span<const MigrationStep> Steps405To408();
std::span<const MigrationStep> Steps408To411();
std::span<const MigrationStep> Steps411To413();
std::span<const MigrationStep> Steps413To416();
std::span<const MigrationStep> Steps416To419();
std::span<const MigrationStep> Steps419To422();
std::span<const MigrationStep> Steps422To425();
std::span<const MigrationStep> Steps425To427();
std::span<const MigrationStep> Steps427To429();
std::span<const MigrationStep> Steps429To430();
std::span<const MigrationStep> Steps430To432();
std::span<const MigrationStep> Steps432To435();
std::span<const MigrationStep> Steps435To438();
std::span<const MigrationStep> Steps438To441();
std::span<const MigrationStep> Steps441To445();

// Every step in release order.
const std::vector<MigrationStep>& StepCatalogue();

}  // namespace zelvan
