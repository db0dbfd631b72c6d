// The chain's script for psql, written from the declared plan
// (declared_chain.h) as a person would write it by hand: one transaction
// per step; per table one ALTER TABLE adding its columns, the index builds
// (a case-insensitive key is the documented folding expression), the
// catalog's dictionaries, the seeded rows, the stamp and the step's
// history record. And the checks made afterwards, outside any timing.
#pragma once

#include <string>
#include <vector>

#include "bench/declared_chain.h"
#include "ff/pg/pg_connection.h"

namespace zelvan::bench {

// The catalog of a schema.
std::vector<CatalogTable> PgReadCatalog(ff::pg::Connection& conn, const std::string& schema);

// The script; it names tables unqualified (the connection's search path
// chooses the schema).
std::string PgScript(const std::vector<StepPlan>& plan);

// The layout of a schema (columns, their types, and indexes) as one text,
// without the schema's name.
std::string PgSchemaText(ff::pg::Connection& conn, const std::string& schema);

// Where the contents of two schemas differ (the catalog, every table's
// rows, the history's steps and outcomes); empty when they do not.
std::string PgContentDifference(ff::pg::Connection& conn, const std::string& a,
                                const std::string& b);

}  // namespace zelvan::bench
