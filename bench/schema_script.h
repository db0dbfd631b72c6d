// The SQL script that turns one database file into another of the same
// lineage: the CREATE TABLE, ALTER TABLE ADD COLUMN, CREATE/DROP INDEX,
// INSERT and UPDATE statements a person would write by hand to make the
// same changes, for the sqlite3 shell. Case-folded key columns are filled
// with lower(), the shell's own folding.
#pragma once

#include <string>

namespace zelvan::bench {

// Statements that carry `before` to the layout and the small-table rows of
// `after`, grouped by table, each group in a transaction.
std::string ScriptFromDifference(const std::string& before, const std::string& after);

// The schema of a database (sqlite_schema entries, sorted) as one text.
std::string SchemaText(const std::string& path);

}  // namespace zelvan::bench
