// Table and row operations on an open store. The caller holds the store's
// lock; each returns a result code and may throw SQLite::Exception or
// ff::Error, which the engine maps to result codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ff/engine/row_rules.h"
#include "ff/engine/service.h"
#include "ff/engine/store.h"

namespace ff {

int CreateTableIn(Store& store, const std::string& name, const DataDictionary& dict);

int ReadRowsFrom(Store& store, const TableEntry& table, std::int64_t afterRowId, int limit,
                 std::vector<Row>* rows);
int CountRowsIn(Store& store, const TableEntry& table, std::int64_t* count);
int LocateIn(Store& store, const TableEntry& table, const std::string& field, const Value& key,
             LocateOptions options, bool* found, Row* row);

// Writes rows (values of `positions`, in that order) in the caller's
// transaction; *lastRowId is the row id of the last one.
int InsertRowsInto(Store& store, TableEntry& table, const std::vector<int>& positions,
                   const std::vector<std::vector<Value>>& rows, std::int64_t* lastRowId);
int UpdateRowIn(Store& store, const TableEntry& table, std::int64_t rowId,
                const std::vector<int>& positions, const std::vector<Value>& values);

}  // namespace ff
