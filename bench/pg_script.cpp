#include "bench/pg_script.h"

#include <algorithm>
#include <set>
#include <vector>

#include "ff/pg/pg_layout.h"

namespace zelvan::bench {
namespace {

using ff::pg::Connection;
using ff::pg::Literal;
using ff::pg::Param;
using ff::pg::Quote;
using ff::pg::Result;

struct Column {
  std::string name, type;  // type with its collation, as CREATE TABLE writes it
};

std::vector<Column> Columns(Connection& conn, const std::string& schema, const std::string& table) {
  const Result result = conn.Exec(
      "SELECT a.attname, format_type(a.atttypid, a.atttypmod) || CASE WHEN co.collname = 'C' "
      "THEN ' COLLATE \"C\"' ELSE '' END FROM pg_attribute a LEFT JOIN pg_collation co ON "
      "co.oid = a.attcollation WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 AND NOT "
      "a.attisdropped ORDER BY a.attnum",
      {Param{Quote(schema) + "." + Quote(table), false}});
  std::vector<Column> columns;
  for (int r = 0; r < result.Rows(); ++r)
    columns.push_back({std::string(result.Text(r, 0)), std::string(result.Text(r, 1))});
  return columns;
}

// Tables of a schema in the order they were made.
std::vector<std::string> Tables(Connection& conn, const std::string& schema) {
  const Result result = conn.Exec(
      "SELECT relname FROM pg_class WHERE relkind = 'r' AND relnamespace = to_regnamespace($1) "
      "ORDER BY oid",
      {Param{Quote(schema), false}});
  std::vector<std::string> tables;
  for (int r = 0; r < result.Rows(); ++r) tables.emplace_back(result.Text(r, 0));
  return tables;
}

struct Index {
  std::string name, table, definition;  // the definition without the schema's name
};

std::vector<Index> Indexes(Connection& conn, const std::string& schema) {
  const Result result = conn.Exec(
      "SELECT i.indexname, i.tablename, replace(i.indexdef, ' ON ' || quote_ident($1) || '.', ' ON ') FROM "
      "pg_indexes i JOIN pg_class c ON c.relname = i.indexname AND c.relnamespace = "
      "to_regnamespace($2) JOIN pg_index x ON x.indexrelid = c.oid WHERE i.schemaname = $1 AND "
      "NOT x.indisprimary ORDER BY c.oid",
      {Param{schema, false}, Param{Quote(schema), false}});
  std::vector<Index> indexes;
  for (int r = 0; r < result.Rows(); ++r)
    indexes.push_back({std::string(result.Text(r, 0)), std::string(result.Text(r, 1)),
                       std::string(result.Text(r, 2))});
  return indexes;
}

std::string NameList(const std::vector<Column>& columns) {
  std::string list;
  for (const Column& column : columns) list += (list.empty() ? "" : ", ") + Quote(column.name);
  return list;
}

// INSERT statements for the rows `after` holds and `before` lacks (all of
// them for a new table), UPDATE statements for rows whose fields differ.
std::string RowStatements(Connection& conn, const std::string& table, const std::string& before,
                          const std::string& after, const std::vector<Column>& old,
                          const std::vector<Column>& now) {
  std::string out, literals;
  for (const Column& column : now)
    literals += (literals.empty() ? "" : " || ', ' || ") + std::string("quote_nullable(m.") +
                Quote(column.name) + ")";
  // Rows pair up by the table's key, its first column ("$row", or "id" of
  // the engine's own tables).
  const std::string name = Quote(table), row = Quote(now.front().name);
  const std::string m = Quote(after) + "." + name, o = Quote(before) + "." + name;
  const std::string missing =
      old.empty() ? "" : " WHERE NOT EXISTS (SELECT 1 FROM " + o + " o WHERE o." + row + " = m." + row + ")";
  const Result inserts = conn.Exec("SELECT " + Literal("INSERT INTO " + name + "(" + NameList(now) + ") VALUES (") +
                                   " || " + literals + " || ');' FROM " + m + " m" + missing +
                                   " ORDER BY m." + row);
  for (int r = 0; r < inserts.Rows(); ++r) out += std::string(inserts.Text(r, 0)) + "\n";
  if (old.empty()) return out;

  std::set<std::string> had;
  for (const Column& column : old) had.insert(column.name);
  std::string differs, assignments;
  for (const Column& column : now) {
    if (column.name == now.front().name) continue;
    const std::string field = Quote(column.name);
    differs += (differs.empty() ? "" : " OR ") + std::string("m.") + field +
               (had.count(column.name) ? " IS DISTINCT FROM o." + field : " IS NOT NULL");
    assignments += (assignments.empty() ? "" : " || ', ' || ") + Literal(field + " = ") +
                   " || quote_nullable(m." + field + ")";
  }
  if (differs.empty()) return out;
  const Result updates =
      conn.Exec("SELECT " + Literal("UPDATE " + name + " SET ") + " || " + assignments + " || " +
                Literal(" WHERE " + row + " = ") + " || m." + row + " || ';' FROM " + m +
                " m JOIN " + o + " o ON o." + row + " = m." + row + " WHERE " + differs +
                " ORDER BY m." + row);
  for (int r = 0; r < updates.Rows(); ++r) out += std::string(updates.Text(r, 0)) + "\n";
  return out;
}

}  // namespace

std::string PgScriptFromDifference(Connection& conn, const std::string& before,
                                   const std::string& after) {
  const std::vector<std::string> oldTables = Tables(conn, before);
  const std::set<std::string> existing(oldTables.begin(), oldTables.end());
  std::set<std::string> oldIndexes, newIndexes;
  const std::vector<Index> oldList = Indexes(conn, before), newList = Indexes(conn, after);
  for (const Index& index : oldList) oldIndexes.insert(index.definition);
  for (const Index& index : newList) newIndexes.insert(index.definition);

  std::string script = "SET search_path = " + Quote(before) + ";\n";
  for (const std::string& table : Tables(conn, after)) {
    std::string group;
    const bool existed = existing.count(table) > 0;
    const std::string name = Quote(table);
    const std::vector<Column> now = Columns(conn, after, table);
    const std::vector<Column> old = existed ? Columns(conn, before, table) : std::vector<Column>{};
    if (!existed) {
      group += "CREATE TABLE " + name + "(";
      for (std::size_t i = 0; i < now.size(); ++i)
        group += (i ? ", " : "") + Quote(now[i].name) + " " + now[i].type +
                 (i == 0 ? " PRIMARY KEY" : "");
      group += ");\n";
    }
    for (std::size_t i = old.size(); existed && i < now.size(); ++i)
      group += "ALTER TABLE " + name + " ADD COLUMN " + Quote(now[i].name) + " " + now[i].type + ";\n";
    for (const Index& index : oldList)
      if (index.table == table && !newIndexes.count(index.definition))
        group += "DROP INDEX " + Quote(index.name) + ";\n";
    for (const Index& index : newList)
      if (index.table == table && !oldIndexes.count(index.definition))
        group += index.definition + ";\n";
    group += RowStatements(conn, table, before, after, old, now);
    if (!group.empty()) script += "BEGIN;\n" + group + "COMMIT;\n";
  }
  return script;
}

std::string PgSchemaText(Connection& conn, const std::string& schema) {
  std::string text;
  std::vector<std::string> tables = Tables(conn, schema);
  std::sort(tables.begin(), tables.end());
  for (const std::string& table : tables) {
    text += table + ":";
    for (const Column& column : Columns(conn, schema, table)) text += " " + column.name + " " + column.type + ",";
    text += "\n";
  }
  std::set<std::string> indexes;
  for (const Index& index : Indexes(conn, schema)) indexes.insert(index.definition);
  for (const std::string& index : indexes) text += index + "\n";
  return text;
}

}  // namespace zelvan::bench
