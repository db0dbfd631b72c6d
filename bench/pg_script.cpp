/*
 * Turns a planned chain of schema changes into SQL text for psql and reads live schemas back to
 * compare them. PgReadCatalog decodes the stored dictionaries into the form the plan is made from.
 * PgScript and the helpers that write statements need no connection: they append text, so the
 * order of appending is the order of execution. PgSchemaText and PgContentDifference query schemas
 * that are already finished, one for layout and the other for rows. The statements of the script
 * name tables without a schema, while the checks name the schema explicitly.
 */
#include "bench/pg_script.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "bench/fold_rule.h"

namespace zelvan::bench {
namespace {

using ff::pg::Connection;
using ff::pg::Param;
using ff::pg::Result;

// Doubles the mark wherever it occurs inside, which is how SQL escapes it: with the mark ", a"b
// becomes "a""b". An empty text gives just the two marks.
std::string Enclose(const std::string& text, char mark) {
  std::string out(1, mark);
  for (char c : text) {
    if (c == mark) out += mark;
    out += c;
  }
  return out + mark;
}

std::string Quote(const std::string& identifier) { return Enclose(identifier, '"'); }
std::string Text(const std::string& text) { return Enclose(text, '\''); }

// AutoInc is a plain integer with no sequence behind it; the counter is the catalog's
// next_autoinc. The "C" collation makes text compare by bytes, whatever the locale of the
// database. String leaves the switch by break so that the function ends in a return on every path.
std::string ColumnType(ff::FieldType type) {
  switch (type) {
    case ff::FieldType::Boolean:
      return "boolean";
    case ff::FieldType::Int16:
      return "smallint";
    case ff::FieldType::Int32:
    case ff::FieldType::AutoInc:
      return "integer";
    case ff::FieldType::Double:
      return "double precision";
    case ff::FieldType::Date:
      return "date";
    case ff::FieldType::DateTime:
      return "timestamp(0)";
    case ff::FieldType::Memo:
      return "bytea";
    case ff::FieldType::String:
      break;
  }
  return "text COLLATE \"C\"";
}

std::string Bytes(const std::string& bytes) { return "'\\x" + HexDigits(bytes) + "'::bytea"; }

// Two digits make one byte: "4a6f" gives 0x4a, 0x6f. Testing i + 1 rather than subtracting from
// size() keeps an empty input from wrapping around.
std::string Unhex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// A value as the schema stores it: an empty text is NULL.
std::string Literal(const ff::Value& value) {
  if (const auto* text = std::get_if<std::string>(&value))
    return text->empty() ? "NULL" : Text(*text);
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  if (const auto* real = std::get_if<double>(&value)) {
    char text[32];
    // Seventeen significant digits are enough for a double to be read back to the same value.
    std::snprintf(text, sizeof text, "%.17g", *real);
    return text;
  }
  // Any other alternative of the value, an unset one included, is written as NULL.
  return "NULL";
}

// translate(EXPR, capitals, small letters): the documented folding, its
// letters in code point order.
std::string Folded(const std::string& expression) {
  // Built once, on the first call. translate() pairs characters by position, so each capital
  // appended to one list needs its small letter appended to the other at the same moment. The
  // bound 0x800 covers the letters that take at most two bytes in UTF-8.
  static const std::pair<std::string, std::string> letters = [] {
    std::pair<std::string, std::string> out;
    for (char32_t c = 1; c < 0x800; ++c) {
      if (FoldLetter(c) == c) continue;
      AppendUtf8(c, out.first);
      AppendUtf8(FoldLetter(c), out.second);
    }
    return out;
  }();
  return "translate(" + expression + ", " + Text(letters.first) + ", " + Text(letters.second) + ")";
}

// The table's id is part of the name because index names share one namespace per schema: two
// tables may both have an index of the same name. Id 7 and name Code give "$ix7:Code".
std::string IndexName(std::int64_t id, const ff::IndexDescriptor& index) {
  return Quote("$ix" + std::to_string(id) + ":" + index.name);
}

// The position refers to the dictionary after the step, so the index may use columns the same step
// adds. A folded key gets its own parentheses, which PostgreSQL requires around a general
// expression in an index; folding applies to String fields alone.
std::string CreateIndex(const TableEdit& edit, int position) {
  const ff::IndexDescriptor& index = edit.after.Index(position);
  std::string sql = std::string(index.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                    IndexName(edit.id, index) + " ON " + Quote(edit.table) + "(";
  for (std::size_t i = 0; i < index.keyFields.size(); ++i) {
    const ff::FieldDescriptor& field = edit.after.Field(index.keyFields[i]);
    const bool folded = index.caseInsensitive && field.type == ff::FieldType::String;
    sql += (i ? ", " : "") + (folded ? "(" + Folded(Quote(field.name)) + ")" : Quote(field.name)) +
           (index.ascending ? "" : " DESC");
  }
  return sql + ");\n";
}

std::string CatalogDictionary(const TableEdit& edit) {
  return "UPDATE \"$catalog\" SET dictionary = " + Bytes(edit.after.Encode()) +
         " WHERE id = " + std::to_string(edit.id) + ";\n";
}

std::string EditTable(const TableEdit& edit) {
  const std::string table = Quote(edit.table);
  std::string sql;
  if (edit.created) {
    sql = "CREATE TABLE " + table + "(\"$row\" bigint PRIMARY KEY";
    for (const ff::FieldDescriptor& field : edit.after.Fields())
      sql += ", " + Quote(field.name) + " " + ColumnType(field.type);
    sql += ");\nINSERT INTO \"$catalog\"(id, name, folded, dictionary, next_autoinc) VALUES(" +
           std::to_string(edit.id) + ", " + Text(edit.table) + ", " + Text(FoldText(edit.table)) +
           ", " + Bytes(edit.after.Encode()) + ", 1);\n";
  } else {
    // All new columns go into a single ALTER TABLE, so the table is altered once however many
    // there are.
    std::string columns;
    for (const ff::FieldDescriptor& field : edit.addedFields)
      columns += (columns.empty() ? " ADD COLUMN " : ", ADD COLUMN ") + Quote(field.name) + " " +
                 ColumnType(field.type);
    if (!columns.empty()) sql += "ALTER TABLE " + table + columns + ";\n";
    // Drops come before the builds below, since an index redefined under its old name gets the
    // same IndexName again.
    for (const ff::IndexDescriptor& index : edit.droppedIndexes)
      sql += "DROP INDEX " + IndexName(edit.id, index) + ";\n";
    sql += CatalogDictionary(edit);
  }
  for (int position : edit.addedIndexes) sql += CreateIndex(edit, position);
  return sql;
}

// INSERT of an appended row (the next row number), or UPDATE of the
// table's first row.
std::string WriteRow(const RowEdit& row) {
  const std::string table = Quote(row.table);
  std::string names, values, set;
  for (const auto& [field, value] : row.values) {
    names += ", " + Quote(field);
    values += ", " + Literal(value);
    set += (set.empty() ? "" : ", ") + Quote(field) + " = " + Literal(value);
  }
  // With no rows min() is NULL, the condition matches nothing and the table stays empty.
  if (row.firstRow)
    return "UPDATE " + table + " SET " + set + " WHERE \"$row\" = (SELECT min(\"$row\") FROM " +
           table + ");\n";
  // An aggregate without GROUP BY yields one row even from an empty table, so the insert still
  // happens there: coalesce turns the NULL into 0 and the row gets number 1. After a highest
  // number of 41 the next is 42.
  return "INSERT INTO " + table + "(\"$row\"" + names + ") SELECT coalesce(max(\"$row\"), 0) + 1" +
         values + " FROM " + table + ";\n";
}

// The times, log, version and host are placeholders of the script; PgContentDifference compares
// just source, target and outcome.
std::string History(const StepPlan& step) {
  return "INSERT INTO \"$history\"(source, target, started, ended, duration_ms, outcome, log, "
         "version, host, \"user\") VALUES(" +
         Text(step.source) + ", " + Text(step.target) +
         ", now()::text, now()::text, 0, 'stamped', " +
         Text("script " + step.source + " -> " + step.target + "\n") +
         ", 'script', 'localhost', 'script');\n";
}

struct Column {
  std::string name, type;  // type with its collation
};

// Sorted by name, so that the physical order of columns doesn't count as a difference. Positive
// attnum leaves out system columns, and dropped columns stay in pg_attribute until filtered here.
// For a table that doesn't exist to_regclass gives NULL and the list is empty.
std::vector<Column> Columns(Connection& conn, const std::string& schema, const std::string& table) {
  const Result result = conn.Exec(
      "SELECT a.attname, format_type(a.atttypid, a.atttypmod) || CASE WHEN co.collname = 'C' "
      "THEN ' COLLATE \"C\"' ELSE '' END FROM pg_attribute a LEFT JOIN pg_collation co ON "
      "co.oid = a.attcollation WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 AND NOT "
      "a.attisdropped ORDER BY a.attname",
      {Param{Quote(schema) + "." + Quote(table), false}});
  std::vector<Column> columns;
  for (int r = 0; r < result.Rows(); ++r)
    columns.push_back({std::string(result.Text(r, 0)), std::string(result.Text(r, 1))});
  return columns;
}

std::vector<std::string> Tables(Connection& conn, const std::string& schema) {
  const Result result = conn.Exec(
      "SELECT relname FROM pg_class WHERE relkind = 'r' AND relnamespace = to_regnamespace($1) "
      "ORDER BY relname",
      {Param{Quote(schema), false}});
  std::vector<std::string> tables;
  for (int r = 0; r < result.Rows(); ++r) tables.emplace_back(result.Text(r, 0));
  return tables;
}

}  // namespace

// The dictionary travels as hex because the result is read as text.
std::vector<CatalogTable> PgReadCatalog(Connection& conn, const std::string& schema) {
  const Result result = conn.Exec("SELECT id, name, encode(dictionary, 'hex') FROM " +
                                  Quote(schema) + ".\"$catalog\" ORDER BY id");
  std::vector<CatalogTable> tables;
  for (int r = 0; r < result.Rows(); ++r)
    tables.push_back({result.Int(r, 0), std::string(result.Text(r, 1)),
                      ff::DataDictionary::Decode(Unhex(result.Text(r, 2)))});
  return tables;
}

// Each step is its own transaction, so a failure undoes that step and leaves earlier ones
// committed. Tables are edited before rows are written, as rows may fill columns the step has just
// added; the stamp and history come last.
std::string PgScript(const std::vector<StepPlan>& plan) {
  std::string script;
  bool first = true;
  for (const StepPlan& step : plan) {
    script += "BEGIN;\n";
    if (first)
      script +=
          "CREATE TABLE IF NOT EXISTS \"$history\"(id bigserial PRIMARY KEY, source text, target "
          "text, started text, ended text, duration_ms bigint, outcome text, log text, version "
          "text, host text, \"user\" text);\n";
    first = false;
    for (const TableEdit& edit : step.tables) script += EditTable(edit);
    for (const RowEdit& row : step.rows) script += WriteRow(row);
    script += WriteRow(step.stamp) + History(step) + "COMMIT;\n";
  }
  return script;
}

std::string PgSchemaText(Connection& conn, const std::string& schema) {
  std::string text;
  for (const std::string& table : Tables(conn, schema)) {
    text += table + ":";
    for (const Column& column : Columns(conn, schema, table))
      text += " " + column.name + " " + column.type + ",";
    text += "\n";
  }
  // pg_indexes prints the table with its schema; cutting that prefix lets definitions from two
  // schemas compare equal.
  const Result indexes = conn.Exec(
      "SELECT replace(indexdef, ' ON ' || quote_ident($1) || '.', ' ON ') FROM pg_indexes WHERE "
      "schemaname = $1 ORDER BY indexname",
      {Param{schema, false}});
  for (int r = 0; r < indexes.Rows(); ++r) text += std::string(indexes.Text(r, 0)) + "\n";
  return text;
}

std::string PgContentDifference(Connection& conn, const std::string& a, const std::string& b) {
  const auto differs = [&](const std::string& what, const std::string& columns,
                           const std::string& table) {
    // EXCEPT finds rows missing on one side only, so it runs both ways; the first direction with a
    // difference is reported. It matches columns by position, hence the same explicit list in both
    // halves.
    for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
      const std::int64_t n = conn.Scalar("SELECT count(*) FROM (SELECT " + columns + " FROM " +
                                         Quote(x) + "." + table + " EXCEPT SELECT " + columns +
                                         " FROM " + Quote(y) + "." + table + ") d");
      if (n > 0) return what + ": " + std::to_string(n) + " rows of " + x + " not in " + y + "\n";
    }
    return std::string();
  };
  std::string out =
      differs("catalog", "id, name, folded, dictionary, next_autoinc", "\"$catalog\"") +
      differs("history", "source, target, outcome", "\"$history\"");
  // Walking the tables of a alone is enough, because a table registered only in b already shows up
  // in the catalog comparison above.
  for (const CatalogTable& table : PgReadCatalog(conn, a)) {
    std::string columns;
    for (const Column& column : Columns(conn, a, table.name))
      columns += (columns.empty() ? "" : ", ") + Quote(column.name);
    out += differs(table.name, columns, Quote(table.name));
  }
  return out;
}

}  // namespace zelvan::bench
