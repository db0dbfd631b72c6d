/*
 * Answers reads on one table: a page of rows, the row count, and the first row that matches a key.
 * Both row reads build their column list with SelectColumns and decode with RowFromStatement,
 * which have to agree on the order. A locate first has its key prepared, then picks the column to
 * compare, then the condition, and last binds what that condition expects.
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

// The start is exclusive, so the last row id of one page fetches the next. With ids 1, 2 and 5 and
// a limit of 2, starting after 0 gives 1 and 2, and starting after 2 gives 5.
Status ReadRowsFrom(Store& store, const TableEntry& table, std::int64_t afterRowId, int limit,
                    std::vector<Row>* rows) {
  if (limit <= 0) return kErrBadRequest;
  SQLite::Statement query(store.db(), "SELECT " + SelectColumns(table.dict) + " FROM " +
                                          Quote(table.name) + " WHERE " + Quote(kRowIdColumn) +
                                          " > ? ORDER BY " + Quote(kRowIdColumn) + " LIMIT ?");
  query.bind(1, afterRowId);
  query.bind(2, limit);
  // Rows gather here first, so the caller's vector stays unchanged if a step throws.
  std::vector<Row> out;
  while (query.executeStep()) out.push_back(RowFromStatement(query, table.dict));
  *rows = std::move(out);
  return kOk;
}

Status CountRowsIn(Store& store, const TableEntry& table, std::int64_t* count) {
  *count = store.db().execAndGet("SELECT count(*) FROM " + Quote(table.name)).getInt64();
  return kOk;
}

// No match is kOk with `found` false, and `row` is then left untouched.
Status LocateIn(Store& store, const TableEntry& table, const std::string& fieldName,
                const Value& key, LocateOptions options, bool* found, Row* row) {
  LocateKey k;
  if (Status bad = PrepareLocate(table.dict, fieldName, key, options, &k); !bad.ok()) return bad;
  if (!k.matchable) {
    *found = false;
    return kOk;
  }
  const int position = k.position;
  const FieldDescriptor& field = table.dict.Field(position);
  const bool partial = k.partial, folded = k.folded;
  const Value& stored = k.stored;
  std::string column = Quote(field.name);
  // A folded search compares with the shadow column if the field has one; otherwise the fold is
  // computed for each row examined.
  if (folded) {
    const auto shadows = ShadowFields(table.dict);
    column = std::find(shadows.begin(), shadows.end(), position) != shadows.end()
                 ? Quote(ShadowColumn(field.name))
                 : "ff_fold(" + column + ")";
  }

  // In SQL "= NULL" is never true, so a null key needs IS NULL. A partial null key instead becomes
  // an empty prefix. The binds below must branch the same way as this choice.
  std::string condition;
  if (IsNull(stored) && !partial) condition = column + " IS NULL";
  else if (partial) condition = column + " >= ?1 AND " + column + " < ?2";
  else condition = column + " = ?1";
  SQLite::Statement query(store.db(), "SELECT " + SelectColumns(table.dict) + " FROM " +
                                          Quote(table.name) + " WHERE " + condition +
                                          " ORDER BY " + Quote(kRowIdColumn) + " LIMIT 1");
  if (partial) {
    // Text beginning with the key sorts from the key up to the key followed
    // by a byte that UTF-8 never contains.
    const std::string prefix = IsNull(stored) ? std::string() : std::get<std::string>(stored);
    // For the key "ab" the range takes in "ab" and "abz" but not "ac".
    query.bind(1, prefix);
    query.bind(2, prefix + '\xFF');
  } else if (!IsNull(stored)) {
    BindValue(query, 1, stored);
  }
  *found = query.executeStep();
  if (*found) *row = RowFromStatement(query, table.dict);
  return kOk;
}

}  // namespace ff
