#include "migration/step.h"

namespace zelvan {

// The groups of steps, one per file, in release order (step_groups.inc is
// written by the build from the file names).
#define ZELVAN_STEP_GROUP(group) std::span<const MigrationStep> group();
#include "migration/step_groups.inc"
#undef ZELVAN_STEP_GROUP

const std::vector<MigrationStep>& StepCatalogue() {
  static const std::vector<MigrationStep> catalogue = [] {
    std::vector<MigrationStep> all;
#define ZELVAN_STEP_GROUP(group) \
  for (const MigrationStep& step : group()) all.push_back(step);
#include "migration/step_groups.inc"
#undef ZELVAN_STEP_GROUP
    return all;
  }();
  return catalogue;
}

}  // namespace zelvan
