/*
 * Builds SQL text for the sqlite3 shell from a list of planned steps and reads database files back
 * to compare them. The writing side is pure string work driven by SqliteScript: it opens no
 * database, so table ids, names and dictionaries must already be in the plan. Each step's tables
 * come first, then their indexes and rows, because later statements name columns that earlier ones
 * create. The reading side opens its files read-only and gives text that is equal, or empty, when
 * two files match.
 */
#include "bench/schema_script.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace zelvan::bench {
namespace {

// How long a read waits for a lock held by another connection before it fails as busy.
constexpr int kBusyTimeoutMs = 5000;

// `text` between two `mark` characters, a mark inside it doubled.
std::string Enclose(const std::string& text, char mark) {
  // Starts as one `mark`, not an empty string. With a single quote as the mark, it's becomes
  // 'it''s', so the text cannot end its own literal early.
  std::string out(1, mark);
  for (char c : text) {
    if (c == mark) out += mark;
    out += c;
  }
  return out + mark;
}

// Names such as $row, or an index name with a colon in it, are not valid bare SQL identifiers, so
// names taken from the plan go through here.
std::string Quote(const std::string& identifier) { return Enclose(identifier, '"'); }

// Booleans share INTEGER with the whole numbers because Literal writes them as 0 or 1. Types not
// listed, String, Memo and Date among them, fall to TEXT.
const char* ColumnType(ff::FieldType type) {
  switch (type) {
    case ff::FieldType::Boolean:
    case ff::FieldType::Int16:
    case ff::FieldType::Int32:
    case ff::FieldType::AutoInc:
      return "INTEGER";
    case ff::FieldType::Double:
      return "REAL";
    default:
      return "TEXT";
  }
}

// A blob literal: an encoded dictionary may hold zero bytes or quotes, which a text literal could
// not carry unchanged.
std::string Hex(const std::string& bytes) { return "X'" + HexDigits(bytes) + "'"; }

// A value as the file stores it: an empty text is NULL, a Boolean 0 or 1.
std::string Literal(const ff::Value& value) {
  if (const auto* text = std::get_if<std::string>(&value))
    return text->empty() ? "NULL" : Enclose(*text, '\'');
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "1" : "0";
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  if (const auto* real = std::get_if<double>(&value)) {
    char text[32];
    // 17 significant digits bring back the same double: 0.1 is written 0.10000000000000001. A
    // whole value such as 2.0 prints as 2, and the REAL column's affinity turns it back into a
    // floating-point number.
    std::snprintf(text, sizeof text, "%.17g", *real);
    return text;
  }
  return "NULL";
}

// SQLite keeps index names in one namespace per database, so the table's id keeps equal names on
// two tables apart: index S0X of table 7 is "$ix7:S0X".
std::string IndexName(std::int64_t id, const ff::IndexDescriptor& index) {
  return Quote("$ix" + std::to_string(id) + ":" + index.name);
}

std::string CreateIndex(const TableEdit& edit, int position) {
  // `position` counts in the dictionary after the change, so the columns it leads to must exist
  // before this statement runs.
  const ff::IndexDescriptor& index = edit.after.Index(position);
  const std::vector<std::string> folded = FoldedFields(edit.after);
  std::string sql = std::string(index.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                    IndexName(edit.id, index) + " ON " + Quote(edit.table) + "(";
  for (std::size_t i = 0; i < index.keyFields.size(); ++i) {
    const ff::FieldDescriptor& field = edit.after.Field(index.keyFields[i]);
    const bool text = field.type == ff::FieldType::String || field.type == ff::FieldType::Memo;
    // A case-insensitive index uses the folded copy for its text keys only; a number in the same
    // index keeps its own column. The direction belongs to the whole index, so DESC goes on every
    // key or on none.
    sql += (i ? ", " : "") +
           Quote(index.caseInsensitive && text ? FoldedColumn(field.name) : field.name) +
           (index.ascending ? "" : " DESC");
  }
  return sql + ");\n";
}

std::string CreateTable(const TableEdit& edit) {
  // An INTEGER PRIMARY KEY is SQLite's rowid itself, so an INSERT that leaves out $row gets a
  // number assigned.
  std::string sql = "CREATE TABLE " + Quote(edit.table) + "(\"$row\" INTEGER PRIMARY KEY";
  for (const ff::FieldDescriptor& field : edit.after.Fields())
    sql += ", " + Quote(field.name) + " " + ColumnType(field.type);
  for (const std::string& field : edit.newlyFolded)
    sql += ", " + Quote(FoldedColumn(field)) + " TEXT";
  // The table and its catalog row are written together. fold() is evaluated when the script runs,
  // not here.
  return sql + ");\n" +
         "INSERT INTO \"$catalog\"(id, name, folded, dictionary, next_autoinc) VALUES(" +
         std::to_string(edit.id) + ", " + Enclose(edit.table, '\'') + ", fold(" +
         Enclose(edit.table, '\'') + "), " + Hex(edit.after.Encode()) + ", 1);\n";
}

std::string ExtendTable(const TableEdit& edit) {
  std::string sql;
  const std::string table = Quote(edit.table);
  for (const ff::FieldDescriptor& field : edit.addedFields)
    sql += "ALTER TABLE " + table + " ADD COLUMN " + Quote(field.name) + " " +
           ColumnType(field.type) + ";\n";
  for (const std::string& field : edit.newlyFolded)
    sql += "ALTER TABLE " + table + " ADD COLUMN " + Quote(FoldedColumn(field)) + " TEXT;\n";
  // Filling comes after the ADD COLUMN statements, since it writes to those columns. For fields A
  // and B the condition is "A" IS NOT NULL OR "B" IS NOT NULL: one pass over the table sets both
  // copies. With nothing to fill, no UPDATE is written.
  if (!edit.foldedToFill.empty()) {
    std::string set, any;
    for (const std::string& field : edit.foldedToFill) {
      set +=
          (set.empty() ? "" : ", ") + Quote(FoldedColumn(field)) + " = fold(" + Quote(field) + ")";
      any += (any.empty() ? "" : " OR ") + Quote(field) + " IS NOT NULL";
    }
    sql += "UPDATE " + table + " SET " + set + " WHERE " + any + ";\n";
  }
  // Dropped here, before SqliteScript adds the new indexes, so an index can be redefined under the
  // same name.
  for (const ff::IndexDescriptor& index : edit.droppedIndexes)
    sql += "DROP INDEX " + IndexName(edit.id, index) + ";\n";
  // Only the dictionary changes; the id, the name and the next_autoinc counter stay as they were.
  sql += "UPDATE \"$catalog\" SET dictionary = " + Hex(edit.after.Encode()) +
         " WHERE id = " + std::to_string(edit.id) + ";\n";
  return sql;
}

// INSERT of an appended row, or UPDATE of the table's first row; a text
// field with a folded copy writes the copy too.
std::string WriteRow(const RowEdit& row) {
  const std::vector<std::string> folded = FoldedFields(row.dictionary);
  std::vector<std::pair<std::string, std::string>> columns;
  // The folded copy is computed from the same literal as the field, so the two are written
  // together and agree.
  for (const auto& [field, value] : row.values) {
    const std::string literal = Literal(value);
    columns.emplace_back(Quote(field), literal);
    if (std::find(folded.begin(), folded.end(), field) != folded.end())
      columns.emplace_back(Quote(FoldedColumn(field)), "fold(" + literal + ")");
  }
  const std::string table = Quote(row.table);
  std::string sql;
  // The lowest $row is the first row. On an empty table min() gives NULL, the comparison matches
  // nothing and the UPDATE changes no row.
  if (row.firstRow) {
    for (const auto& [column, value] : columns)
      sql += (sql.empty() ? "" : ", ") + column + " = " + value;
    return "UPDATE " + table + " SET " + sql + " WHERE \"$row\" = (SELECT min(\"$row\") FROM " +
           table + ");\n";
  }
  std::string names, values;
  for (const auto& [column, value] : columns) {
    names += (names.empty() ? "" : ", ") + column;
    values += (values.empty() ? "" : ", ") + value;
  }
  return "INSERT INTO " + table + "(" + names + ") VALUES(" + values + ");\n";
}

// IF NOT EXISTS lets the script run on a file that already has a history.
constexpr const char* kHistoryTable =
    "CREATE TABLE IF NOT EXISTS \"$history\"(id INTEGER PRIMARY KEY, source TEXT, target TEXT, "
    "started TEXT, ended TEXT, duration_ms INTEGER, outcome TEXT, log TEXT, version TEXT, host "
    "TEXT, user TEXT);\n";

// SQLite holds the current time fixed within one statement, so started and ended are equal, in
// keeping with the duration of 0.
std::string History(const StepPlan& step) {
  const std::string source = Enclose(step.source, '\''), target = Enclose(step.target, '\'');
  return "INSERT INTO \"$history\"(source, target, started, ended, duration_ms, outcome, log, "
         "version, host, user) VALUES(" +
         source + ", " + target +
         ", strftime('%Y-%m-%dT%H:%M:%fZ'), strftime('%Y-%m-%dT%H:%M:%fZ'), 0, 'stamped', " +
         Enclose("script " + step.source + " -> " + step.target + "\n", '\'') +
         ", 'script', 'localhost', 'script');\n";
}

}  // namespace

std::vector<CatalogTable> ReadCatalog(const std::string& path) {
  SQLite::Database db(path, SQLite::OPEN_READONLY);
  db.setBusyTimeout(kBusyTimeoutMs);
  SQLite::Statement query(db, "SELECT id, name, dictionary FROM \"$catalog\" ORDER BY id");
  std::vector<CatalogTable> tables;
  while (query.executeStep())
    tables.push_back({query.getColumn(0).getInt64(), query.getColumn(1).getString(),
                      ff::DataDictionary::Decode(query.getColumn(2).getString())});
  return tables;
}

// The extension is loaded first because later statements call fold(). The synchronous setting must
// also come before BEGIN, as SQLite does not change it inside a transaction. An empty plan yields
// these two lines alone.
std::string SqliteScript(const std::vector<StepPlan>& plan, const std::string& foldExtension) {
  std::string script = ".load " + Enclose(foldExtension, '\'') + "\nPRAGMA synchronous=NORMAL;\n";
  bool first = true;
  for (const StepPlan& step : plan) {
    script += "BEGIN;\n";
    // Needed once, ahead of the first history INSERT, and inside the first step's transaction.
    if (first) script += kHistoryTable;
    first = false;
    for (const TableEdit& edit : step.tables) {
      script += edit.created ? CreateTable(edit) : ExtendTable(edit);
      for (int position : edit.addedIndexes) script += CreateIndex(edit, position);
    }
    for (const RowEdit& row : step.rows) script += WriteRow(row);
    // The stamp and history row share the step's transaction, so they are committed together with
    // the changes they record.
    script += WriteRow(step.stamp) + History(step) + "COMMIT;\n";
  }
  return script;
}

std::string SchemaText(const std::string& path) {
  SQLite::Database db(path, SQLite::OPEN_READONLY);
  db.setBusyTimeout(kBusyTimeoutMs);
  std::string text;
  // Sorting by name makes the text independent of the order in which tables and columns were
  // added. A line reads like: table T: $row INTEGER key, A TEXT,
  SQLite::Statement tables(db,
                           "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE "
                           "'sqlite%' ORDER BY name");
  while (tables.executeStep()) {
    const std::string table = tables.getColumn(0).getString();
    text += "table " + table + ":";
    SQLite::Statement columns(
        db, "SELECT name, type, pk, \"notnull\" FROM pragma_table_info(?1) ORDER BY name");
    columns.bind(1, table);
    while (columns.executeStep())
      text += " " + columns.getColumn(0).getString() + " " + columns.getColumn(1).getString() +
              (columns.getColumn(2).getInt() ? " key" : "") +
              (columns.getColumn(3).getInt() ? " not null" : "") + ",";
    text += "\n";
  }
  SQLite::Statement indexes(
      db,
      "SELECT name, tbl_name FROM sqlite_schema WHERE type = 'index' AND name NOT "
      "LIKE 'sqlite%' ORDER BY name");
  while (indexes.executeStep()) {
    const std::string index = indexes.getColumn(0).getString();
    text += "index " + index + " on " + indexes.getColumn(1).getString();
    SQLite::Statement unique(db, "SELECT \"unique\" FROM pragma_index_list(?1) WHERE name = ?2");
    unique.bind(1, indexes.getColumn(1).getString());
    unique.bind(2, index);
    if (unique.executeStep() && unique.getColumn(0).getInt()) text += " unique";
    // index_xinfo also lists the rowid that SQLite appends to an index; WHERE key leaves it out.
    // Key order matters, so these are sorted by seqno rather than by name.
    SQLite::Statement keys(
        db, "SELECT name, \"desc\", coll FROM pragma_index_xinfo(?1) WHERE key ORDER BY seqno");
    keys.bind(1, index);
    while (keys.executeStep())
      text += " " + keys.getColumn(0).getString() + (keys.getColumn(1).getInt() ? " desc" : "") +
              " " + keys.getColumn(2).getString() + ",";
    text += "\n";
  }
  return text;
}

std::string ContentDifference(const std::string& a, const std::string& b) {
  SQLite::Database db(a, SQLite::OPEN_READONLY);
  db.setBusyTimeout(kBusyTimeoutMs);
  {
    SQLite::Statement attach(db, "ATTACH DATABASE ?1 AS other");
    attach.bind(1, b);
    attach.exec();
  }
  // Rows of `select` over one file that the other lacks, both ways.
  const auto differs = [&](const std::string& what, const std::string& columns,
                           const std::string& from) -> std::string {
    // A failing query, for instance on a table one file does not have, becomes a line of the
    // result, and the comparison goes on with the next table.
    try {
      // EXCEPT works one way only, so both directions are tried, and the first that finds rows is
      // reported. It compares sets: NULLs count as equal, and identical rows count once.
      for (const auto& [x, y] : {std::pair{"main", "other"}, std::pair{"other", "main"}}) {
        SQLite::Statement query(db, "SELECT count(*) FROM (SELECT " + columns + " FROM " + x + "." +
                                        from + " EXCEPT SELECT " + columns + " FROM " + y + "." +
                                        from + ")");
        query.executeStep();
        if (const int n = query.getColumn(0).getInt(); n > 0)
          return what + ": " + std::to_string(n) + " rows of " +
                 (x == std::string("main") ? a : b) + " not in the other\n";
      }
    } catch (const SQLite::Exception& e) {
      return what + ": " + e.what() + "\n";
    }
    return std::string();
  };
  // History times, host and log are left out, since they differ between runs that did the same
  // work.
  std::string out =
      differs("catalog", "id, name, folded, dictionary, next_autoinc", "\"$catalog\"") +
      differs("history", "source, target, outcome", "\"$history\"");
  // Walks the first file's catalog; a table listed only in the second shows up in the catalog
  // comparison above.
  SQLite::Statement tables(db, "SELECT name FROM main.\"$catalog\" ORDER BY id");
  while (tables.executeStep()) {
    const std::string table = tables.getColumn(0).getString();
    std::string columns;
    // Columns are listed by name rather than with *, so two tables whose columns stand in a
    // different order still compare field by field.
    SQLite::Statement names(db, "SELECT name FROM pragma_table_info(?1) ORDER BY name");
    names.bind(1, table);
    while (names.executeStep())
      columns += (columns.empty() ? "" : ", ") + Quote(names.getColumn(0).getString());
    out += differs(table, columns, Quote(table));
  }
  return out;
}

}  // namespace zelvan::bench
