#include "migration/step.h"

namespace zelvan {

std::span<const MigrationStep> Steps432To435() { return {}; }

}  // namespace zelvan
