#include "migration/step.h"

namespace zelvan {

std::span<const MigrationStep> Steps408To411() { return {}; }

}  // namespace zelvan
