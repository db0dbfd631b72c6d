#include "migration/step.h"

namespace zelvan {

std::span<const MigrationStep> Steps413To416() { return {}; }

}  // namespace zelvan
