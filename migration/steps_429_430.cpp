#include "migration/step.h"

namespace zelvan {

std::span<const MigrationStep> Steps429To430() { return {}; }

}  // namespace zelvan
