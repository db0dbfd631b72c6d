// Values between the engine's stored form and PostgreSQL's text form.
#pragma once

#include <string>
#include <string_view>

#include "ff/dictionary/dictionary.h"
#include "ff/engine/value.h"
#include "ff/pg/pg_connection.h"

namespace ff::pg {

// A stored value (ToStored's form) as a statement parameter of `field`.
Param ToParam(const FieldDescriptor& field, const Value& stored);
// The stored form of a column of `field` in a result (null when null).
Value FromColumn(const FieldDescriptor& field, const Result& result, int row, int column);
// Appends `stored` to a line of COPY's text format.
void AppendCopyValue(const FieldDescriptor& field, const Value& stored, std::string* line);
// The column as text in the engine's form (dates ISO with 'T'), for keys
// compared as text.
std::string TextSql(const FieldDescriptor& field, const std::string& column);

}  // namespace ff::pg
