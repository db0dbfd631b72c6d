#include "migration/step.h"

namespace zelvan {

std::span<const MigrationStep> Steps441To445() { return {}; }

}  // namespace zelvan
