// How a value is checked and turned into its stored form for a field.
#pragma once

#include "ff/dictionary/dictionary.h"
#include "ff/dictionary/status.h"
#include "ff/engine/value.h"

namespace ff {

// Converts `value` to what a column of `field` stores: null, an integer
// (Boolean 0/1 and the integer types, range-checked), a double, or text
// (String at most `units` characters, Date "YYYY-MM-DD", DateTime
// "YYYY-MM-DDTHH:MM:SS"). An empty text is null. Returns kOk, kErrTooLong or
// kErrRange (out of range, or of a kind the field cannot hold); the
// required check is the caller's.
Status ToStored(const FieldDescriptor& field, const Value& value, Value* stored);

// The value of a stored column as the client sees it (Boolean as bool).
Value FromStored(const FieldDescriptor& field, Value stored);

}  // namespace ff
