/*
 * Translates field types to and from codes and names by searching kTypes, the one list behind all
 * three lookups. A type missing from it would have no valid code and the name "Unknown".
 */
#include "ff/dictionary/field_type.h"

#include <array>
#include <utility>

namespace ff {
namespace {

constexpr std::array<std::pair<FieldType, std::string_view>, 9> kTypes{{
    {FieldType::Boolean, "Boolean"},
    {FieldType::Int16, "Int16"},
    {FieldType::Int32, "Int32"},
    {FieldType::AutoInc, "AutoInc"},
    {FieldType::Double, "Double"},
    {FieldType::Date, "Date"},
    {FieldType::DateTime, "DateTime"},
    {FieldType::Memo, "Memo"},
    {FieldType::String, "String"},
}};

}  // namespace

// Code 10, between AutoInc and Double, gives nothing.
std::optional<FieldType> FieldTypeFromCode(int code) {
  for (const auto& [type, name] : kTypes)
    if (static_cast<int>(type) == code) return type;
  return std::nullopt;
}

std::string_view FieldTypeName(FieldType type) {
  for (const auto& [t, name] : kTypes)
    if (t == type) return name;
  return "Unknown";
}

// Case matters: "String" is found, "string" is not.
std::optional<FieldType> FieldTypeFromName(std::string_view name) {
  for (const auto& [type, n] : kTypes)
    if (n == name) return type;
  return std::nullopt;
}

}  // namespace ff
