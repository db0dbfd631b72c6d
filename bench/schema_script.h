// The chain's script for the sqlite3 shell, written from the declared plan
// (declared_chain.h) as a person would write it by hand: one transaction
// per step; per table the added columns, one UPDATE that fills every new
// folded copy whose source may hold a value (rows whose sources are all
// empty are not written), then the index builds; the catalog's
// dictionaries, the seeded rows, the stamp and the step's history record.
// And the checks made afterwards, outside any timing: the layout and the
// contents a script left against the press's.
#pragma once

#include <string>
#include <vector>

#include "bench/declared_chain.h"

namespace zelvan::bench {

// The catalog of a database file.
std::vector<CatalogTable> ReadCatalog(const std::string& path);

// The script; `foldExtension` is the loadable extension giving fold().
std::string SqliteScript(const std::vector<StepPlan>& plan, const std::string& foldExtension);

// The layout of a database file as one text: each table's columns (sorted
// by name, with type and key), each index's table, uniqueness and keys.
std::string SchemaText(const std::string& path);

// Where the contents of two files differ (the catalog, every table's
// rows, the history's steps and outcomes); empty when they do not.
std::string ContentDifference(const std::string& a, const std::string& b);

}  // namespace zelvan::bench
