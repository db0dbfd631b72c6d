/*
 * Checks a database in two passes and returns the first problem as text, or an empty string.
 * SQLite's quick check looks at the structure first; then the listed indexes are counted against
 * their tables, because the quick check does not compare index content with table content.
 */
#include "ff/engine/integrity.h"

#include <SQLiteCpp/Statement.h>

#include <vector>

#include "ff/engine/table_layout.h"

namespace ff {

std::string CheckStoreIntegrity(Store& store) {
  SQLite::Database& db = store.db();
  {
    SQLite::Statement check(db, "PRAGMA quick_check(1)");
    const std::string first = check.executeStep() ? check.getColumn(0).getString() : "ok";
    if (first != "ok") return first;
  }
  struct Index {
    std::string name, table;
  };
  std::vector<Index> indexes;
  {
    // Indexes SQLite makes itself for UNIQUE or PRIMARY KEY have no sql, and a partial index may
    // rightly hold fewer entries than the table has rows, so both are left out. The order by table
    // lets the loop below count each table's rows once.
    SQLite::Statement list(db,
                           "SELECT name, tbl_name FROM sqlite_schema WHERE type = 'index' AND "
                           "sql IS NOT NULL AND sql NOT LIKE '% WHERE %' ORDER BY tbl_name, name");
    while (list.executeStep())
      indexes.push_back({list.getColumn(0).getString(), list.getColumn(1).getString()});
  }
  std::string counted;
  std::int64_t rows = 0;
  for (const Index& index : indexes) {
    if (index.table != counted) {
      // Without NOT INDEXED, SQLite may answer the count from an index, and the index would then
      // be compared with itself.
      rows = db.execAndGet("SELECT count(*) FROM " + Quote(index.table) + " NOT INDEXED").getInt64();
      counted = index.table;
    }
    // INDEXED BY makes the count walk this very index: 99 entries against 100 rows is a finding.
    const std::int64_t entries =
        db.execAndGet("SELECT count(*) FROM " + Quote(index.table) + " INDEXED BY " +
                      Quote(index.name))
            .getInt64();
    if (entries != rows)
      return "index " + index.name + " of table " + index.table + " holds " +
             std::to_string(entries) + " entries for " + std::to_string(rows) + " rows";
  }
  return {};
}

}  // namespace ff
