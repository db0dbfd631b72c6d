#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <set>
#include <utility>

#include "ff/dictionary/result.h"
#include "ff/engine/table_layout.h"
#include "ff/sqlite/append_columns.h"
#include "ff/sqlite/restructure.h"

namespace ff {
namespace {

constexpr std::int64_t kMaxBatch = 50000;

// The shadow columns that `plan` keys on for the first time: those to
// append go to `appended`; the returned UPDATE (empty when none is needed)
// fills them in one pass over the table that writes only the rows where a
// shadow gets a value: a field appended by this restructure, or by an
// earlier one with nothing written to it since, is NULL in every row, and
// so is its shadow; a column left by an index dropped earlier may hold
// stale values, so its non-NULL ones are rewritten too.
std::string PlanShadows(Store& store, const RestructurePlan& plan,
                        std::vector<std::string>* appended) {
  SQLite::Database& db = store.db();
  const DataDictionary& old = plan.table.dict;
  const DataDictionary& target = plan.target;
  const std::set<std::string> columns = ColumnNames(db, plan.table.name);
  const std::vector<int> oldShadows = ShadowFields(old);
  std::string assignments, rowsToWrite;
  for (int s : ShadowFields(target)) {
    if (std::find(oldShadows.begin(), oldShadows.end(), s) != oldShadows.end()) continue;
    const std::string& field = target.Field(s).name;
    const std::string shadow = Quote(ShadowColumn(field));
    const bool left = columns.count(ShadowColumn(field)) > 0;
    if (!left) appended->push_back(shadow + " TEXT");
    if (!left && (s >= old.FieldCount() || store.nullFields().Known(plan.table.name, field)))
      continue;
    const char* separator = assignments.empty() ? "" : ", ";
    assignments += separator + shadow + " = ff_fold(" + Quote(field) + ")";
    rowsToWrite += (rowsToWrite.empty() ? "" : " OR ") + Quote(field) + " IS NOT NULL";
    if (left) rowsToWrite += " OR " + shadow + " IS NOT NULL";
  }
  if (assignments.empty()) return "";
  return "UPDATE " + Quote(plan.table.name) + " SET " + assignments + " WHERE " + rowsToWrite;
}

// Appended fields, index changes and any new shadow columns, in one
// transaction; untouched rows are never rewritten. All new columns go in
// with one change of the schema; new indexes are built after the shadows
// they key on are filled.
Status AlterInPlace(Store& store, const RestructurePlan& plan) {
  SQLite::Database& db = store.db();
  const TableEntry& table = plan.table;
  const DataDictionary& old = table.dict;
  const DataDictionary& target = plan.target;

  WriteTransaction tx(db);
  std::vector<std::string> appended, appendedFields;
  for (int i = old.FieldCount(); i < target.FieldCount(); ++i) {
    appended.push_back(ColumnDefinition(target.Field(i)));
    appendedFields.push_back(target.Field(i).name);
  }
  const std::string fillShadows = PlanShadows(store, plan, &appended);
  AppendColumns(db, table.name, appended);
  for (int i = 1; i < old.IndexCount(); ++i)
    if (!HasIndex(target, old.Index(i)))
      db.exec("DROP INDEX IF EXISTS " + Quote(IndexName(table.id, old.Index(i))));
  if (!fillShadows.empty()) db.exec(fillShadows);
  // After the fill, whose writes forget what was known of the table.
  store.nullFields().Note(table.name, appendedFields);
  for (int i = 1; i < target.IndexCount(); ++i)
    if (!HasIndex(old, target.Index(i)))
      db.exec(CreateIndexSql(table.name, table.id, target, i));
  store.SaveDictionary(table.id, target);
  tx.Commit();
  return kOk;
}

// Changes of type that every stored value survives as it is (the column's
// affinity does the rest); any other change converts and checks each value.
constexpr std::pair<FieldType, FieldType> kWidenings[] = {
    {FieldType::Boolean, FieldType::Int16},  {FieldType::Boolean, FieldType::Int32},
    {FieldType::Boolean, FieldType::AutoInc}, {FieldType::Boolean, FieldType::Double},
    {FieldType::Int16, FieldType::Int32},    {FieldType::Int16, FieldType::AutoInc},
    {FieldType::Int16, FieldType::Double},   {FieldType::Int32, FieldType::AutoInc},
    {FieldType::Int32, FieldType::Double},   {FieldType::AutoInc, FieldType::Int32},
    {FieldType::AutoInc, FieldType::Double}, {FieldType::String, FieldType::Memo},
};

bool NeedsConversion(const FieldDescriptor& from, const FieldDescriptor& to) {
  if (from.type == to.type) return to.type == FieldType::String && to.units < from.units;
  return std::find(std::begin(kWidenings), std::end(kWidenings),
                   std::pair(from.type, to.type)) == std::end(kWidenings);
}

// INSERT INTO work SELECT ... FROM old for the rows of a row id range.
std::string CopySql(const RestructurePlan& plan, const std::string& work) {
  const DataDictionary& old = plan.table.dict;
  const DataDictionary& target = plan.target;
  std::vector<std::string> values;
  std::string columns = Quote(kRowIdColumn), select = Quote(kRowIdColumn);
  for (int i = 0; i < target.FieldCount(); ++i) {
    const FieldDescriptor& to = target.Field(i);
    std::string value = "NULL";
    if (!plan.sources[i].empty()) {
      const FieldDescriptor& from = old.Field(old.FieldIndex(plan.sources[i]));
      value = Quote(from.name);
      if (NeedsConversion(from, to))
        value = "ff_convert(" + value + ", " + std::to_string(static_cast<int>(from.type)) +
                ", " + std::to_string(static_cast<int>(to.type)) + ", " +
                std::to_string(to.units) + ")";
    }
    values.push_back(value);
    columns += ", " + Quote(to.name);
    select += ", " + value;
  }
  for (int s : ShadowFields(target)) {
    columns += ", " + Quote(ShadowColumn(target.Field(s).name));
    select += ", ff_fold(" + values[s] + ")";
  }
  const std::string row = Quote(kRowIdColumn);
  return "INSERT INTO " + Quote(work) + "(" + columns + ") SELECT " + select + " FROM " +
         Quote(plan.table.name) + " WHERE " + row + " > ?1 AND " + row + " <= ?2 ORDER BY " + row;
}

// The new table is built beside the old one and swapped in, all in one
// transaction: a failure or a killed process leaves the old table as it
// was (a transaction larger than the page cache spills to the log, so
// memory stays bounded), and no other connection ever sees the work table.
Status CopyAndSwap(Store& store, const RestructurePlan& plan, const RestructureHooks& hooks) {
  SQLite::Database& db = store.db();
  const TableEntry& table = plan.table;
  const std::string work = WorkTableName(table.id);
  const std::string name = Quote(table.name), row = Quote(kRowIdColumn);

  WriteTransaction tx(db);
  // The copy may give any field values from another.
  store.nullFields().Forget(table.name);
  const std::int64_t total = db.execAndGet("SELECT count(*) FROM " + name).getInt64();
  const std::int64_t last =
      db.execAndGet("SELECT ifnull(max(" + row + "), 0) FROM " + name).getInt64();
  db.exec("DROP TABLE IF EXISTS " + Quote(work));
  db.exec(CreateTableSql(work, plan.target));

  // About twenty batches whatever the size, so progress moves evenly.
  const std::int64_t batch = std::clamp<std::int64_t>(last / 20, 1, kMaxBatch);
  {
    SQLite::Statement copy(db, CopySql(plan, work));
    std::int64_t done = 0;
    for (std::int64_t from = 0; from < last; from += batch) {
      if (hooks.cancelled && hooks.cancelled()) return kErrUnknown;
      copy.reset();
      copy.bind(1, from);
      copy.bind(2, std::min(from + batch, last));
      done += copy.exec();
      if (hooks.progress) hooks.progress(done, total);
      if (hooks.failMidCopy && done * 2 >= total) return kErrInjectedFault;
    }
  }
  if (hooks.failMidCopy) return kErrInjectedFault;

  db.exec("DROP TABLE " + name);
  db.exec("ALTER TABLE " + Quote(work) + " RENAME TO " + name);
  for (int i = 1; i < plan.target.IndexCount(); ++i)
    db.exec(CreateIndexSql(table.name, table.id, plan.target, i));
  std::int64_t next = table.nextAutoInc;
  for (const FieldDescriptor& field : plan.target.Fields())
    if (field.type == FieldType::AutoInc)
      next = std::max(next, db.execAndGet("SELECT ifnull(max(" + Quote(field.name) +
                                          "), 0) + 1 FROM " + name)
                                .getInt64());
  store.SaveDictionary(table.id, plan.target);
  store.SaveNextAutoInc(table.id, next);
  tx.Commit();
  return kOk;
}

}  // namespace

Status RunRestructure(Store& store, const RestructurePlan& plan, const RestructureHooks& hooks) {
  return plan.inPlace ? AlterInPlace(store, plan) : CopyAndSwap(store, plan, hooks);
}

}  // namespace ff
