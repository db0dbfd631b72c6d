#include "migration/step.h"

namespace zelvan {

std::span<const MigrationStep> Steps401To405() { return {}; }

}  // namespace zelvan
