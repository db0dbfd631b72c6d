// Field values as they travel between the engine and the client.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace ff {

// Empty (null), Boolean, integer, floating point or text. Dates travel as
// ISO text "YYYY-MM-DD", date-times as "YYYY-MM-DDTHH:MM:SS".
using Value = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

inline bool IsNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// One row of a table: its engine row id and its values in field order.
struct Row {
  std::int64_t rowId = 0;
  std::vector<Value> values;
};

// A value assigned to a field by name on insert or update.
struct FieldValue {
  std::string field;
  Value value;
};

}  // namespace ff
