/*
 * Finds out where a store stands in two stages: the press state, read as JSON, then a second
 * opening of the database for the integrity check. A failure in the first leaves the store
 * unreachable with a cause; a failure in the second is kept as damage on a reachable store.
 * PendingSteps derives the remaining steps from the release, and State folds the whole probe into
 * one word.
 */
#include "fleet/store_probe.h"

#include <sstream>

#include "ff/server/server_config.h"
#include "ff/dictionary/result.h"
#include "migration/step.h"
#include "tools/zelvan_db/commands.h"

namespace zelvan::fleet {
namespace {

// What zelvan-db opens for the store.
ff::Status StoreWhere(const FleetStore& store, db::Where* where) {
  if (!store.singleUser()) {
    *where = {.server = store.server, .alias = store.alias};
    return ff::kOk;
  }
  const std::string ini = store.config + "/zelvan-server.ini";
  ff::ServerConfig config;
  if (ff::Status loaded = ff::LoadServerConfig(ini, &config); !loaded.ok()) return loaded;
  const std::string* value = ff::FindAliasValue(config.aliases, store.alias);
  if (!value) return {ff::kErrNoSuchAlias, "alias " + store.alias + " is not in " + ini};
  *where = {.file = *value};
  return ff::kOk;
}

}  // namespace

bool PendingSteps(const std::string& release, std::vector<std::string>* steps) {
  steps->clear();
  const std::vector<MigrationStep>& chain = StepCatalogue();
  // The loop below matches only sources, so the end of the chain is recognised here: true, with no
  // steps.
  if (!chain.empty() && release == chain.back().target) return true;
  bool found = false;
  for (const MigrationStep& step : chain) {
    // Once the source matches, every later step follows: in a chain 4.10 -> 4.11 -> 4.12, release
    // 4.11 leaves "4.11 -> 4.12".
    found = found || release == step.source;
    if (found) steps->push_back(std::string(step.source) + " -> " + step.target);
  }
  return found;
}

std::string StoreProbe::State() const {
  // The order ranks the findings: a store both damaged and held is "damaged", and pending steps
  // count only when nothing stands in the way.
  if (!reachable) return "unreachable";
  if (!inChain) return "outside the chain";
  if (!damage.empty()) return "damaged";
  if (held) return "held";
  if (pending.empty()) return "at " + release;
  return "to press";
}

StoreProbe ProbeStore(const FleetStore& store) {
  StoreProbe probe;
  db::Where where;
  std::ostringstream state;
  ff::Status status = StoreWhere(store, &where);
  if (status.ok()) status = db::PressState(where, true, state);
  if (!status.ok()) {
    probe.cause = status.message().empty() ? ff::ResultText(status.code()) : status.message();
    return probe;
  }
  probe.reachable = true;
  const nlohmann::json json = nlohmann::json::parse(state.str());
  probe.release = json.value("release", "");
  probe.inChain = PendingSteps(probe.release, &probe.pending);
  probe.held = json.value("press_held", false);
  if (probe.held) {
    const nlohmann::json& holder = json["press_holder"];
    probe.holder = "host " + holder.value("host", "") + ", pid " +
                   std::to_string(holder.value("pid", 0)) + " since " + holder.value("since", "");
  }
  probe.lastPress = json["last_press"];
  // The check the press runs before its first change.
  std::unique_ptr<db::ExistingDatabase> opened;
  if (ff::Status open = db::ExistingDatabase::Open(where, &opened); !open.ok()) {
    // The store answered before, so a failed opening goes to the damage and not to the cause.
    probe.damage = open.message();
    return probe;
  }
  std::string finding;
  const ff::Status checked =
      opened->service().CheckIntegrity(opened->id(), ff::IntegrityDepth::Press, &finding);
  // Any other failure of the check is kept as damage too, so that a store left unchecked does not
  // show as "to press".
  if (checked == ff::kErrDamaged)
    probe.damage = finding.empty() ? ff::ResultText(checked.code()) : finding;
  else if (!checked.ok())
    probe.damage = "the integrity check failed: " + checked.message();
  return probe;
}

}  // namespace zelvan::fleet
