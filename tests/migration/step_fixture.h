// What the tests of the steps share: the steps by source release, the logs
// a press is expected to leave (from the normal lines of normal_log.h), the
// chain's changes step by step (from tests/support/chain_layout.h), a
// snapshot of a database and the check of what a step did to it, and the
// fixtures.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ff/dictionary/result.h"
#include "ff/engine/service.h"
#include "migration/step.h"
#include "tests/migration/normal_log.h"
#include "tests/support/chain_layout.h"
#include "tests/support/layout_check.h"
#include "tests/support/upgrade_env.h"

namespace zelvan::testing {

inline constexpr const char* kRunErrorBox = "Špatně nastavený server nebo alias";
inline constexpr const char* kStore = "0001";  // the store of a default UpgradeEnv

// --- The steps -------------------------------------------------------------

// The catalogue's steps leaving the given source releases.
inline std::vector<MigrationStep> StepsFrom(std::initializer_list<std::string> sources) {
  std::vector<MigrationStep> steps;
  for (const std::string& source : sources)
    for (const MigrationStep& step : StepCatalogue())
      if (source == step.source) steps.push_back(step);
  EXPECT_EQ(steps.size(), sources.size()) << "a source release has no step";
  return steps;
}

inline std::string TargetOf(const std::string& source) {
  for (const MigrationStep& step : StepCatalogue())
    if (source == step.source) return step.target;
  ADD_FAILURE() << "no step leaves " << source;
  return {};
}

// The source release of every step, in chain order.
inline std::vector<std::string> Sources() {
  std::vector<std::string> sources;
  for (const MigrationStep& step : StepCatalogue()) sources.push_back(step.source);
  return sources;
}

// A test name from a source release and a detail: "v418", "v418_ODP0001".
inline std::string CaseName(const std::string& source, const std::string& detail = {}) {
  std::string name = "v" + source;
  name.erase(std::remove(name.begin(), name.end(), '.'), name.end());
  return detail.empty() ? name : name + "_" + detail;
}

// --- Logs ------------------------------------------------------------------

// How a step's press ends.
enum class End {
  Stamped,   // the target release written
  Withheld,  // the step withheld its stamp
  Failed,    // an error ended the run and showed the box
};

inline RunOutcome OutcomeOf(End end) {
  switch (end) {
    case End::Stamped:
      return RunOutcome::Completed;
    case End::Withheld:
      return RunOutcome::Withheld;
    case End::Failed:
      break;
  }
  return RunOutcome::Failed;
}

inline std::string ReleaseAfter(const std::string& source, End end) {
  return end == End::Stamped ? TargetOf(source) : source;
}

inline std::vector<std::string> ErrorsOf(End end) {
  return end == End::Failed ? std::vector<std::string>{kRunErrorBox} : std::vector<std::string>{};
}

inline constexpr std::size_t kNoLine = std::numeric_limits<std::size_t>::max();

// How a press's log departs from the step's normal lines.
struct LogEdit {
  std::vector<std::size_t> leftOut{};  // normal lines not logged, by position
  std::size_t at = kNoLine;            // the normal line replaced by `line` (if any);
  std::string line{};                  // a failed run ends there
};

// The lines of the step leaving `source`: its normal lines as `edit` changes
// them. A withheld stamp logs its own line in place of the last; a failed run
// ends at `edit.at`, after the replacing line.
inline std::vector<std::string> StepLines(const std::string& source, End end,
                                          const LogEdit& edit = {}) {
  const std::vector<std::string>& normal = NormalLogBySource().at(source);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < normal.size(); ++i) {
    if (i == edit.at) {
      if (!edit.line.empty()) lines.push_back(edit.line);
      if (end == End::Failed) return lines;
    } else if (std::find(edit.leftOut.begin(), edit.leftOut.end(), i) == edit.leftOut.end()) {
      lines.push_back(normal[i]);
    }
  }
  if (end == End::Failed) ADD_FAILURE() << "a failed run needs the line it ends at";
  if (end == End::Withheld)
    lines.back() = "Chyba - přechod na " + TargetOf(source) + " nedokončen úspěšně";
  return lines;
}

// The full log of a press that finds `source` and runs its step alone.
inline std::vector<std::string> StepLog(const std::string& source, End end,
                                        const LogEdit& edit = {}) {
  std::vector<std::string> lines = StepLines(source, end, edit);
  lines.insert(lines.begin(), "Aktualní verze je " + source);
  return lines;
}

