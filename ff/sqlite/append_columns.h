// A table's columns: reading their names, and appending columns with one
// change of the schema.
#pragma once

#include <SQLiteCpp/Database.h>

#include <set>
#include <string>
#include <vector>

namespace ff {

// The names of `table`'s columns, as the connection's schema has them.
std::set<std::string> ColumnNames(SQLite::Database& db, const std::string& table);

// Appends `definitions` ("name TYPE", no constraint, no default) to
// `table`, leaving the schema exactly as one ALTER TABLE ... ADD COLUMN per
// definition would, but read again by the connection once instead of once
// per column. Rows written before read NULL in the new columns, as after
// ADD COLUMN. Runs inside the caller's write transaction, whose rollback
// undoes it.
void AppendColumns(SQLite::Database& db, const std::string& table,
                   const std::vector<std::string>& definitions);

}  // namespace ff
