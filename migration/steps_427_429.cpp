#include "migration/step.h"

namespace zelvan {

std::span<const MigrationStep> Steps427To429() { return {}; }

}  // namespace zelvan