// The normal line logged just before the one at `at`: once it is there, the
// operation that `at` reports on is next.
inline std::string LineBefore(const std::string& source, std::size_t at) {
  return NormalLogBySource().at(source).at(at - 1);
}

// --- The chain's changes step by step ----------------------------------------

inline std::string TableName(const verify::TableChange& change, const std::string& store) {
  return change.naming == verify::Naming::Fixed ? change.table : change.table + store;
}

// A change of the step, with the name of the table it reaches.
struct StepChange {
  std::string table;
  const verify::TableChange* change;
};

// The changes the step leaving `source` makes, in the order it makes them.
inline std::vector<StepChange> ChangesOf(const std::string& source,
                                         const std::string& store = kStore) {
  std::vector<StepChange> changes;
  for (const verify::TableChange& change : verify::ChainChanges())
    if (source == change.release) changes.push_back({TableName(change, store), &change});
  return changes;
}

// The field as the chain adds it to `table`.
inline ff::FieldDescriptor ChainField(const std::string& table, const std::string& field) {
  for (const verify::TableChange& change : verify::ChainChanges()) {
    if (TableName(change, kStore) != table) continue;
    for (const ff::FieldDescriptor& added : change.fields)
      if (added.name == field) return added;
    if (change.optionalLastField && change.optionalLastField->name == field)
      return *change.optionalLastField;
  }
  throw std::logic_error("the chain adds no field " + field + " to " + table);
}

// The rows the step leaving `source` writes.
inline std::vector<const verify::RowWrite*> WritesOf(const std::string& source) {
  std::vector<const verify::RowWrite*> writes;
  for (const verify::RowWrite& write : verify::ChainRows())
    if (source == write.release) writes.push_back(&write);
  return writes;
}

// --- Layouts and rows as comparable values ------------------------------------

inline std::string FieldLine(const ff::FieldDescriptor& field) {
  std::string line = verify::FieldText(field);
  if (!field.description.empty()) line += " \"" + field.description + "\"";
  if (field.decimals != 0) line += " decimals " + std::to_string(field.decimals);
  return line;
}

inline std::string IndexLine(const ff::IndexDescriptor& index) {
  std::string line = verify::IndexText(index);
  if (index.fileNumber != 0) line += " file " + std::to_string(index.fileNumber);
  if (index.sequential) line += " sequential";
  return line;
}

inline std::vector<std::string> FieldLines(const std::vector<ff::FieldDescriptor>& fields) {
  std::vector<std::string> lines;
  for (const ff::FieldDescriptor& field : fields) lines.push_back(FieldLine(field));
  return lines;
}

inline std::vector<std::string> IndexLines(const std::vector<ff::IndexDescriptor>& indexes) {
  std::vector<std::string> lines;
  for (const ff::IndexDescriptor& index : indexes) lines.push_back(IndexLine(index));
  return lines;
}

using Values = std::vector<ff::Value>;

// A row holding `values` by field name, its other fields empty.
inline Values RowOf(const ff::DataDictionary& dictionary,
                    const std::vector<std::pair<std::string, ff::Value>>& values) {
  Values row(dictionary.FieldCount());
  for (const auto& [field, value] : values) {
    const int position = dictionary.FieldIndex(field);
    if (position < 0) throw std::logic_error("no field " + field);
    row[position] = value;
  }
  return row;
}

// A row whose every field holds a value of its type.
inline std::vector<ff::FieldValue> FullRow(const ff::DataDictionary& dictionary) {
  std::vector<ff::FieldValue> values;
  for (const ff::FieldDescriptor& field : dictionary.Fields()) {
    switch (field.type) {
      case ff::FieldType::AutoInc:
        break;
      case ff::FieldType::Boolean:
        values.push_back({field.name, true});
        break;
      case ff::FieldType::Int16:
      case ff::FieldType::Int32:
        values.push_back({field.name, std::int64_t{7}});
        break;
      case ff::FieldType::Double:
        values.push_back({field.name, 2.5});
        break;
      case ff::FieldType::Date:
        values.push_back({field.name, std::string("2024-03-01")});
        break;
      case ff::FieldType::DateTime:
        values.push_back({field.name, std::string("2024-03-01T10:20:30")});
        break;
      default:
        values.push_back({field.name, std::string("Z")});
        break;
    }
  }
  return values;
}

inline std::vector<std::string> TableNames(UpgradeEnv& env) {
  std::vector<std::string> tables;
  ff::Check(env.service().ListTables(env.db(), &tables), "listing the tables");
  return tables;
}

