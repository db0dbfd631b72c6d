#include "migration/step.h"

namespace zelvan {

std::span<const MigrationStep> Steps400To401() { return {}; }

}  // namespace zelvan
