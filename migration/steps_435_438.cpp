#include "migration/step.h"

namespace zelvan {

std::span<const MigrationStep> Steps435To438() { return {}; }

}  // namespace zelvan
