/*
 * Builds the SQL text and the engine-owned names for a table's dictionary, and refuses names that
 * would clash with them. SQLite gets a plain column per field, plus a shadow column for each text
 * field that a case-insensitive index keys on. CreateTableSql and CreateIndexSql both rely on
 * ShadowColumn and IsTextType, so an index finds the shadow columns the table was made with.
 */
#include "ff/engine/table_layout.h"

#include <algorithm>

#include "ff/dictionary/result.h"
#include "ff/engine/service.h"
#include "ff/engine/text_fold.h"

namespace ff {
namespace {

const char* SqlType(FieldType type) {
  switch (type) {
    case FieldType::Boolean:
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::AutoInc:
      return "INTEGER";
    case FieldType::Double:
      return "REAL";
    default:
      return "TEXT";
  }
}

// A leading '$' would collide with the engine's own names, and a NUL would cut the SQL text short.
bool Reserved(std::string_view name) {
  return name.empty() || name.front() == '$' || name.find('\0') != std::string_view::npos;
}

}  // namespace

std::string Quote(std::string_view identifier) {
  std::string out = "\"";
  for (char c : identifier) {
    // Doubling keeps a quote inside the identifier: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

bool IsTextType(FieldType type) { return type == FieldType::String || type == FieldType::Memo; }

std::string ShadowColumn(const std::string& field) { return "$ci:" + field; }

// Each field is listed once, in field order, however many indexes share it: keys {3} and {1, 3} of
// two such indexes give {1, 3}.
std::vector<int> ShadowFields(const DataDictionary& dict) {
  std::vector<int> out;
  for (const IndexDescriptor& index : dict.Indexes()) {
    if (!index.caseInsensitive || index.sequential) continue;
    for (int key : index.keyFields)
      if (IsTextType(dict.Field(key).type) && std::find(out.begin(), out.end(), key) == out.end())
        out.push_back(key);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string WorkTableName(std::int64_t tableId) {
  return kWorkTablePrefix + std::to_string(tableId);
}

std::string IndexName(std::int64_t tableId, const IndexDescriptor& index) {
  // SQLite index names are unique per database, not per table, so the table id is part of the
  // name: index "a" of table 7 is "$ix7:a".
  return "$ix" + std::to_string(tableId) + ":" + index.name;
}

std::string ColumnDefinition(const FieldDescriptor& field) {
  return Quote(field.name) + " " + SqlType(field.type);
}

std::string CreateTableSql(const std::string& table, const DataDictionary& dict) {
  // An INTEGER PRIMARY KEY column is SQLite's own rowid under another name.
  std::string sql = "CREATE TABLE " + Quote(table) + "(" + Quote(kRowIdColumn) +
                    " INTEGER PRIMARY KEY";
  for (const FieldDescriptor& field : dict.Fields()) sql += ", " + ColumnDefinition(field);
  for (int shadow : ShadowFields(dict))
    sql += ", " + Quote(ShadowColumn(dict.Field(shadow).name)) + " TEXT";
  return sql + ")";
}

std::string CreateIndexSql(const std::string& table, std::int64_t tableId,
                           const DataDictionary& dict, int position) {
  const IndexDescriptor& index = dict.Index(position);
  std::string sql = std::string(index.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                    Quote(IndexName(tableId, index)) + " ON " + Quote(table) + "(";
  for (std::size_t i = 0; i < index.keyFields.size(); ++i) {
    const FieldDescriptor& field = dict.Field(index.keyFields[i]);
    // Folding concerns text alone; a number in a case-insensitive index keeps its own column.
    const bool folded = index.caseInsensitive && IsTextType(field.type);
    sql += (i ? ", " : "") + Quote(folded ? ShadowColumn(field.name) : field.name) +
           (index.ascending ? "" : " DESC");
  }
  return sql + ")";
}

Status CheckTableName(std::string_view name) {
  // SQLite reserves the "sqlite_" prefix in any letter case, hence the folding. The length limit
  // counts bytes.
  if (Reserved(name) || name.size() > kMaxTableNameLength ||
      FoldCase(name).rfind("sqlite_", 0) == 0)
    return kErrBadRequest;
  return kOk;
}

Status CheckLayout(const DataDictionary& dict) {
  for (const FieldDescriptor& field : dict.Fields())
    if (Reserved(field.name)) return kErrBadDictionary;
  for (const IndexDescriptor& index : dict.Indexes()) {
    if (index.name.find('\0') != std::string::npos) return kErrBadDictionary;
    // Only the standard key comparison exists.
    for (const std::string& comparer : index.comparers)
      if (!comparer.empty()) return kErrBadDictionary;
  }
  return kOk;
}

}  // namespace ff
