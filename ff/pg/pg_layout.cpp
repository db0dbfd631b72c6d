/*
 * Builds the SQL text and the names under which a dictionary's tables, columns and indexes live on
 * the server. Nothing here talks to the server: callers run the strings they get back. The names
 * are computed anew whenever an index is created, checked or dropped, so a change in how they are
 * built would lose sight of the ones already there.
 */
#include "ff/pg/pg_layout.h"

#include <functional>

#include "ff/engine/table_layout.h"
#include "ff/engine/text_fold.h"
#include "ff/pg/pg_connection.h"

namespace ff::pg {
namespace {

// Handles code points below 0x800 only, in one or two bytes: U+00C9 gives 0xC3 0x89.
std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Every letter FoldCase changes, and what it becomes, for translate().
const std::pair<std::string, std::string>& FoldTable() {
  static const std::pair<std::string, std::string> table = [] {
    std::pair<std::string, std::string> out;
    // Starts past NUL, which a PostgreSQL text cannot hold, and stops where two bytes no longer
    // suffice.
    for (char32_t c = 1; c < 0x800; ++c) {
      const std::string letter = Utf8(c);
      const std::string folded = FoldCase(letter);
      if (folded == letter) continue;
      // translate() pairs characters by position, so both strings must grow by one character at a
      // time; a longer folded form would shift every pair after it.
      out.first += letter;
      out.second += folded;
    }
    return out;
  }();
  return table;
}

}  // namespace

std::string Quote(std::string_view identifier) { return ff::Quote(identifier); }

std::string Qualified(const std::string& schema, std::string_view name) {
  return Quote(schema) + "." + Quote(name);
}

// CheckStoreIntegrity compares these with the server's own spelling, so they must be written as
// format_type begins them. AutoInc is a plain integer: its counter is next_autoinc in the catalog,
// not a sequence.
std::string ColumnType(const FieldDescriptor& field) {
  switch (field.type) {
    case FieldType::Boolean: return "boolean";
    case FieldType::Int16: return "smallint";
    case FieldType::Int32:
    case FieldType::AutoInc: return "integer";
    case FieldType::Double: return "double precision";
    case FieldType::Date: return "date";
    case FieldType::DateTime: return "timestamp(0)";
    case FieldType::Memo: return "bytea";  // any bytes, NUL included
    case FieldType::String: break;
  }
  return "text COLLATE \"C\"";
}

std::string ColumnDefinition(const FieldDescriptor& field) {
  return Quote(field.name) + " " + ColumnType(field);
}

std::string FoldSql(const std::string& expression) {
  const auto& [from, to] = FoldTable();
  return "translate(" + expression + ", " + Literal(from) + ", " + Literal(to) + ")";
}

std::string WorkTableName(std::int64_t tableId) { return "$work" + std::to_string(tableId); }

std::string IndexName(std::int64_t tableId, const IndexDescriptor& index) {
  std::string name = "$ix" + std::to_string(tableId) + ":" + index.name;
  if (name.size() <= kMaxIdentifier) return name;
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string>{}(name));
  // 63 - 17 leaves 46 bytes, then "~" and 16 hex digits fill up to 63. If the cut falls inside a
  // UTF-8 character, keep steps back to that character's first byte.
  std::size_t keep = kMaxIdentifier - 17;
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep) + "~" + hash;
}

std::string CreateTableSql(const std::string& schema, const std::string& table,
                           const DataDictionary& dict) {
  // The row id must come first: the integrity check finds field i at column i + 1.
  std::string sql = "CREATE TABLE " + Qualified(schema, table) + "(" + Quote(kRowIdColumn) +
                    " bigint PRIMARY KEY";
  for (const FieldDescriptor& field : dict.Fields()) sql += ", " + pg::ColumnDefinition(field);
  return sql + ")";
}

std::string CreateIndexSql(const std::string& schema, const std::string& table,
                           std::int64_t tableId, const DataDictionary& dict, int position) {
  const IndexDescriptor& index = dict.Index(position);
  std::string sql = std::string(index.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                    Quote(pg::IndexName(tableId, index)) + " ON " + Qualified(schema, table) + "(";
  for (std::size_t i = 0; i < index.keyFields.size(); ++i) {
    const FieldDescriptor& field = dict.Field(index.keyFields[i]);
    // Only texts have a case to fold. A unique index built this way refuses two values that fold
    // alike, and a query must use the same FoldSql expression to be served by it.
    const bool folded = index.caseInsensitive && field.type == FieldType::String;
    sql += (i ? ", " : "") + (folded ? "(" + FoldSql(Quote(field.name)) + ")" : Quote(field.name)) +
           (index.ascending ? "" : " DESC");
  }
  return sql + ")";
}

std::string CreateCatalogSql(const std::string& schema) {
  return "CREATE TABLE " + Qualified(schema, kCatalogTable) +
         "(id bigint PRIMARY KEY, name text NOT NULL, folded text COLLATE \"C\" NOT NULL UNIQUE, "
         "dictionary bytea NOT NULL, next_autoinc bigint NOT NULL DEFAULT 1)";
}

// May be run where the table already exists, unlike the catalog's statement, which then fails.
std::string CreateHistorySql(const std::string& schema) {
  return "CREATE TABLE IF NOT EXISTS " + Qualified(schema, kHistoryTable) +
         "(id bigserial PRIMARY KEY, source text, target text, started text, ended text, "
         "duration_ms bigint, outcome text, log text, version text, host text, \"user\" text)";
}

}  // namespace ff::pg
