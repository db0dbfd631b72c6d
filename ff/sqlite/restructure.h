// Restructure of a table of a database file: planning against the file's
// catalog and running (fast path in place, or a full copy in batches
// swapped in at the end). The caller holds the store's lock.
#pragma once

#include <string>
#include <vector>

#include "ff/dictionary/result.h"
#include "ff/dictionary/status.h"
#include "ff/engine/restructure_plan.h"
#include "ff/engine/table_layout.h"
#include "ff/sqlite/store.h"

namespace ff {

// Validates the request; kOk and a plan, or the refusal.
inline Status PlanRestructure(Store& store, const std::string& table, const DataDictionary& target,
                              const std::vector<std::string>& fieldMap, RestructurePlan* plan) {
  if (Status bad = CheckLayout(target); !bad.ok()) return bad;
  const auto entry = store.Find(table);
  return entry ? PlanRestructureOf(*entry, target, fieldMap, plan) : Status{kErrNoSuchTable};
}

// Runs the plan. The table is afterwards wholly old or wholly new.
Status RunRestructure(Store& store, const RestructurePlan& plan, const RestructureHooks& hooks);

}  // namespace ff