// Every table holds a row at least, and one whose first row a step writes
// holds two, so that what a step does to rows shows.
inline void EnsureRows(UpgradeEnv& env) {
  for (const std::string& table : TableNames(env)) {
    const bool firstRowWritten = std::any_of(
        verify::ChainRows().begin(), verify::ChainRows().end(), [&](const verify::RowWrite& write) {
          return write.write == verify::Write::FirstRow && table == write.table;
        });
    for (std::size_t rows = env.Rows(table).size(); rows < (firstRowWritten ? 2u : 1u); ++rows)
      env.Insert(table, FullRow(env.Dictionary(table)));
  }
}

// --- Snapshots and what a step did -------------------------------------------

struct TableState {
  ff::DataDictionary dictionary;
  std::vector<Values> rows;
};
using Snapshot = std::map<std::string, TableState>;

inline Snapshot TakeSnapshot(UpgradeEnv& env) {
  Snapshot snapshot;
  for (const std::string& table : TableNames(env)) {
    TableState& state = snapshot[table];
    state.dictionary = env.Dictionary(table);
    for (const ff::Row& row : env.Rows(table)) state.rows.push_back(row.values);
  }
  return snapshot;
}

// What a press of one step did, besides its log.
struct StepWork {
  End end = End::Stamped;
  bool changesMade = true;                   // false: all of them were there before the press
  std::set<std::string> asTheyWere{};        // tables whose change the step does not make
  std::set<std::string> unjudged{};          // tables left out of the comparison
  std::string failedAt{};                    // a failed run: the table whose change failed
  bool rowsWritten = true;                   // the step's rows written...
  std::set<std::string> rowsNotWrittenTo{};  // ...but to these tables
};

// A created table: exactly the chain's fields, and its indexes after the
// sequential one.
inline void ExpectCreated(const ff::DataDictionary& actual, const verify::TableChange& change) {
  EXPECT_EQ(FieldLines(actual.Fields()), FieldLines(change.fields));
  ASSERT_GE(actual.IndexCount(), 1);
  EXPECT_TRUE(actual.Index(0).sequential);
  const std::vector<ff::IndexDescriptor> own(actual.Indexes().begin() + 1, actual.Indexes().end());
  EXPECT_EQ(IndexLines(own), IndexLines(change.indexes));
}

// Compares the database with `before` and the step's changes: a change the
// step makes is there, every other table is as it was; rows are kept (new
// fields empty), VLA_VER holds the release the press ends at and the step's
// rows are written (ChainRows).
inline void ExpectStepWork(UpgradeEnv& env, const std::string& source, const Snapshot& before,
                           const StepWork& work) {
  const Snapshot after = TakeSnapshot(env);
  std::map<std::string, const verify::TableChange*> made;
  bool failed = false;
  std::set<std::string> changed;
  for (const StepChange& change : ChangesOf(source)) {
    EXPECT_TRUE(changed.insert(change.table).second) << "a second change of " << change.table;
    failed = failed || change.table == work.failedAt;
    if (work.changesMade && !failed && !work.asTheyWere.contains(change.table))
      made[change.table] = change.change;
  }
  EXPECT_TRUE(work.failedAt.empty() || failed) << "the step does not change " << work.failedAt;

  std::set<std::string> tables;
  for (const auto& [table, state] : before) tables.insert(table);
  for (const auto& [table, state] : after) tables.insert(table);
  for (const std::string& table : tables) {
    if (work.unjudged.contains(table)) continue;
    SCOPED_TRACE(table);
    const auto was = before.find(table);
    const auto now = after.find(table);
    const auto change = made.find(table);
    if (change != made.end() && change->second->change == verify::Change::Created) {
      EXPECT_TRUE(was == before.end()) << "there before the press";
      if (now == after.end()) {
        ADD_FAILURE() << "not created";
        continue;
      }
      ExpectCreated(now->second.dictionary, *change->second);
      EXPECT_TRUE(now->second.rows.empty());
      continue;
    }
    if (was == before.end() || now == after.end()) {
      ADD_FAILURE() << (now == after.end() ? "gone" : "not expected");
      continue;
    }

    const ff::DataDictionary& old = was->second.dictionary;
    const ff::DataDictionary& actual = now->second.dictionary;
    std::vector<std::string> fields = FieldLines(old.Fields());
    std::vector<std::string> indexes = IndexLines(old.Indexes());
    if (change != made.end()) {
      const verify::TableChange& extension = *change->second;
      for (const ff::FieldDescriptor& field : extension.fields) fields.push_back(FieldLine(field));
      if (extension.optionalLastField && old.FieldIndex(extension.optionalLastField->name) < 0)
        fields.push_back(FieldLine(*extension.optionalLastField));
      if (extension.replacesFirstIndex && indexes.size() > 1) indexes.erase(indexes.begin() + 1);
      for (const ff::IndexDescriptor& index : extension.indexes)
        indexes.push_back(IndexLine(index));
    }
    EXPECT_EQ(FieldLines(actual.Fields()), fields);
    EXPECT_EQ(IndexLines(actual.Indexes()), indexes);

    std::vector<Values> rows = was->second.rows;
    for (Values& row : rows) row.resize(actual.FieldCount());
    if (table == "VLA0000" && !rows.empty())
      rows[0].at(actual.FieldIndex("VLA_VER")) = ReleaseAfter(source, work.end);
    if (work.rowsWritten && !work.rowsNotWrittenTo.contains(table)) {
      for (const verify::RowWrite* write : WritesOf(source)) {
        if (table != write->table) continue;
        if (write->write == verify::Write::Appended) {
          rows.push_back(RowOf(actual, write->values));
        } else if (!rows.empty()) {
          for (const auto& [field, value] : write->values)
            rows[0].at(actual.FieldIndex(field)) = value;
        }
      }
    }
    EXPECT_EQ(now->second.rows, rows);
  }
}

