#include "migration/step.h"

namespace zelvan {

std::span<const MigrationStep> Steps430To432() { return {}; }

}  // namespace zelvan
