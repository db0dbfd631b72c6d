// Where one store of the fleet stands, read without changing anything: its
// release, the steps a press would still run, the press holding it, the
// finding of the press's integrity check and its last press.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fleet/fleet_file.h"

namespace zelvan::fleet {

struct StoreProbe {
  bool reachable = false;
  std::string cause;    // why it cannot be reached
  std::string release;  // VLA_VER as stored
  bool inChain = false;
  std::vector<std::string> pending;  // "4.11 -> 4.12", in order
  bool held = false;
  std::string holder;   // "host shop-pc, pid 4242 since 05:12:03"
  std::string damage;   // the integrity check's finding; empty when sound
  nlohmann::json lastPress;  // as `zelvan-db status --json` reports it, or null

  // One word for tables: "unreachable", "outside the chain", "damaged",
  // "held", "at <last release>" or "to press".
  std::string State() const;
};

// Opens the store as `zelvan-db status` does (the served alias over TCP/IP,
// the file or URI a single-user store's zelvan-server.ini maps it to).
StoreProbe ProbeStore(const FleetStore& store);

// The steps from `release` to the end of the chain; false when the release
// is not one of the chain's.
bool PendingSteps(const std::string& release, std::vector<std::string>* steps);

}  // namespace zelvan::fleet