// --- Arranging a database ----------------------------------------------------

// Rewrites a table through a restructure, `build` making its new dictionary
// from the old one; fields kept by name keep their data.
inline void Rebuild(UpgradeEnv& env, const std::string& table,
                    const std::function<ff::DataDictionary(const ff::DataDictionary&)>& build) {
  const ff::DataDictionary old = env.Dictionary(table);
  const ff::DataDictionary fresh = build(old);
  std::vector<std::string> map;
  for (const ff::FieldDescriptor& field : fresh.Fields())
    if (old.FieldIndex(field.name) >= 0) map.push_back(field.name + "=" + field.name);
  ff::TaskId task = -1;
  ff::Check(env.service().Restructure(env.db(), table, fresh.Encode(), map, &task), "rebuild");
  ff::TaskStatus status;
  do ff::Check(env.service().GetTaskStatus(task, &status), "status");
  while (!status.finished);
  ff::Check(status.result, "rebuild task");
}

// Appends the field to the table as the chain defines it.
inline void AddChainField(UpgradeEnv& env, const std::string& table, const std::string& field) {
  const ff::FieldDescriptor added = ChainField(table, field);
  env.AddField(table, added.name, added.type, added.units);
}

// Records like RecordingView; once `trigger` has been logged, makes the
// next call at `point` fail (none: arms nothing).
class FaultAfterLineView : public RecordingView {
 public:
  FaultAfterLineView(UpgradeEnv& env, std::string trigger, std::optional<ff::FaultPoint> point)
      : env_(env), trigger_(std::move(trigger)), point_(point) {}

  void LogLine(const std::string& text) override {
    RecordingView::LogLine(text);
    if (point_ && !armed_ && text == trigger_) {
      armed_ = true;
      env_.InjectFault(*point_);
    }
  }

 private:
  UpgradeEnv& env_;
  std::string trigger_;
  std::optional<ff::FaultPoint> point_;
  bool armed_ = false;
};

inline RunOutcome PressWith(UpgradeEnv& env, UpgradeView& view,
                            const std::vector<MigrationStep>& steps) {
  return RunUpgrade(env.data(), view, "ACC@127.0.0.1", "0001", steps);
}

// --- Fixtures ----------------------------------------------------------------

// A 4.00 sample that each test carries where it needs it.
class SampleTest : public ::testing::Test {
 protected:
  UpgradeEnv env;
};

inline std::string SourceOf(const std::string& source) { return source; }
template <class Case>
std::string SourceOf(const Case& c) {
  return c.source;
}

// A 4.00 sample carried to the source release of the case's step, every
// table holding a row at least.
template <class Case>
class StepTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    env.CarryTo(SourceOf(this->GetParam()));
    if (!::testing::Test::HasFatalFailure()) EnsureRows(env);
  }
  std::string source() const { return SourceOf(this->GetParam()); }
  UpgradeEnv env;
};

// An empty database whose tables the test makes.
class HandBuiltTest : public ::testing::Test {
 protected:
  void SetUp() override { env.CreateEmptyDatabase(); }
  UpgradeEnv env{EnvOptions{.createDatabase = false}};
};

}  // namespace zelvan::testing
