#include "ff/sqlite/append_columns.h"

#include <SQLiteCpp/Statement.h>

#include "ff/engine/table_layout.h"

namespace ff {
namespace {

std::string AddColumnSql(const std::string& table, const std::string& definition) {
  return "ALTER TABLE " + Quote(table) + " ADD COLUMN " + definition;
}

// Whether `createSql` ends with ")" closing its column list and the last
// element of that list begins with a double-quoted name (a column, not a
// table constraint).
bool EndsWithColumn(const std::string& createSql) {
  if (createSql.empty() || createSql.back() != ')') return false;
  // Other quotes and comments are left to SQLite.
  if (createSql.find_first_of("'`[-/") != std::string::npos) return false;
  int depth = 0;
  bool quoted = false;
  std::size_t lastElement = std::string::npos;
  for (std::size_t i = 0; i + 1 < createSql.size(); ++i) {
    const char c = createSql[i];
    if (c == '"') quoted = !quoted;  // a doubled quote toggles twice
    if (quoted || c == '"') continue;
    if (c == '(' && ++depth == 1) lastElement = i + 1;
    if (c == ')' && --depth < 1) return false;  // the list closed before the end
    if (c == ',' && depth == 1) lastElement = i + 1;
  }
  if (quoted || depth != 1 || lastElement == std::string::npos) return false;
  const std::size_t start = createSql.find_first_not_of(" \t\n\r", lastElement);
  return start != std::string::npos && createSql[start] == '"';
}

// The CREATE text of `table` after the definitions are appended one by
// one. ADD COLUMN writes ", DEFINITION" where the table's column list ends:
// before its closing parenthesis when the text's last element is a column
// (a quoted name, as every table this engine creates has it). Any other
// text is left to SQLite itself, on a scratch copy of that table alone.
std::string AppendedTableSql(const std::string& createSql, const std::string& table,
                             const std::vector<std::string>& definitions) {
  if (EndsWithColumn(createSql)) {
    std::string appended = createSql.substr(0, createSql.size() - 1);
    for (const std::string& definition : definitions) appended += ", " + definition;
    return appended + ")";
  }
  SQLite::Database scratch(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  scratch.exec(createSql);
  for (const std::string& definition : definitions) scratch.exec(AddColumnSql(table, definition));
  return scratch.execAndGet("SELECT sql FROM sqlite_master WHERE type = 'table'").getString();
}

// Schema writing is on only between the edit's statements, also when one
// of them throws.
class WritableSchema {
 public:
  explicit WritableSchema(SQLite::Database& db) : db_(db) { db_.exec("PRAGMA writable_schema = ON"); }
  ~WritableSchema() {
    if (!reset_) db_.tryExec("PRAGMA writable_schema = OFF");
  }
  // Off, and the schema read again from the file as edited.
  void Reset() {
    db_.exec("PRAGMA writable_schema = RESET");
    reset_ = true;
  }

 private:
  SQLite::Database& db_;
  bool reset_ = false;
};

}  // namespace

std::set<std::string> ColumnNames(SQLite::Database& db, const std::string& table) {
  std::set<std::string> columns;
  SQLite::Statement info(db, "SELECT name FROM pragma_table_info(?)");
  info.bind(1, table);
  while (info.executeStep()) columns.insert(info.getColumn(0).getString());
  return columns;
}

void AppendColumns(SQLite::Database& db, const std::string& table,
                   const std::vector<std::string>& definitions) {
  if (definitions.size() < 2) {
    for (const std::string& definition : definitions) db.exec(AddColumnSql(table, definition));
    return;
  }
  SQLite::Statement read(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
  read.bind(1, table);
  if (!read.executeStep()) throw SQLite::Exception("no such table: " + table);
  const std::string appended = AppendedTableSql(read.getColumn(0).getString(), table, definitions);
  read.reset();
  const std::size_t columns = ColumnNames(db, table).size();
  // What ADD COLUMN itself does: the table's text rewritten in place and
  // the schema's version moved on, so every connection reads it again.
  const int version = db.execAndGet("PRAGMA schema_version").getInt();
  {
    WritableSchema writable(db);
    SQLite::Statement write(db, "UPDATE sqlite_master SET sql = ? WHERE type = 'table' AND name = ? COLLATE NOCASE");
    write.bind(1, appended);
    write.bind(2, table);
    if (write.exec() != 1) throw SQLite::Exception("no such table: " + table);
    db.exec("PRAGMA schema_version = " + std::to_string(version + 1));
    writable.Reset();
  }
  // The schema as read again (a text SQLite refuses, such as a name used
  // twice, throws here, and the caller's transaction undoes the edit).
  if (ColumnNames(db, table).size() != columns + definitions.size())
    throw SQLite::Exception("the columns appended to " + table + " did not all arrive");
}

}  // namespace ff
