/*
 * Builds a new sample database from the table layout. The options are checked before the disk is
 * touched; then the file is created, and every layout table is expanded to its concrete names,
 * created from its dictionary and filled. Tables of fixed volume take their literal rows, the
 * others get rows made from a running number and sent in batches. A failure after creation removes
 * the file before the exception goes on. The list of table names comes from the same walk over
 * layout and names as the writing, so the two orders agree.
 */
#include "tools/sample/sample.h"

#include <algorithm>
#include <stdexcept>

#include "ff/dictionary/result.h"
#include "ff/routing/engine.h"
#include "tools/sample/database_file.h"
#include "tools/sample/fill.h"
#include "tools/sample/layout.h"

namespace zelvan::sample {
namespace {

// Bounds the memory used for generated rows: a batch is sent and cleared as soon as it holds this
// many.
constexpr std::size_t kBatchRows = 5000;

void Insert(DatabaseFile& file, const std::string& table, const std::vector<std::string>& fields,
            const std::vector<std::vector<ff::Value>>& rows) {
  // WriteRows sends its last batch without looking at it, and that batch is empty when the count
  // is zero or an exact multiple of kBatchRows.
  if (rows.empty()) return;
  ff::Check(file.service().InsertRows(file.id(), table, fields, rows), "writing rows of " + table);
}

std::vector<std::string> FieldNames(const SampleTable& layout) {
  std::vector<std::string> names;
  for (const SampleField& field : layout.fields) names.emplace_back(field.name);
  return names;
}

// The stores: the sample's own store is always among those listed (ORG_LOK
// true), added when the literal rows do not have it.
std::vector<std::vector<ff::Value>> StoreRows(const SampleTable& layout, const std::string& store) {
  const auto names = FieldNames(layout);
  const auto at = [&](const char* name) {
    // An absent name gives names.size(), one past the last column, so the layout must have the
    // four fields asked for below.
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  const std::size_t code = at("ORG_KOD"), listed = at("ORG_LOK");
  std::vector<std::vector<ff::Value>> rows;
  bool found = false;
  for (const FixedRow& literal : layout.rows) {
    rows.push_back(LiteralRow(layout, literal));
    if (std::get<std::string>(rows.back()[code]) == store) {
      rows.back()[listed] = true;
      found = true;
    }
  }
  if (!found) {
    // The added store starts as a copy of the first literal row and then gets its own code, names
    // and listing, so this table needs at least one literal row.
    rows.push_back(rows.front());
    rows.back()[code] = store;
    rows.back()[at("ORG_NAC")] = "Pobočka " + store;
    rows.back()[at("ORG_ALI")] = store;
    rows.back()[listed] = true;
  }
  return rows;
}

std::vector<std::vector<ff::Value>> LiteralRows(const SampleTable& layout, const std::string& store) {
  if (std::string_view(layout.name) == "ORG0000") return StoreRows(layout, store);
  std::vector<std::vector<ff::Value>> rows;
  for (const FixedRow& literal : layout.rows) rows.push_back(LiteralRow(layout, literal));
  return rows;
}

void WriteRows(DatabaseFile& file, const SampleTable& layout, const std::string& table,
               const SampleOptions& options) {
  if (layout.volume == Volume::Fixed) {
    Insert(file, table, FieldNames(layout), LiteralRows(layout, options.store));
    return;
  }
  const RowMaker maker(layout, table, options.rows);
  const std::int64_t count = RowCount(layout.volume, options.rows);
  std::vector<std::vector<ff::Value>> batch;
  batch.reserve(kBatchRows);
  for (std::int64_t row = 0; row < count; ++row) {
    batch.push_back(maker.Make(row));
    if (batch.size() == kBatchRows) {
      Insert(file, table, maker.FieldNames(), batch);
      batch.clear();
    }
  }
  Insert(file, table, maker.FieldNames(), batch);
}

void WriteSample(DatabaseFile& file, const SampleOptions& options) {
  for (const SampleTable& layout : Layout4_00()) {
    for (const std::string& table : TableNames(layout, options.store)) {
      ff::Check(file.service().CreateTable(file.id(), table, BuildDictionary(layout).Encode()),
                "creating " + table);
      WriteRows(file, layout, table, options);
    }
  }
}

}  // namespace

void CheckSampleOptions(const SampleOptions& options) {
  if (options.release != "4.00")
    throw std::invalid_argument("release " + options.release + " is not supported yet");
  if (options.rows < 0) throw std::invalid_argument("the row count must not be negative");
  if (options.store.size() != 4 ||
      !std::all_of(options.store.begin(), options.store.end(),
                   [](char c) { return c >= '0' && c <= '9'; }))
    throw std::invalid_argument("a store code is four digits, not \"" + options.store + "\"");
}

std::vector<std::string> SampleTableNames(const std::string& store) {
  std::vector<std::string> names;
  for (const SampleTable& layout : Layout4_00())
    for (std::string& name : TableNames(layout, store)) names.push_back(std::move(name));
  return names;
}

void CreateSample4_00(const std::string& path, const SampleOptions& options) {
  CheckSampleOptions(options);
  // Stays outside the try block: when creation itself fails, for instance over an existing file,
  // nothing at the path is removed.
  ff::Check(ff::CreateDatabaseFile(path), "creating " + path);
  try {
    // Local to the try block, so it is already destroyed when the handler removes the database.
    DatabaseFile file(path);
    WriteSample(file, options);
  } catch (...) {
    (void)ff::RemoveDatabase(path);  // the failure thrown says more
    throw;
  }
}

}  // namespace zelvan::sample
