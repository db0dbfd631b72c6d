// The upgrade driver: reads VLA_VER and walks the chain of steps.
#pragma once

#include <string>
#include <vector>

#include "data/tdata.h"
#include "data/upgrade_view.h"
#include "migration/step.h"

namespace zelvan {

enum class RunOutcome {
  Completed,   // the database ends at the chain's last release
  Withheld,    // a step withheld its stamp
  Failed,      // an error ended the run (the box was shown)
  Stopped,     // the user closed the window; no further step was started
  NotInChain,  // the stored release is no release of the chain
};

// Closes and opens ffVlastnik and reads VLA_VER of its first row (empty
// without rows); the table is left open.
std::string RereadRelease(TData& data);

// The whole upgrade with the server name and alias typed in the window.
RunOutcome RunUpgrade(TData& data, UpgradeView& view, const std::string& serverName,
                      const std::string& alias);

// The same over an explicit list of steps (tests).
RunOutcome RunUpgrade(TData& data, UpgradeView& view, const std::string& serverName,
                      const std::string& alias, const std::vector<MigrationStep>& steps);

}  // namespace zelvan
