// How a table's dictionary maps onto PostgreSQL: column types, the names
// of the engine's tables and indexes, the folded-case expression of
// case-insensitive keys, and the statements that create them.
//
// Texts are compared byte by byte (COLLATE "C"), as the SQLite storage
// compares them, so keys order and match alike on both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ff/dictionary/dictionary.h"

namespace ff::pg {

inline constexpr const char* kCatalogTable = "$catalog";
inline constexpr const char* kHistoryTable = "$history";
inline constexpr const char* kRowIdColumn = "$row";
// Marks a schema's catalog as ours, of this format.
inline constexpr const char* kCatalogComment = "Zelvan catalog, format 1";
// The longest identifier PostgreSQL keeps whole (bytes).
inline constexpr std::size_t kMaxIdentifier = 63;

// "name" with embedded quotes doubled.
std::string Quote(std::string_view identifier);
// "schema"."name".
std::string Qualified(const std::string& schema, std::string_view name);

std::string ColumnType(const FieldDescriptor& field);
std::string ColumnDefinition(const FieldDescriptor& field);
// `expression` folded as FoldCase folds it (an immutable expression, so
// that an index can be built on it).
std::string FoldSql(const std::string& expression);

std::string WorkTableName(std::int64_t tableId);
// At most kMaxIdentifier bytes; a longer one ends in a hash of the whole.
std::string IndexName(std::int64_t tableId, const IndexDescriptor& index);

std::string CreateTableSql(const std::string& schema, const std::string& table,
                           const DataDictionary& dict);
std::string CreateIndexSql(const std::string& schema, const std::string& table,
                           std::int64_t tableId, const DataDictionary& dict, int position);
std::string CreateCatalogSql(const std::string& schema);
std::string CreateHistorySql(const std::string& schema);

}  // namespace ff::pg
