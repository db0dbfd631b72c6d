#include "migration/step.h"

namespace zelvan {

std::span<const MigrationStep> Steps416To419() { return {}; }

}  // namespace zelvan
