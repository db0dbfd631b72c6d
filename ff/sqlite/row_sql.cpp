/*
 * Carries rows and values between SQLite statements and the engine's types. The select list puts
 * the row id first and then the fields in dictionary order, and decoding a row relies on exactly
 * that layout.
 */
#include "ff/sqlite/row_sql.h"

#include <sqlite3.h>

#include "ff/engine/table_layout.h"
#include "ff/engine/value_rules.h"

namespace ff {

std::string SelectColumns(const DataDictionary& dict) {
  std::string sql = Quote(kRowIdColumn);
  for (const FieldDescriptor& field : dict.Fields()) sql += ", " + Quote(field.name);
  return sql;
}

// Goes by the type of the stored value, not the column's declared type; a blob is read as a string
// too.
Value StoredColumn(const SQLite::Column& column) {
  switch (column.getType()) {
    case SQLITE_INTEGER: return column.getInt64();
    case SQLITE_FLOAT: return column.getDouble();
    case SQLITE_NULL: return std::monostate{};
    default: return column.getString();
  }
}

// The statement must stand on a row; field i is in column i + 1.
Row RowFromStatement(SQLite::Statement& statement, const DataDictionary& dict) {
  Row row;
  row.rowId = statement.getColumn(0).getInt64();
  row.values.reserve(dict.FieldCount());
  for (int i = 0; i < dict.FieldCount(); ++i)
    row.values.push_back(FromStored(dict.Field(i), StoredColumn(statement.getColumn(i + 1))));
  return row;
}

// Booleans are stored as 1 or 0, and a value holding none of these types binds NULL.
void BindValue(SQLite::Statement& statement, int index, const Value& value) {
  if (const auto* b = std::get_if<bool>(&value)) statement.bind(index, *b ? 1 : 0);
  else if (const auto* i = std::get_if<std::int64_t>(&value)) statement.bind(index, *i);
  else if (const auto* d = std::get_if<double>(&value)) statement.bind(index, *d);
  else if (const auto* s = std::get_if<std::string>(&value)) statement.bind(index, *s);
  else statement.bind(index);
}

}  // namespace ff
