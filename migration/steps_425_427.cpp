#include "migration/step.h"

namespace zelvan {

std::span<const MigrationStep> Steps425To427() { return {}; }

}  // namespace zelvan
