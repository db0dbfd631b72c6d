// What only the steps define: changes of an index list and seeded rows.
// Fields and indexes are ff::FieldDescriptor and ff::IndexDescriptor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ff/dictionary/dictionary.h"

namespace zelvan {

using ff::FieldDescriptor;
using ff::IndexDescriptor;
using ff::kDescending;
using ff::kDuplicates;
using ff::kRequired;
using ff::kUnique;

// One change of a restructure's index list: remove the index at a position,
// or append an index.
struct IndexChange {
  std::optional<int> removePosition;
  std::optional<IndexDescriptor> add;
  static IndexChange Remove(int position) { return {position, std::nullopt}; }
  static IndexChange Add(IndexDescriptor index) { return {std::nullopt, std::move(index)}; }
};

// A seeded row: fields set by name, in order, as text, integer or Boolean.
struct SeedField {
  std::string field;
  std::variant<std::string, std::int64_t, bool> value;
};
using SeedRow = std::vector<SeedField>;

// A row of the rights catalogue URT0000.
struct RightsRow {
  std::string code;
  std::string description;
  std::string group;
};

}  // namespace zelvan
