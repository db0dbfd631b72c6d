// The SQL script for psql that turns one schema of a PostgreSQL database
// into another of the same lineage: the CREATE TABLE, ALTER TABLE ADD
// COLUMN, CREATE/DROP INDEX, INSERT and UPDATE statements a person would
// write by hand to make the same changes (the PostgreSQL counterpart of
// schema_script.h).
#pragma once

#include <string>

#include "ff/pg/pg_connection.h"

namespace zelvan::bench {

// Statements that carry schema `before` to the layout and the rows of
// `after` (both of the database `conn` is connected to), grouped by table,
// each group in a transaction; they name `before`'s tables unqualified
// (the script sets the search path).
std::string PgScriptFromDifference(ff::pg::Connection& conn, const std::string& before,
                                   const std::string& after);

// The layout of a schema (columns, their types, and indexes) as one text,
// without the schema's name.
std::string PgSchemaText(ff::pg::Connection& conn, const std::string& schema);

}  // namespace zelvan::bench
