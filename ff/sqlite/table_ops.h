// Table and row operations on an open store. The caller holds the store's
// lock; each returns a Status and may throw SQLite::Exception or
// ff::Error, which the engine turns into a Status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ff/dictionary/status.h"
#include "ff/engine/row_rules.h"
#include "ff/engine/service.h"
#include "ff/sqlite/store.h"

namespace ff {

Status CreateTableIn(Store& store, const std::string& name, const DataDictionary& dict);

Status ReadRowsFrom(Store& store, const TableEntry& table, std::int64_t afterRowId, int limit,
                    std::vector<Row>* rows);
Status CountRowsIn(Store& store, const TableEntry& table, std::int64_t* count);
Status LocateIn(Store& store, const TableEntry& table, const std::string& field, const Value& key,
                LocateOptions options, bool* found, Row* row);

// Writes rows (values of `positions`, in that order) in the caller's
// transaction; *lastRowId is the row id of the last one.
Status InsertRowsInto(Store& store, TableEntry& table, const std::vector<int>& positions,
                      const std::vector<std::vector<Value>>& rows, std::int64_t* lastRowId);
Status UpdateRowIn(Store& store, const TableEntry& table, std::int64_t rowId,
                   const std::vector<int>& positions, const std::vector<Value>& values);

}  // namespace ff
