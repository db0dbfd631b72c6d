/*
 * Reads, searches, inserts and updates the rows of one table by SQL on the store's connection.
 * Every query that returns rows selects SelectColumns(), so column 0 is the row id and field i
 * sits in column i + 1; StoredRow and ClientRow count on that order. An update works on stored
 * values, while rows for the caller also pass through FromStored. The writers here open no
 * transaction themselves: their locks last only as long as the transaction the caller has begun.
 */
#include <algorithm>

#include "ff/dictionary/result.h"
#include "ff/engine/row_rules.h"
#include "ff/engine/table_layout.h"
#include "ff/engine/text_fold.h"
#include "ff/engine/value_rules.h"
#include "ff/pg/pg_layout.h"
#include "ff/pg/pg_store.h"
#include "ff/pg/pg_values.h"

namespace ff::pg {
namespace {

// "$row", then every field in dictionary order, quoted.
std::string SelectColumns(const DataDictionary& dict) {
  std::string sql = Quote(kRowIdColumn);
  for (const FieldDescriptor& field : dict.Fields()) sql += ", " + Quote(field.name);
  return sql;
}

// The stored values of row `r` of a result that selected SelectColumns().
std::vector<Value> StoredRow(const DataDictionary& dict, const Result& result, int r) {
  std::vector<Value> values;
  values.reserve(dict.FieldCount());
  // Column 0 is the row id, so with three fields the values come from columns 1 to 3.
  for (int i = 0; i < dict.FieldCount(); ++i)
    values.push_back(FromColumn(dict.Field(i), result, r, i + 1));
  return values;
}

// Converts in two passes: StoredRow reads the columns, then each value is moved out, turned into
// the caller's form and put back in its place.
Row ClientRow(const DataDictionary& dict, const Result& result, int r) {
  Row row{result.Int(r, 0), StoredRow(dict, result, r)};
  for (int i = 0; i < dict.FieldCount(); ++i)
    row.values[i] = FromStored(dict.Field(i), std::move(row.values[i]));
  return row;
}

Param Number(std::int64_t n) { return Param{std::to_string(n), false}; }

// Writers of one table follow one another (row ids are numbered from the
// largest one); readers go on.
void LockForWriting(PgStore& store, const TableEntry& table) {
  // This mode conflicts with itself and with the lock an UPDATE takes, but not with that of a
  // plain SELECT. It is held until the transaction ends, so no other writer can get between
  // reading the largest id and the COPY.
  store.conn().Exec("LOCK TABLE " + store.Table(table.name) + " IN SHARE ROW EXCLUSIVE MODE");
}

}  // namespace

// Pages by row id, not by offset: the caller passes the last id it has seen. With ids 1, 2 and 5,
// afterRowId 2 and limit 2 give row 5 alone. Running out of rows is no error; the result is just
// shorter or empty.
Status ReadRowsFrom(PgStore& store, const TableEntry& table, std::int64_t afterRowId, int limit,
                    std::vector<Row>* rows) {
  if (limit <= 0) return kErrBadRequest;
  const Result result = store.conn().Exec(
      "SELECT " + SelectColumns(table.dict) + " FROM " + store.Table(table.name) + " WHERE " +
          Quote(kRowIdColumn) + " > $1 ORDER BY " + Quote(kRowIdColumn) + " LIMIT $2",
      {Number(afterRowId), Number(limit)});
  // Filled aside, so an exception during a conversion leaves the caller's *rows as it was.
  std::vector<Row> out;
  out.reserve(result.Rows());
  for (int r = 0; r < result.Rows(); ++r) out.push_back(ClientRow(table.dict, result, r));
  *rows = std::move(out);
  return kOk;
}

Status CountRowsIn(PgStore& store, const TableEntry& table, std::int64_t* count) {
  *count = store.conn().Scalar("SELECT count(*) FROM " + store.Table(table.name));
  return kOk;
}

// Finds the matching row with the lowest row id. PrepareLocate decides how to compare (partial,
// folded) and gives the key in stored form. Finding nothing returns kOk with *found false and
// leaves *row alone.
Status LocateIn(PgStore& store, const TableEntry& table, const std::string& fieldName,
                const Value& key, LocateOptions options, bool* found, Row* row) {
  LocateKey k;
  if (Status bad = PrepareLocate(table.dict, fieldName, key, options, &k); !bad.ok()) return bad;
  // No row could match such a key, so the answer comes without a query.
  if (!k.matchable) {
    *found = false;
    return kOk;
  }
  const FieldDescriptor& field = table.dict.Field(k.position);
  const bool partial = k.partial, folded = k.folded;
  const Value& stored = k.stored;
  // Texts compare as the index on a case-insensitive key folds them; the
  // expression is the index's, so the index serves the search.
  std::string column = Quote(field.name);
  if (folded) {
    column = FoldSql(TextSql(field, column));
  } else if (partial) {
    column = TextSql(field, column);
  }
  std::string condition;
  Params params;
  // In SQL "= NULL" is never true, so a null key needs IS NULL. A null key in a partial search
  // goes to the next branch instead, as an empty prefix.
  if (IsNull(stored) && !partial) {
    condition = column + " IS NULL";
  } else if (partial || folded) {
    // Text beginning with the key sorts from the key up to the key followed
    // by the last code point.
    const std::string prefix = IsNull(stored) ? std::string() : std::get<std::string>(stored);
    // The key "ab" gives the range from "ab" up to "ab" plus U+10FFFF: in code point order "ab"
    // and "abc" fall inside, "ac" outside. A range can use an ordered index, and characters such
    // as % in the key need no escaping, as they would with LIKE.
    condition = partial ? column + " >= $1 AND " + column + " < $2" : column + " = $1";
    params.push_back(Param{prefix, false});
    if (partial) params.push_back(Param{prefix + "\xF4\x8F\xBF\xBF", false});
  } else {
    condition = column + " = $1";
    params.push_back(ToParam(field, stored));
  }
  const Result result = store.conn().Exec("SELECT " + SelectColumns(table.dict) + " FROM " +
                                              store.Table(table.name) + " WHERE " + condition +
                                              " ORDER BY " + Quote(kRowIdColumn) + " LIMIT 1",
                                          params);
  *found = result.Rows() > 0;
  if (*found) *row = ClientRow(table.dict, result, 0);
  return kOk;
}

Status InsertRowsInto(PgStore& store, TableEntry& table, const std::vector<int>& positions,
                      const std::vector<std::vector<Value>>& rows, std::int64_t* lastRowId) {
  const DataDictionary& dict = table.dict;
  LockForWriting(store, table);
  // If the largest id is 7, three new rows become 8, 9 and 10; an empty table starts at 1. An
  // empty batch reports the present largest id.
  std::int64_t rowId = store.conn().Scalar("SELECT coalesce(max(" + Quote(kRowIdColumn) +
                                           "), 0) FROM " + store.Table(table.name));
  // NewRow advances this copy, so a refused row leaves the table's own counter untouched.
  std::int64_t next = table.nextAutoInc;
  std::string data;
  for (const std::vector<Value>& values : rows) {
    std::vector<Value> row;
    // The rows are all checked before the COPY below, so one bad row means that none is sent.
    if (Status bad = NewRow(dict, positions, values, &next, &row); !bad.ok()) return bad;
    // One line of COPY's text format: row 8 with two fields becomes the id, a tab, the first
    // value, a tab, the second value and a newline.
    data += std::to_string(++rowId);
    for (int i = 0; i < dict.FieldCount(); ++i) {
      data += '\t';
      AppendCopyValue(dict.Field(i), row[i], &data);
    }
    data += '\n';
  }
  std::string columns = Quote(kRowIdColumn);
  for (const FieldDescriptor& field : dict.Fields()) columns += ", " + Quote(field.name);
  store.conn().CopyIn("COPY " + store.Table(table.name) + "(" + columns + ") FROM STDIN", data);
  if (next != table.nextAutoInc) {
    // Saved first, so a failing statement does not leave the entry ahead of the stored counter.
    store.SaveNextAutoInc(table.id, next);
    table.nextAutoInc = next;
  }
  *lastRowId = rowId;
  return kOk;
}

Status UpdateRowIn(PgStore& store, const TableEntry& table, std::int64_t rowId,
                   const std::vector<int>& positions, const std::vector<Value>& values) {
  const DataDictionary& dict = table.dict;
  // FOR UPDATE locks the row until the transaction ends, so nobody can change it between this read
  // and the UPDATE built from it.
  const Result current = store.conn().Exec("SELECT " + SelectColumns(dict) + " FROM " +
                                               store.Table(table.name) + " WHERE " +
                                               Quote(kRowIdColumn) + " = $1 FOR UPDATE",
                                           {Number(rowId)});
  if (!current.Rows()) return kErrNoCurrentRow;
  std::vector<Value> row = StoredRow(dict, current, 0);
  // An UPDATE with an empty SET list is not valid SQL. The check comes after the row lookup, so a
  // missing row is still reported.
  if (dict.FieldCount() == 0) return kOk;
  std::int64_t next = table.nextAutoInc;
  if (Status bad = ApplyUpdate(dict, positions, values, &row, &next); !bad.ok()) return bad;
  if (next != table.nextAutoInc) store.SaveNextAutoInc(table.id, next);
  std::string assignments;
  Params params;
  // Sets every field, changed or not, because ApplyUpdate works on the whole row. Two fields take
  // $1 and $2, and the row id follows as $3.
  for (int i = 0; i < dict.FieldCount(); ++i) {
    assignments += (i ? ", " : "") + Quote(dict.Field(i).name) + " = $" + std::to_string(i + 1);
    params.push_back(ToParam(dict.Field(i), row[i]));
  }
  params.push_back(Number(rowId));
  store.conn().Exec("UPDATE " + store.Table(table.name) + " SET " + assignments + " WHERE " +
                        Quote(kRowIdColumn) + " = $" + std::to_string(params.size()),
                    params);
  return kOk;
}

}  // namespace ff::pg
