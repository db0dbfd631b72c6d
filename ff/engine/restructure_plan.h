// Restructure of a table to a new dictionary, as every storage plans it:
// validation and the choice of path (fields appended and indexes changed
// in place, else a full copy swapped in at the end).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ff/dictionary/status.h"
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

// Whether `index` is one of the table's own indexes in `dict`.
bool HasIndex(const DataDictionary& dict, const IndexDescriptor& index);

struct RestructureHooks {
  std::function<void(std::int64_t done, std::int64_t total)> progress;
  std::function<bool()> cancelled;
  // Fails the copy half-way with kErrInjectedFault (test-only).
  bool failMidCopy = false;
};

}  // namespace ff
