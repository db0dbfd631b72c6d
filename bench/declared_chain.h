// The chain 4.00 -> 4.45 as a script author reads it: its steps in release
// order, and per step the tables it creates or extends and the rows it
// writes, worked out from the chain's declared layout (the tables each
// release adds to) and the source database's own catalog. Nothing here
// looks at a pressed database; the scripts for the sqlite3 shell and for
// psql are written from this plan.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ff/dictionary/dictionary.h"
#include "ff/engine/value.h"

namespace zelvan::bench {

// A table of the source database as its catalog holds it.
struct CatalogTable {
  std::int64_t id = 0;
  std::string name;
  ff::DataDictionary dictionary;
};

// A table a step creates or extends.
struct TableEdit {
  bool created = false;
  std::string table;
  std::int64_t id = 0;  // catalog id: index names carry it
  ff::DataDictionary before, after;
  std::vector<ff::FieldDescriptor> addedFields;
  std::vector<ff::IndexDescriptor> droppedIndexes;
  std::vector<int> addedIndexes;  // positions in `after`
  // Text fields a case-insensitive index of `after` keys on that none of
  // `before` did (each gets its folded copy on SQLite), and of those the
  // ones whose rows may hold a value (the others are empty in every row:
  // the table is new and unwritten, or the field was added by the chain
  // and never written).
  std::vector<std::string> newlyFolded, foldedToFill;
};

// A row a step writes: appended, or the named fields of the table's first row.
struct RowEdit {
  std::string table;
  bool firstRow = false;
  std::vector<std::pair<std::string, ff::Value>> values;
  ff::DataDictionary dictionary;  // the table's layout when the row is written
};

struct StepPlan {
  std::string source, target;
  std::vector<TableEdit> tables;
  std::vector<RowEdit> rows;
  RowEdit stamp;  // VLA_VER := target in the owner's row
};

// The whole chain for a database whose catalog is `source`, with the
// per-store tables of `store`. Block size of the tables the chain creates.
inline constexpr int kCreatedBlockSize = 8192;
std::vector<StepPlan> PlanChain(const std::vector<CatalogTable>& source,
                                const std::string& store = "0001");

// The text fields among `dictionary`'s case-insensitive keys, by name.
std::vector<std::string> FoldedFields(const ff::DataDictionary& dictionary);

// The folded copy of a text field on SQLite.
std::string FoldedColumn(const std::string& field);

// The bytes as two hexadecimal digits each, as both scripts write the
// catalog's dictionaries.
std::string HexDigits(const std::string& bytes);

}  // namespace zelvan::bench
