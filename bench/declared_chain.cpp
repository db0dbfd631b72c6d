/*
 * Replays the chain's declared changes on an in-memory model of the source catalog and records
 * them as edits, step by step. PlanChain seeds one state per source table, then lets each step
 * create or extend tables, write its rows and finally stamp the release. Every edit updates the
 * shared states, so later edits build on the layouts and possibly filled fields that earlier ones
 * left, and the order matters. A change or write that does not fit the tables known by then
 * throws.
 */
#include "bench/declared_chain.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "migration/step.h"
#include "tests/support/chain_layout.h"

namespace zelvan::bench {
namespace {

// What the plan knows of a table as the chain goes.
struct TableState {
  std::int64_t id = 0;
  ff::DataDictionary dictionary;
  // Source tables start as true because their rows are not looked at; a created table turns true
  // with its first appended row.
  bool mayHoldRows = true;
  std::set<std::string> emptyFields;  // empty in every row
};

std::string TableName(const verify::TableChange& change, const std::string& store) {
  return change.naming == verify::Naming::Store ? change.table + store : change.table;
}

TableEdit Create(const verify::TableChange& change, const std::string& name, std::int64_t id,
                 std::map<std::string, TableState>& tables) {
  TableEdit edit;
  edit.created = true;
  edit.table = name;
  edit.id = id;
  edit.after = ff::DataDictionary::Of(kCreatedBlockSize, change.fields, change.indexes);
  for (int i = 1; i < edit.after.IndexCount(); ++i) edit.addedIndexes.push_back(i);
  edit.newlyFolded = FoldedFields(edit.after);
  TableState state{id, edit.after, false, {}};
  // The new table has no rows, so each field counts as empty until Write names it.
  for (const ff::FieldDescriptor& field : change.fields) state.emptyFields.insert(field.name);
  tables[name] = state;
  return edit;
}

TableEdit Extend(const verify::TableChange& change, const std::string& name, TableState& state) {
  TableEdit edit;
  edit.table = name;
  edit.id = state.id;
  edit.before = edit.after = state.dictionary;
  auto add = [&](const ff::FieldDescriptor& field) {
    edit.after.AddField(field);
    edit.addedFields.push_back(field);
    state.emptyFields.insert(field.name);
  };
  for (const ff::FieldDescriptor& field : change.fields) add(field);
  // Looked up in the layout being built, so a source table that already has this field does not
  // get it twice.
  if (change.optionalLastField && edit.after.FieldIndex(change.optionalLastField->name) < 0)
    add(*change.optionalLastField);
  // Dropped before the additions so that the positions in addedIndexes fit the final layout: with
  // three indexes, dropping one leaves two, and the first one added gets position 2.
  if (change.replacesFirstIndex) {
    edit.droppedIndexes.push_back(edit.after.Index(1));
    edit.after.RemoveIndex(1);
  }
  for (const ff::IndexDescriptor& index : change.indexes) {
    edit.after.AddIndex(index);
    edit.addedIndexes.push_back(edit.after.IndexCount() - 1);
  }
  const std::vector<std::string> had = FoldedFields(edit.before);
  for (const std::string& field : FoldedFields(edit.after)) {
    if (std::find(had.begin(), had.end(), field) != had.end()) continue;
    edit.newlyFolded.push_back(field);
    // A field added by this same edit is already in emptyFields, so it can be newly folded without
    // needing a fill.
    if (state.mayHoldRows && !state.emptyFields.count(field)) edit.foldedToFill.push_back(field);
  }
  state.dictionary = edit.after;
  return edit;
}

RowEdit Write(const std::string& table, bool firstRow,
              std::vector<std::pair<std::string, ff::Value>> values,
              std::map<std::string, TableState>& tables) {
  const auto found = tables.find(table);
  if (found == tables.end())
    throw std::runtime_error("the chain writes to " + table + ", which is not there");
  TableState& state = found->second;
  // Writing to the first row appends nothing, so it leaves the flag alone.
  if (!firstRow) state.mayHoldRows = true;
  // Any write ends the field's known emptiness, whatever the value; fields not named here keep
  // theirs.
  for (const auto& [field, value] : values) state.emptyFields.erase(field);
  return {table, firstRow, std::move(values), state.dictionary};
}

}  // namespace

std::string FoldedColumn(const std::string& field) { return "$ci:" + field; }

std::vector<std::string> FoldedFields(const ff::DataDictionary& dictionary) {
  // The set merges a field keyed by several indexes and gives the names in field order, not index
  // order.
  std::set<int> positions;
  for (const ff::IndexDescriptor& index : dictionary.Indexes()) {
    if (index.sequential || !index.caseInsensitive) continue;
    for (int key : index.keyFields) {
      const ff::FieldType type = dictionary.Field(key).type;
      if (type == ff::FieldType::String || type == ff::FieldType::Memo) positions.insert(key);
    }
  }
  std::vector<std::string> names;
  for (int position : positions) names.push_back(dictionary.Field(position).name);
  return names;
}

std::vector<StepPlan> PlanChain(const std::vector<CatalogTable>& source, const std::string& store) {
  std::map<std::string, TableState> tables;
  std::int64_t nextId = 1;
  for (const CatalogTable& table : source) {
    tables[table.name] = {table.id, table.dictionary, true, {}};
    // New ids start above the highest source id: ids 3 and 7 make the first created table 8.
    nextId = std::max(nextId, table.id + 1);
  }
  std::vector<StepPlan> plan;
  for (const MigrationStep& step : StepCatalogue()) {
    StepPlan& p = plan.emplace_back();
    p.source = step.source;
    p.target = step.target;
    for (const verify::TableChange& change : verify::ChainChanges()) {
      if (p.source != change.release) continue;
      const std::string name = TableName(change, store);
      if (change.change == verify::Change::Created) {
        if (tables.count(name))
          throw std::runtime_error(name + " is there before the chain creates it");
        p.tables.push_back(Create(change, name, nextId++, tables));
      } else {
        const auto found = tables.find(name);
        if (found == tables.end())
          throw std::runtime_error("the chain extends " + name + ", which is not there");
        p.tables.push_back(Extend(change, name, found->second));
      }
    }
    for (const verify::RowWrite& row : verify::ChainRows())
      if (p.source == row.release)
        p.rows.push_back(
            Write(row.table, row.write == verify::Write::FirstRow, row.values, tables));
    // Planned after the step's own tables and rows, so it carries the layout they leave.
    p.stamp = Write("VLA0000", true, {{"VLA_VER", p.target}}, tables);
  }
  return plan;
}

std::string HexDigits(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(2 * bytes.size());
  // Unsigned, since a negative char would index outside the digits. Byte 0xAF splits into 10 and
  // 15, giving "AF".
  for (const unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace zelvan::bench
