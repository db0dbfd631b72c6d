// What zelvan-fleet prints: tables of aligned columns and their JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fleet/fleet_press.h"
#include "fleet/journal.h"
#include "fleet/store_probe.h"

namespace zelvan::fleet {

// Rows under a header, each column as wide as its widest cell, two blanks
// apart; the last column is not padded.
std::string Table(const std::vector<std::string>& header,
                  const std::vector<std::vector<std::string>>& rows);

// After a press: store, server, from, to, steps, duration, backup, outcome,
// cause.
std::string PressSummary(const std::vector<StoreRow>& rows);
nlohmann::json PressJson(const std::vector<StoreRow>& rows, int exitStatus);

// The plan: store, server, alias, release, steps to run, state, detail.
struct ProbedStore {
  const FleetStore* store;
  StoreProbe probe;
};
std::string PlanTable(const std::vector<ProbedStore>& stores);
nlohmann::json PlanJson(const std::vector<ProbedStore>& stores, int exitStatus);
// The exit status the plan foresees, as a press's (see FleetExitStatus).
int PlanExitStatus(const std::vector<ProbedStore>& stores);

// The status: store, server, release, last press, hold, latest backup,
// reachability; `journal` is the fleet's journal (ReadJournal), where the
// latest backup a fleet press took is recorded.
std::string StatusTable(const std::vector<ProbedStore>& stores, const nlohmann::json& journal);
nlohmann::json StatusJson(const std::vector<ProbedStore>& stores, const nlohmann::json& journal);

}  // namespace zelvan::fleet
