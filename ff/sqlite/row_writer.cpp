/*
 * Writes rows through parameterised INSERT and UPDATE statements. Both paths pass the values and
 * the auto-increment counter through the row rules, then bind the fields in dictionary order,
 * followed by the folded shadows. The SQL text and the binding must keep that same column order,
 * since the parameters are matched by position alone. A counter that moved is saved to the catalog
 * by the same call.
 */
#include <algorithm>

#include "ff/dictionary/result.h"
#include "ff/engine/row_rules.h"
#include "ff/engine/table_layout.h"
#include "ff/engine/text_fold.h"
#include "ff/engine/value_rules.h"
#include "ff/sqlite/row_sql.h"
#include "ff/sqlite/table_ops.h"

namespace ff {
namespace {

// Every column a write sets: the fields, then their folded shadows.
std::string WriteColumns(const DataDictionary& dict, const std::vector<int>& shadows) {
  std::string sql;
  for (const FieldDescriptor& field : dict.Fields()) sql += (sql.empty() ? "" : ", ") + Quote(field.name);
  for (int s : shadows) sql += ", " + Quote(ShadowColumn(dict.Field(s).name));
  return sql;
}

void BindRow(SQLite::Statement& statement, const std::vector<Value>& row,
             const std::vector<int>& shadows) {
  int index = 1;
  for (const Value& value : row) BindValue(statement, index++, value);
  for (int s : shadows) {
    // A shadow is derived from its field's value at each write; a field that holds no text, such
    // as a null, gets a null shadow.
    const auto* text = std::get_if<std::string>(&row[s]);
    BindValue(statement, index++, text ? Value(FoldCase(*text)) : Value());
  }
}

}  // namespace

// Prepares one statement and reuses it for each row. A row the rules refuse ends the call with the
// earlier rows already inserted and the counter unsaved, so the caller has to roll back to undo
// them. With no rows, *lastRowId is left untouched.
Status InsertRowsInto(Store& store, TableEntry& table, const std::vector<int>& positions,
                      const std::vector<std::vector<Value>>& rows, std::int64_t* lastRowId) {
  const DataDictionary& dict = table.dict;
  const std::vector<int> shadows = ShadowFields(dict);
  std::string placeholders;
  for (std::size_t i = 0; i < dict.Fields().size() + shadows.size(); ++i)
    placeholders += i ? ", ?" : "?";
  // Two fields and one shadow give "?, ?, ?". With no fields there is nothing to list, and SQLite
  // accepts no empty column list, hence DEFAULT VALUES.
  SQLite::Statement insert(store.db(), "INSERT INTO " + Quote(table.name) +
                                           (placeholders.empty()
                                                ? std::string(" DEFAULT VALUES")
                                                : "(" + WriteColumns(dict, shadows) +
                                                      ") VALUES (" + placeholders + ")"));
  // The rows draw numbers from this local copy, so the catalog is written at most once per call.
  std::int64_t next = table.nextAutoInc;
  for (const std::vector<Value>& values : rows) {
    std::vector<Value> row;
    if (Status bad = NewRow(dict, positions, values, &next, &row); !bad.ok()) return bad;
    insert.reset();
    insert.clearBindings();
    BindRow(insert, row, shadows);
    insert.exec();
    *lastRowId = store.db().getLastInsertRowid();
  }
  if (next != table.nextAutoInc) {
    store.SaveNextAutoInc(table.id, next);
    table.nextAutoInc = next;
  }
  return kOk;
}

// Reads the whole stored row, applies the new values to it and writes every column back, which
// also recomputes the shadows from the merged row.
Status UpdateRowIn(Store& store, const TableEntry& table, std::int64_t rowId,
                   const std::vector<int>& positions, const std::vector<Value>& values) {
  const DataDictionary& dict = table.dict;
  SQLite::Statement current(store.db(), "SELECT " + SelectColumns(dict) + " FROM " +
                                            Quote(table.name) + " WHERE " +
                                            Quote(kRowIdColumn) + " = ?");
  current.bind(1, rowId);
  if (!current.executeStep()) return kErrNoCurrentRow;
  std::vector<Value> row;
  // Result column 0 is "$row", so field i is found at i + 1.
  for (int i = 0; i < dict.FieldCount(); ++i) row.push_back(StoredColumn(current.getColumn(i + 1)));
  // Ends the read before the same row is written.
  current.reset();

  // Checked only after the row was found, so a missing row is still reported; an UPDATE with an
  // empty SET list would not parse.
  if (dict.FieldCount() == 0) return kOk;
  std::int64_t next = table.nextAutoInc;
  if (Status bad = ApplyUpdate(dict, positions, values, &row, &next); !bad.ok()) return bad;
  if (next != table.nextAutoInc) store.SaveNextAutoInc(table.id, next);
  const std::vector<int> shadows = ShadowFields(dict);
  std::string assignments;
  for (const FieldDescriptor& field : dict.Fields())
    assignments += (assignments.empty() ? "" : ", ") + Quote(field.name) + " = ?";
  for (int s : shadows) assignments += ", " + Quote(ShadowColumn(dict.Field(s).name)) + " = ?";
  SQLite::Statement update(store.db(), "UPDATE " + Quote(table.name) + " SET " + assignments +
                                           " WHERE " + Quote(kRowIdColumn) + " = ?");
  BindRow(update, row, shadows);
  // The row id takes the last parameter: with 3 fields and 1 shadow, index 5.
  update.bind(static_cast<int>(row.size() + shadows.size() + 1), rowId);
  update.exec();
  return kOk;
}

}  // namespace ff
