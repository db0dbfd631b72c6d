// How a table's dictionary maps onto SQLite: column, shadow column and
// index names, and the statements that create them.
//
// Engine-owned names begin with '$', which no table or field may.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ff/dictionary/dictionary.h"
#include "ff/dictionary/status.h"

namespace ff {

inline constexpr const char* kCatalogTable = "$catalog";
inline constexpr const char* kRowIdColumn = "$row";
inline constexpr const char* kWorkTablePrefix = "$work";

// A table as the catalog of either storage lists it.
struct TableEntry {
  std::int64_t id = 0;
  std::string name;  // as created
  DataDictionary dict;
  std::int64_t nextAutoInc = 1;
};

// "name" with embedded quotes doubled.
std::string Quote(std::string_view identifier);

// The engine-maintained, case-folded copy of a case-insensitive key field.
std::string ShadowColumn(const std::string& field);
// Positions of the text fields that a case-insensitive index keys on.
std::vector<int> ShadowFields(const DataDictionary& dict);
bool IsTextType(FieldType type);

std::string WorkTableName(std::int64_t tableId);
std::string IndexName(std::int64_t tableId, const IndexDescriptor& index);

// CREATE TABLE for the dictionary's columns and shadow columns; no indexes.
std::string CreateTableSql(const std::string& table, const DataDictionary& dict);
// CREATE [UNIQUE] INDEX for the index at `position` (>= 1).
std::string CreateIndexSql(const std::string& table, std::int64_t tableId,
                           const DataDictionary& dict, int position);
std::string ColumnDefinition(const FieldDescriptor& field);

// kOk, or why the engine cannot store a table of that name / layout
// (kErrBadRequest for the name, kErrBadDictionary for the layout).
Status CheckTableName(std::string_view name);
Status CheckLayout(const DataDictionary& dict);

}  // namespace ff
