#include "migration/step.h"

namespace zelvan {

std::span<const MigrationStep> Steps411To413() { return {}; }

}  // namespace zelvan
