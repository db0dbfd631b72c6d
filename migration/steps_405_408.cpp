#include "migration/step.h"

namespace zelvan {

std::span<const MigrationStep> Steps405To408() { return {}; }

}  // namespace zelvan
