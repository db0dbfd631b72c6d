#include "migration/step.h"

namespace zelvan {

std::span<const MigrationStep> Steps419To422() { return {}; }

}  // namespace zelvan
