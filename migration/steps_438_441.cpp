#include "migration/step.h"

namespace zelvan {

std::span<const MigrationStep> Steps438To441() { return {}; }

}  // namespace zelvan
