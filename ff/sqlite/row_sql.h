// Reading and binding row values in the engine's statements.
#pragma once

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <string>

#include "ff/dictionary/dictionary.h"
#include "ff/engine/value.h"

namespace ff {

// "$row", then every field in dictionary order, quoted.
std::string SelectColumns(const DataDictionary& dict);
// A row from a statement that selected SelectColumns().
Row RowFromStatement(SQLite::Statement& statement, const DataDictionary& dict);
// The raw stored value of a column.
Value StoredColumn(const SQLite::Column& column);
void BindValue(SQLite::Statement& statement, int index, const Value& value);

}  // namespace ff
