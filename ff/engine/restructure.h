// Restructure of a table to a new dictionary: planning (validation and the
// choice of path) and running (fast path in place, or a full copy in
// batches swapped in at the end). The caller holds the store's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ff/dictionary/result.h"
#include "ff/dictionary/status.h"
#include "ff/engine/store.h"
#include "ff/engine/table_layout.h"

namespace ff {

struct RestructurePlan {
  TableEntry table;
  DataDictionary target;
  // Per field of the target: the old field its data comes from, or empty.
  std::vector<std::string> sources;
  // Only fields appended and indexes changed: altered in place.
  bool inPlace = false;
};

// Validates the request against `table` as any storage found it (whose
// layout the caller has checked); kOk and a plan, or the refusal.
Status PlanRestructureOf(const TableEntry& table, const DataDictionary& target,
                         const std::vector<std::string>& fieldMap, RestructurePlan* plan);

// Validates the request; kOk and a plan, or the refusal.
inline Status PlanRestructure(Store& store, const std::string& table, const DataDictionary& target,
                              const std::vector<std::string>& fieldMap, RestructurePlan* plan) {
  if (Status bad = CheckLayout(target); !bad.ok()) return bad;
  const auto entry = store.Find(table);
  return entry ? PlanRestructureOf(*entry, target, fieldMap, plan) : Status{kErrNoSuchTable};
}

// Whether `index` is one of the table's own indexes in `dict`.
bool HasIndex(const DataDictionary& dict, const IndexDescriptor& index);

struct RestructureHooks {
  std::function<void(std::int64_t done, std::int64_t total)> progress;
  std::function<bool()> cancelled;
  // Fails the copy half-way with kErrInjectedFault (test-only).
  bool failMidCopy = false;
};

// Runs the plan. The table is afterwards wholly old or wholly new.
Status RunRestructure(Store& store, const RestructurePlan& plan, const RestructureHooks& hooks);

}  // namespace ff
