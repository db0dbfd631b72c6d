#include "bench/schema_script.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <set>
#include <stdexcept>
#include <vector>

namespace zelvan::bench {
namespace {

constexpr const char* kFoldedPrefix = "$ci:";
constexpr int kBusyTimeoutMs = 5000;

// `text` between two `mark` characters, a mark inside it doubled.
std::string Enclose(const std::string& text, char mark) {
  std::string out(1, mark);
  for (char c : text) {
    if (c == mark) out += mark;
    out += c;
  }
  return out + mark;
}

std::string Quote(const std::string& identifier) { return Enclose(identifier, '"'); }

// `text` as an SQL string literal.
std::string Literal(const std::string& text) { return Enclose(text, '\''); }

bool IsFolded(const std::string& column) { return column.rfind(kFoldedPrefix, 0) == 0; }

struct Column {
  std::string name, type;
};

std::vector<Column> Columns(SQLite::Database& db, const std::string& schema,
                            const std::string& table) {
  std::vector<Column> columns;
  SQLite::Statement query(db, "SELECT name, type FROM pragma_table_info(?1, ?2)");
  query.bind(1, table);
  query.bind(2, schema);
  while (query.executeStep()) columns.push_back({query.getColumn(0), query.getColumn(1)});
  return columns;
}

struct Entry {
  std::string name, table, sql;
};

// Tables or indexes (with their own SQL) of a schema, in creation order.
std::vector<Entry> Entries(SQLite::Database& db, const std::string& schema,
                           const std::string& type) {
  std::vector<Entry> entries;
  SQLite::Statement query(db, "SELECT name, tbl_name, ifnull(sql, '') FROM " + schema +
                                  ".sqlite_schema WHERE type = ?1 AND name NOT LIKE 'sqlite%' "
                                  "ORDER BY rowid");
  query.bind(1, type);
  while (query.executeStep())
    entries.push_back({query.getColumn(0), query.getColumn(1), query.getColumn(2)});
  return entries;
}

// An SQL expression giving the literal of every column of a row, joined
// with commas.
std::string LiteralList(const std::vector<Column>& columns, const std::string& alias) {
  std::string list;
  for (const Column& column : columns)
    list += (list.empty() ? "" : " || ',' || ") + std::string("quote(") + alias + "." +
            Quote(column.name) + ")";
  return list;
}

std::string NameList(const std::vector<Column>& columns) {
  std::string list;
  for (const Column& column : columns) list += (list.empty() ? "" : ", ") + Quote(column.name);
  return list;
}

// INSERT statements for the rows of main.table that old.table lacks (all
// of them for a new table), and UPDATE statements for rows whose own
// fields differ.
std::string RowStatements(SQLite::Database& db, const std::string& table,
                          const std::vector<Column>& before, const std::vector<Column>& after) {
  std::string out;
  const std::string name = Quote(table);
  const std::string inserted =
      before.empty() ? std::string() : " WHERE m.rowid NOT IN (SELECT rowid FROM old." + name + ")";
  SQLite::Statement inserts(
      db, "SELECT " + Literal("INSERT INTO " + name + "(" + NameList(after) + ") VALUES(") +
              " || " + LiteralList(after, "m") + " || ');' FROM main." + name + " m" + inserted);
  while (inserts.executeStep()) out += inserts.getColumn(0).getString() + "\n";
  if (before.empty()) return out;

  std::string differs, assignments;
  std::set<std::string> old;
  for (const Column& column : before) old.insert(column.name);
  for (const Column& column : after) {
    if (IsFolded(column.name)) continue;
    const std::string field = Quote(column.name);
    differs += (differs.empty() ? "" : " OR ") + std::string("m.") + field +
               (old.count(column.name) ? " IS NOT o." + field : " IS NOT NULL");
    assignments += (assignments.empty() ? "" : " || ', ' || ") + Literal(field + " = ") +
                   " || quote(m." + field + ")";
  }
  if (differs.empty()) return out;
  SQLite::Statement updates(
      db, "SELECT " + Literal("UPDATE " + name + " SET ") + " || " + assignments +
              " || ' WHERE rowid = ' || m.rowid || ';' FROM main." + name + " m JOIN old." + name +
              " o ON o.rowid = m.rowid WHERE " + differs);
  while (updates.executeStep()) out += updates.getColumn(0).getString() + "\n";
  return out;
}

}  // namespace

std::string ScriptFromDifference(const std::string& before, const std::string& after) {
  SQLite::Database db(after, SQLite::OPEN_READONLY);
  db.setBusyTimeout(kBusyTimeoutMs);
  {
    SQLite::Statement attach(db, "ATTACH DATABASE ?1 AS old");
    attach.bind(1, before);
    attach.exec();
  }
  std::set<std::string> oldTables, oldIndexes, newIndexes;
  for (const Entry& entry : Entries(db, "old", "table")) oldTables.insert(entry.name);
  for (const Entry& entry : Entries(db, "old", "index")) oldIndexes.insert(entry.sql);
  const std::vector<Entry> indexes = Entries(db, "main", "index");
  for (const Entry& entry : indexes) newIndexes.insert(entry.sql);

  std::string script = "PRAGMA synchronous=NORMAL;\nPRAGMA cache_size=-16384;\n";
  for (const Entry& table : Entries(db, "main", "table")) {
    std::string group;
    const bool existed = oldTables.count(table.name) > 0;
    const std::string name = Quote(table.name);
    const std::vector<Column> after = Columns(db, "main", table.name);
    const std::vector<Column> before =
        existed ? Columns(db, "old", table.name) : std::vector<Column>{};
    if (!existed) group += table.sql + ";\n";
    for (std::size_t i = before.size(); existed && i < after.size(); ++i) {
      const Column& column = after[i];
      group +=
          "ALTER TABLE " + name + " ADD COLUMN " + Quote(column.name) + " " + column.type + ";\n";
      if (IsFolded(column.name))
        group += "UPDATE " + name + " SET " + Quote(column.name) + " = lower(" +
                 Quote(column.name.substr(std::string(kFoldedPrefix).size())) + ");\n";
    }
    for (const Entry& index : Entries(db, "old", "index"))
      if (index.table == table.name && !index.sql.empty() && !newIndexes.count(index.sql))
        group += "DROP INDEX " + Quote(index.name) + ";\n";
    for (const Entry& index : indexes)
      if (index.table == table.name && !index.sql.empty() && !oldIndexes.count(index.sql))
        group += index.sql + ";\n";
    try {
      group += RowStatements(db, table.name, before, after);
    } catch (const SQLite::Exception& e) {
      throw std::runtime_error("comparing the rows of " + table.name + ": " + e.what());
    }
    if (!group.empty()) script += "BEGIN;\n" + group + "COMMIT;\n";
  }
  return script;
}

std::string SchemaText(const std::string& path) {
  SQLite::Database db(path, SQLite::OPEN_READONLY);
  db.setBusyTimeout(kBusyTimeoutMs);
  SQLite::Statement query(db,
                          "SELECT type, name, tbl_name, ifnull(sql, '') FROM sqlite_schema "
                          "ORDER BY type, name");
  std::string text;
  while (query.executeStep())
    for (int i = 0; i < 4; ++i) text += query.getColumn(i).getString() + (i < 3 ? "|" : "\n");
  return text;
}

}  // namespace zelvan::bench
