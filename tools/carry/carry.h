// Carrying a database file to a given release with the upgrade's own chain,
// without a window: the operator tool's way to a sample at any release.
#pragma once

#include <string>
#include <vector>

#include "migration/driver.h"

namespace zelvan::carry {

struct CarryResult {
  RunOutcome outcome = RunOutcome::Completed;
  std::vector<std::string> log;  // the lines the press logged
  std::string release;           // VLA_VER after the press
};

// The release the chain's last step stamps ("4.45").
const std::string& LastRelease();

// True for "4.00" to LastRelease(): the releases the chain can stop at.
bool IsChainRelease(const std::string& release);

// Presses the button once on the database file at `path` with the chain's
// steps up to `release` (the steps whose source release lies below it),
// through a program folder of its own that names the file and the store.
// Throws std::invalid_argument for a release outside the chain and
// std::runtime_error when the press does not end at `release` (the message
// names where it stopped and its last line).
CarryResult CarryToRelease(const std::string& path, const std::string& release,
                           const std::string& store = "0001");

}  // namespace zelvan::carry
