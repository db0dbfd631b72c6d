/*
 * Runs the upgrade on a snapshot of the database and, for a plan, works out what each step
 * changed. Rehearse takes the snapshot on the open session, hands it to RunUpgrade in place of the
 * alias, then disconnects to discard it. PlanPress drives Rehearse with callbacks that read the
 * layout of the tables before and after a step; Changes and TableChanges turn the two layouts into
 * lines. PlanText lays the result out as text.
 */
#include "migration/rehearsal.h"

#include <map>

#include "ff/dictionary/field_type.h"

namespace zelvan {
namespace {

// A table as a plan compares it: its dictionary and its row count.
struct TableState {
  ff::DataDictionary dictionary;
  std::int64_t rows = 0;
};
using Layout = std::map<std::string, TableState>;

// A failing service call throws, so the caller gets a complete layout or none. The map is sorted
// by table name, which fixes the order of the change lines.
Layout ReadLayout(ff::Database& database) {
  ff::Service& service = database.service();
  const ff::DatabaseId db = database.Id();
  std::vector<std::string> tables;
  ff::Check(service.ListTables(db, &tables), "Listing the tables");
  Layout layout;
  for (const std::string& table : tables) {
    std::string stream;
    TableState state;
    ff::Check(service.GetDictionary(db, table, &stream), "Reading the dictionary of " + table);
    state.dictionary = ff::DataDictionary::Decode(stream);
    ff::Check(service.CountRows(db, table, &state.rows), "Counting the rows of " + table);
    layout.emplace(table, std::move(state));
  }
  return layout;
}

std::string FieldText(const ff::FieldDescriptor& field) {
  std::string text = field.name + " " + std::string(ff::FieldTypeName(field.type));
  if (field.type == ff::FieldType::String) text += "(" + std::to_string(field.units) + ")";
  if (field.required) text += " required";
  return text;
}

// Key positions are turned into field names: positions 1 and 2 of PBP0001 give "DOK (BLO_DOK,
// BLO_KAV)". A position past the last field is printed as a number, such as #9, instead of reading
// beyond the dictionary.
std::string IndexText(const ff::DataDictionary& dictionary, const ff::IndexDescriptor& index) {
  std::string keys;
  for (int position : index.keyFields)
    keys += (keys.empty() ? "" : ", ") +
            (position < dictionary.FieldCount() ? dictionary.Field(position).name
                                                : "#" + std::to_string(position));
  std::string text = index.name + " (" + keys + ")";
  if (index.unique) text += " unique";
  if (!index.ascending) text += " descending";
  if (index.caseInsensitive) text += " case-insensitive";
  return text;
}

// Starts at 1, as the index loops below do, so index 0 does not appear in a plan. The pointer
// leads into the dictionary and lives no longer than it.
const ff::IndexDescriptor* FindIndex(const ff::DataDictionary& dictionary, const std::string& name) {
  for (int i = 1; i < dictionary.IndexCount(); ++i)
    if (dictionary.Index(i).name == name) return &dictionary.Index(i);
  return nullptr;
}

void TableChanges(const std::string& table, const TableState& before, const TableState& after,
                  std::vector<std::string>* changes) {
  const ff::DataDictionary& old = before.dictionary;
  const ff::DataDictionary& now = after.dictionary;
  // Fields are compared by count alone: with 28 before and 29 after, only position 28 is reported.
  // A change to a field within the old count yields no line.
  for (int i = old.FieldCount(); i < now.FieldCount(); ++i)
    changes->push_back("add field " + table + "." + FieldText(now.Field(i)));
  // Indexes are matched by name. One that keeps its name but no longer compares equal is reported
  // as replaced, in its new form.
  for (int i = 1; i < old.IndexCount(); ++i) {
    const ff::IndexDescriptor* kept = FindIndex(now, old.Index(i).name);
    if (!kept) changes->push_back("drop index " + table + "." + old.Index(i).name);
    else if (!(*kept == old.Index(i)))
      changes->push_back("replace index " + table + "." + IndexText(now, *kept));
  }
  for (int i = 1; i < now.IndexCount(); ++i)
    if (!FindIndex(old, now.Index(i).name))
      changes->push_back("add index " + table + "." + IndexText(now, now.Index(i)));
  // This is the net difference: a step that deletes 2 rows and inserts 5 shows as "seed" with 3,
  // and equal numbers show nothing.
  if (after.rows != before.rows)
    changes->push_back((after.rows > before.rows ? "seed " : "remove ") + table + ": " +
                       std::to_string(std::abs(after.rows - before.rows)) + " row(s)");
}

std::vector<std::string> Changes(const Layout& before, const Layout& after) {
  std::vector<std::string> changes;
  // Walks the tables that exist afterwards, so a table that is gone produces no line.
  for (const auto& [table, state] : after) {
    auto old = before.find(table);
    if (old != before.end()) {
      TableChanges(table, old->second, state, &changes);
      continue;
    }
    std::string fields, indexes;
    for (const ff::FieldDescriptor& field : state.dictionary.Fields())
      fields += (fields.empty() ? "" : ", ") + FieldText(field);
    for (int i = 1; i < state.dictionary.IndexCount(); ++i)
      indexes += (indexes.empty() ? "" : "; ") + IndexText(state.dictionary, state.dictionary.Index(i));
    changes.push_back("create table " + table + " (" + fields + ")" +
                      (indexes.empty() ? "" : " indexes " + indexes));
    if (state.rows > 0)
      changes.push_back("seed " + table + ": " + std::to_string(state.rows) + " row(s)");
  }
  return changes;
}

}  // namespace

RunOutcome Rehearse(TData& data, UpgradeView& view, const std::string& serverName,
                    const std::string& alias, const PressOptions& options) {
  std::string snapshot;
  try {
    data.ffCommsEngine1.Close();
    data.ffCommsEngine1.SetServerName(serverName);
    data.ffDatabase.SetAliasName(alias);
    // The database itself, at full depth: a snapshot is a copy of its pages,
    // and a copy no longer shows a file cut short or grown.
    data.ffDatabase.CheckIntegrity(ff::IntegrityDepth::Full);
    ff::Check(data.ffDatabase.service().Snapshot(data.ffDatabase.Id(), &snapshot),
              "Taking a snapshot of alias \"" + alias + "\" to rehearse on");
  } catch (const std::exception& error) {
    data.ffCommsEngine1.Disconnect();
    view.ShowError("Špatně nastavený server nebo alias", error.what());
    return RunOutcome::Failed;
  }
  PressOptions rehearsal = options;
  // The copy is discarded anyway, so it gets no backup; the caller's callbacks and result pointers
  // stay in force.
  rehearsal.backup = false;
  const RunOutcome outcome =
      RunUpgrade(data, view, serverName, snapshot, StepCatalogue(), rehearsal);
  // The snapshot ends with the session.
  data.ffCommsEngine1.Disconnect();
  // The run was given the snapshot as its alias, so the real one is put back for later use of
  // data.
  data.ffDatabase.SetAliasName(alias);
  return outcome;
}

Plan PlanPress(TData& data, const std::string& serverName, const std::string& alias,
               std::function<void()> beforeFirstChange) {
  Plan plan;
  Layout before;
  PressOptions options;
  options.beforeFirstChange = std::move(beforeFirstChange);
  // The callbacks run inside Rehearse, so ffDatabase is the snapshot here and the locals captured
  // by reference are still alive.
  options.beforeStep = [&](const MigrationStep&) { before = ReadLayout(data.ffDatabase); };
  options.afterStep = [&](const MigrationStep& step) {
    PlannedStep& planned = plan.steps.emplace_back();
    planned.source = step.source;
    planned.target = step.target;
    planned.changes = Changes(before, ReadLayout(data.ffDatabase));
    // A step whose stamp was withheld leaves its source release in VLA_VER, so the comparison is
    // false.
    planned.stamped = RereadRelease(data) == step.target;
  };
  CollectingView quiet;
  plan.outcome = Rehearse(data, quiet, serverName, alias, options);
  // The first log line is expected to be this prefix followed by the release. size() and substr
  // both count bytes, so the accented letter does not shift the cut.
  if (!quiet.lines.empty()) plan.release = quiet.lines.front().substr(std::string("Aktualní verze je ").size());
  if (!quiet.causes.empty()) plan.cause = quiet.causes.front();
  plan.log = quiet.lines;
  return plan;
}

std::string PlanText(const Plan& plan) {
  std::string text;
  for (const PlannedStep& step : plan.steps) {
    text += step.source + " -> " + step.target + "\n";
    for (const std::string& change : step.changes) text += "  " + change + "\n";
    text += step.stamped ? "  stamp " + step.target + "\n" : "  stamp withheld\n";
  }
  return text;
}

}  // namespace zelvan
