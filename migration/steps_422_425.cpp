#include "migration/step.h"

namespace zelvan {

std::span<const MigrationStep> Steps422To425() { return {}; }

}  // namespace zelvan
