// Conversions between a field's stored value and the forms the client
// offers: text, integer, Boolean and float. Stored forms: Boolean as bool,
// Int16/Int32/AutoInc as integer, Double as double, Date as "YYYY-MM-DD",
// DateTime as "YYYY-MM-DDTHH:MM:SS", String and Memo as text. Every text is
// read and written in the C locale. A conversion that cannot be made gives
// nothing; the caller raises.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ff/dictionary/field_type.h"
#include "ff/engine/value.h"

namespace ff::convert {

// Boolean "True"/"False", Date "dd.mm.yyyy", DateTime "dd.mm.yyyy hh:mm:ss",
// numbers with up to 15 significant digits; empty for null.
std::string ToText(FieldType type, const Value& value);
std::optional<std::int64_t> ToInteger(const Value& value);
std::optional<double> ToFloat(const Value& value);
std::optional<bool> ToBoolean(const Value& value);

// The stored value for a field of `type`; empty text gives null.
std::optional<Value> FromText(FieldType type, std::string_view text);
std::optional<Value> FromInteger(FieldType type, std::int64_t value);
std::optional<Value> FromFloat(FieldType type, double value);
std::optional<Value> FromBoolean(FieldType type, bool value);

// "d.m.yyyy" or "yyyy-mm-dd" to "yyyy-mm-dd"; nothing for an invalid date.
std::optional<std::string> IsoDate(std::string_view text);
// A date as above, optionally followed by ' ' or 'T' and "h:mm[:ss]", to
// "yyyy-mm-ddThh:mm:ss".
std::optional<std::string> IsoDateTime(std::string_view text);

}  // namespace ff::convert
