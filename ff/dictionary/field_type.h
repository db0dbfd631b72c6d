// Field types of the engine with their numeric codes.
#pragma once

#include <optional>
#include <string_view>

namespace ff {

enum class FieldType : int {
  Boolean = 0,
  Int16 = 7,
  Int32 = 8,
  AutoInc = 9,
  Double = 11,
  Date = 15,
  DateTime = 17,
  Memo = 19,
  String = 46,
};

// The type of an engine code, or nothing for a code that names no type.
std::optional<FieldType> FieldTypeFromCode(int code);

// "Boolean", "Int16", ... "String".
std::string_view FieldTypeName(FieldType type);
std::optional<FieldType> FieldTypeFromName(std::string_view name);

}  // namespace ff
