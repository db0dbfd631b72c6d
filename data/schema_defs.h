// Field, index and row definitions: the constant data of the steps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ff/dictionary/field_type.h"

namespace zelvan {

// Readable flags for the definitions below.
inline constexpr bool kRequired = true;
inline constexpr bool kUnique = true;
inline constexpr bool kDuplicates = false;
inline constexpr bool kDescending = false;

struct FieldDef {
  std::string name;
  ff::FieldType type;
  int size = 0;          // units: String length, Int16 digits, otherwise 0
  bool required = false;
};

struct IndexDef {
  std::string name;
  std::string description;   // kept exactly, leading blanks included
  std::vector<int> keys;     // 0-based field positions, in key order
  bool unique = false;
  bool ascending = true;
  bool caseInsensitive = true;
};

// One change of a restructure's index list: remove the index at a position,
// or append an index.
struct IndexChange {
  std::optional<int> removePosition;
  std::optional<IndexDef> add;
  static IndexChange Remove(int position) { return {position, std::nullopt}; }
  static IndexChange Add(IndexDef index) { return {std::nullopt, std::move(index)}; }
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
