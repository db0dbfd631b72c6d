/*
 * Changes a table to a new dictionary, following the plan that PlanRestructure fills in.
 * RunRestructure either alters the table where it stands or copies its rows into a work table that
 * then takes the old one's name. In a copy the server computes the values itself if every field
 * allows it; otherwise rows are fetched, converted and sent back with COPY. Both ways save the
 * dictionary in the same Transaction as the table change, so an early return or an exception
 * undoes the two together.
 */
#include <algorithm>
#include <optional>

#include "ff/dictionary/result.h"
#include "ff/engine/table_layout.h"
#include "ff/engine/value_rules.h"
#include "ff/pg/pg_layout.h"
#include "ff/pg/pg_store.h"
#include "ff/pg/pg_values.h"

namespace ff::pg {
namespace {

// A span of row ids, not a count of rows. It also bounds what CopyThroughRules holds in memory at
// once.
constexpr std::int64_t kMaxBatch = 50000;

// Appended fields and index changes, in one transaction: adding a column
// without a default rewrites no row, and every appended field goes in one
// statement.
Status AlterInPlace(PgStore& store, const RestructurePlan& plan) {
  Connection& conn = store.conn();
  const TableEntry& table = plan.table;
  const DataDictionary& old = table.dict;
  const DataDictionary& target = plan.target;
  const std::string name = store.Table(table.name);

  Transaction tx(conn);
  std::string added;
  // The old fields are taken as the leading ones of the target: with 3 old and 5 new, fields 3 and
  // 4 are added.
  for (int i = old.FieldCount(); i < target.FieldCount(); ++i)
    added += (added.empty() ? " ADD COLUMN " : ", ADD COLUMN ") +
             pg::ColumnDefinition(target.Field(i));
  if (!added.empty()) conn.Exec("ALTER TABLE " + name + added);
  // Drops come before creates: an index that changed but kept its name has the same IndexName, and
  // creating it first would collide.
  for (int i = 1; i < old.IndexCount(); ++i)
    if (!HasIndex(target, old.Index(i)))
      conn.Exec("DROP INDEX IF EXISTS " +
                Qualified(store.schema(), pg::IndexName(table.id, old.Index(i))));
  for (int i = 1; i < target.IndexCount(); ++i)
    if (!HasIndex(old, target.Index(i)))
      conn.Exec(CreateIndexSql(store.schema(), table.name, table.id, target, i));
  store.SaveDictionary(table.id, target);
  tx.Commit();
  return kOk;
}

// The old column as the new field stores it, computed by the server, when
// every value survives as it is; nullopt when each value must go through
// the engine's value rules.
std::optional<std::string> ServerSideValue(const FieldDescriptor& from, const FieldDescriptor& to) {
  const std::string column = Quote(from.name);
  const auto integral = [](FieldType t) {
    return t == FieldType::Int16 || t == FieldType::Int32 || t == FieldType::AutoInc;
  };
  // A text field that shrinks, say from 20 units to 10, may hold values too long for it, so it
  // goes through the rules. With the type unchanged, the rest copies as it is.
  if (from.type == to.type)
    return to.type == FieldType::String && to.units < from.units ? std::nullopt
                                                                  : std::optional(column);
  if (from.type == FieldType::Boolean && (integral(to.type) || to.type == FieldType::Double))
    return "CASE WHEN " + column + " THEN 1 ELSE 0 END";
  if (integral(from.type) && (integral(to.type) || to.type == FieldType::Double)) {
    // A wider integer may not fit: 40000 is over the smallint limit of 32767, and a single such
    // row would fail the whole INSERT.
    if (to.type == FieldType::Int16 && from.type != FieldType::Int16) return std::nullopt;
    return column;
  }
  if (from.type == FieldType::String && to.type == FieldType::Memo)
    return "convert_to(" + column + ", 'UTF8')";
  return std::nullopt;
}

// Row id first, then the fields in target order. The SELECT list in CopyAndSwap and the lines
// built in CopyThroughRules must keep the same order, as values are matched by position.
std::string WorkColumns(const DataDictionary& target) {
  std::string columns = Quote(kRowIdColumn);
  for (const FieldDescriptor& field : target.Fields()) columns += ", " + Quote(field.name);
  return columns;
}

// Rows of the range (from, to] converted one by one and sent with COPY.
std::int64_t CopyThroughRules(PgStore& store, const RestructurePlan& plan,
                              const std::string& work, std::int64_t from, std::int64_t to) {
  const DataDictionary& old = plan.table.dict;
  const DataDictionary& target = plan.target;
  std::string select = Quote(kRowIdColumn);
  std::vector<int> sources;
  // A field without a source gets -1 and no column in the SELECT, so columns and fields do not run
  // in step.
  for (const std::string& source : plan.sources) {
    sources.push_back(source.empty() ? -1 : old.FieldIndex(source));
    if (!source.empty()) select += ", " + Quote(source);
  }
  const Result rows = store.conn().Exec(
      "SELECT " + select + " FROM " + store.Table(plan.table.name) + " WHERE " +
          Quote(kRowIdColumn) + " > $1 AND " + Quote(kRowIdColumn) + " <= $2 ORDER BY " +
          Quote(kRowIdColumn),
      {Param{std::to_string(from), false}, Param{std::to_string(to), false}});
  std::string data;
  for (int r = 0; r < rows.Rows(); ++r) {
    data += rows.Text(r, 0);
    // Moves on only for fields that have a source. With sources a, none, b, fields 0 and 2 read
    // columns 1 and 2, and field 1 keeps the Value as constructed.
    int column = 1;
    for (int i = 0; i < target.FieldCount(); ++i) {
      Value stored;
      if (sources[i] >= 0) {
        const FieldDescriptor& old_field = old.Field(sources[i]);
        const Value value = FromStored(old_field, FromColumn(old_field, rows, r, column++));
        // The throw leaves CopyAndSwap too, whose Transaction then rolls back the work table.
        if (Status bad = ToStored(target.Field(i), value, &stored); !bad.ok())
          throw Error(bad.code(), "convert");
      }
      // Tab and newline separate values and rows here, so those inside a value must come escaped
      // from AppendCopyValue.
      data += '\t';
      AppendCopyValue(target.Field(i), stored, &data);
    }
    data += '\n';
  }
  store.conn().CopyIn("COPY " + store.Table(work) + "(" + WorkColumns(target) + ") FROM STDIN",
                      data);
  return rows.Rows();
}

// The new table is built beside the old one and takes its place, in one
// transaction: a failure, a lost connection or a killed process leaves the
// old table as it was, and no one else ever sees the work table.
Status CopyAndSwap(PgStore& store, const RestructurePlan& plan, const RestructureHooks& hooks) {
  Connection& conn = store.conn();
  const TableEntry& table = plan.table;
  const DataDictionary& old = table.dict;
  const DataDictionary& target = plan.target;
  const std::string work = WorkTableName(table.id);
  const std::string name = store.Table(table.name), row = Quote(kRowIdColumn);

  std::string select = row;
  bool serverSide = true;
  for (int i = 0; i < target.FieldCount(); ++i) {
    std::optional<std::string> value = "NULL";
    if (!plan.sources[i].empty())
      value = ServerSideValue(old.Field(old.FieldIndex(plan.sources[i])), target.Field(i));
    // One field that needs the rules sends the whole table through them, and `select` then goes
    // unused.
    serverSide = serverSide && value.has_value();
    if (value) select += ", " + *value;
  }
  const std::string copySql = "INSERT INTO " + store.Table(work) + "(" + WorkColumns(target) +
                              ") SELECT " + select + " FROM " + name + " WHERE " + row +
                              " > $1 AND " + row + " <= $2";

  Transaction tx(conn);
  const std::int64_t total = conn.Scalar("SELECT count(*) FROM " + name);
  // An empty table gives 0 and the loop below never runs. Ranges start above 0, so row ids must be
  // positive.
  const std::int64_t last = conn.Scalar("SELECT coalesce(max(" + row + "), 0) FROM " + name);
  conn.Exec("DROP TABLE IF EXISTS " + store.Table(work));
  conn.Exec(CreateTableSql(store.schema(), work, target));

  // About twenty batches whatever the size, so progress moves evenly.
  const std::int64_t batch = std::clamp<std::int64_t>(last / 20, 1, kMaxBatch);
  std::int64_t done = 0;
  // Each range leaves out its start and includes its end, so no row is copied twice: with last
  // 1000 and batch 50 they are (0, 50], (50, 100] up to (950, 1000]. Gaps in the ids only make a
  // batch smaller. A last of 5 gives batches of 1, and 3000000 gives 60 batches of 50000.
  for (std::int64_t from = 0; from < last; from += batch) {
    // Asked between batches only; returning destroys tx, which drops the work table with the rest.
    if (hooks.cancelled && hooks.cancelled()) return kErrUnknown;
    const std::int64_t to = std::min(from + batch, last);
    done += serverSide ? conn.Exec(copySql, {Param{std::to_string(from), false},
                                             Param{std::to_string(to), false}})
                             .Affected()
                       : CopyThroughRules(store, plan, work, from, to);
    if (hooks.progress) hooks.progress(done, total);
    if (hooks.failMidCopy && done * 2 >= total) return kErrInjectedFault;
  }
  // Covers an empty table, where the loop made no pass.
  if (hooks.failMidCopy) return kErrInjectedFault;

  // The old table goes first, as it holds both the name the work table takes and the index names
  // created below.
  conn.Exec("DROP TABLE " + name);
  conn.Exec("ALTER TABLE " + store.Table(work) + " RENAME TO " + Quote(table.name));
  // The server named this index after the work table, $work7_pkey for id 7; renaming frees that
  // name for the next copy. With the 5 bytes of _pkey a table name of up to 58 bytes fits into 63,
  // and a longer one gets $pk7 instead.
  conn.Exec("ALTER INDEX " + Qualified(store.schema(), work + "_pkey") + " RENAME TO " +
            Quote(table.name.size() + 5 <= kMaxIdentifier ? table.name + "_pkey"
                                                          : "$pk" + std::to_string(table.id)));
  for (int i = 1; i < target.IndexCount(); ++i)
    conn.Exec(CreateIndexSql(store.schema(), table.name, table.id, target, i));
  // The counter never goes back: at 10 with a highest value of 41 it becomes 42, at 50 it stays
  // 50.
  std::int64_t next = table.nextAutoInc;
  for (const FieldDescriptor& field : target.Fields())
    if (field.type == FieldType::AutoInc)
      next = std::max(next, conn.Scalar("SELECT coalesce(max(" + Quote(field.name) +
                                        "), 0) + 1 FROM " + name));
  store.SaveDictionary(table.id, target);
  store.SaveNextAutoInc(table.id, next);
  tx.Commit();
  return kOk;
}

}  // namespace

Status PlanRestructure(PgStore& store, const std::string& table, const DataDictionary& target,
                       const std::vector<std::string>& fieldMap, RestructurePlan* plan) {
  if (Status bad = CheckLayout(target); !bad.ok()) return bad;
  // The server would cut a longer name short, and the column would no longer match its field.
  for (const FieldDescriptor& field : target.Fields())
    if (field.name.size() > kMaxIdentifier) return kErrBadDictionary;
  const auto entry = store.Find(table);
  return entry ? PlanRestructureOf(*entry, target, fieldMap, plan) : Status{kErrNoSuchTable};
}

Status RunRestructure(PgStore& store, const RestructurePlan& plan, const RestructureHooks& hooks) {
  // The hooks serve the copy alone: a change in place reports no progress and does not ask whether
  // it is cancelled.
  return plan.inPlace ? AlterInPlace(store, plan) : CopyAndSwap(store, plan, hooks);
}

}  // namespace ff::pg
