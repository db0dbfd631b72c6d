// Each step run from its source release on the sample: its normal log, the
// stamp of its target, its changes to the layout, every other table left as
// it was, rows kept and the step's own rows written.
#include <gtest/gtest.h>

#include <optional>

#include "tests/migration/step_fixture.h"

namespace zelvan::testing {
namespace {

class NormalRun : public StepTest<std::string> {};

TEST_P(NormalRun, LogsChangesItsTablesAndStamps) {
  const Snapshot before = TakeSnapshot(env);
  EXPECT_EQ(env.Press(StepsFrom({source()})), RunOutcome::Completed);
  EXPECT_EQ(env.view.lines, StepLog(source(), End::Stamped));
  EXPECT_TRUE(env.view.errors.empty());
  EXPECT_EQ(env.Release(), TargetOf(source()));
  ExpectStepWork(env, source(), before, {});
}

INSTANTIATE_TEST_SUITE_P(Steps, NormalRun, ::testing::ValuesIn(Sources()),
                         [](const auto& info) { return CaseName(info.param); });

using NormalRunOf = SampleTest;

// The discount tables lose whatever index stands first among their own,
// here one that is not the "KOD" the sample has there.
TEST_F(NormalRunOf, Step408TheFirstOwnIndexGivesWayWhateverItIs) {
  env.CarryTo("4.08");
  for (const StepChange& change : ChangesOf("4.08")) {
    ASSERT_TRUE(change.change->replacesFirstIndex) << change.table;
    Rebuild(env, change.table, [](const ff::DataDictionary& old) {
      ff::DataDictionary fresh(old.blockSize());
      for (const ff::FieldDescriptor& field : old.Fields()) fresh.AddField(field);
      fresh.AddIndex({.name = "ODB", .description = " dle odb", .keyFields = {0}});
      for (int i = 2; i < old.IndexCount(); ++i) fresh.AddIndex(old.Index(i));
      return fresh;
    });
  }
  const Snapshot before = TakeSnapshot(env);
  EXPECT_EQ(env.Press(StepsFrom({"4.08"})), RunOutcome::Completed);
  EXPECT_EQ(env.view.lines, StepLog("4.08", End::Stamped));
  ExpectStepWork(env, "4.08", before, {});
}

// Notes whether ffVlastnik is open when the owner table's update begins.
class OwnerWatchView : public RecordingView {
 public:
  explicit OwnerWatchView(TData& data) : data_(data) {}
  void LogLine(const std::string& text) override {
    RecordingView::LogLine(text);
    if (text == "Aktualizuji tabulku vlastníka ") ownerOpenAtUpdate = data_.ffVlastnik.Active();
  }
  std::optional<bool> ownerOpenAtUpdate;

 private:
  TData& data_;
};

TEST_F(NormalRunOf, Step421RestructuresTheOwnerTableWhileFfVlastnikIsClosed) {
  env.CarryTo("4.21");
  OwnerWatchView view(env.data());

  EXPECT_EQ(PressWith(env, view, StepsFrom({"4.21"})), RunOutcome::Completed);
  ASSERT_TRUE(view.ownerOpenAtUpdate.has_value());
  EXPECT_FALSE(*view.ownerOpenAtUpdate);
  EXPECT_FALSE(env.data().ffVlastnik.Active());
  EXPECT_EQ(env.Release(), "4.22");
  EXPECT_EQ(env.Rows("VLA0000").size(), 1u);
}

// The order index keys field number 11, which is the field the step appends
// to a table of eleven fields.
TEST_F(NormalRunOf, Step437OrderIndexKeysTheAppendedField) {
  env.CarryTo("4.37");
  const std::vector<StepChange> changes = ChangesOf("4.37");
  ASSERT_EQ(changes.size(), 1u);
  const verify::TableChange& change = *changes[0].change;
  ASSERT_EQ(change.fields.size(), 1u);
  ASSERT_EQ(change.indexes.size(), 1u);

  EXPECT_EQ(env.Press(StepsFrom({"4.37"})), RunOutcome::Completed);
  const ff::DataDictionary table = env.Dictionary(changes[0].table);
  const ff::IndexDescriptor* index = verify::FindIndex(table, change.indexes[0].name);
  ASSERT_NE(index, nullptr);
  ASSERT_EQ(index->keyFields.size(), 1u);
  EXPECT_EQ(table.Field(index->keyFields[0]).name, change.fields[0].name);
}

using NormalRunByHand = HandBuiltTest;

TEST_F(NormalRunByHand, Step435GivesAnEmptyCodeListTheFieldAndNoRow) {
  const std::vector<StepChange> changes = ChangesOf("4.35");
  ASSERT_EQ(changes.size(), 1u);
  const std::string table = changes[0].table;
  const ff::FieldDescriptor code{"CIS_KOD", ff::FieldType::String, 3};
  env.CreateOwnerTable("4.35");
  env.CreateTable(table, {code});

  EXPECT_EQ(env.Press(StepsFrom({"4.35"})), RunOutcome::Completed);
  EXPECT_EQ(env.view.lines, StepLog("4.35", End::Stamped));
  EXPECT_EQ(env.Release(), "4.36");
  std::vector<std::string> fields = {FieldLine(code)};
  for (const ff::FieldDescriptor& field : changes[0].change->fields)
    fields.push_back(FieldLine(field));
  EXPECT_EQ(FieldLines(env.Dictionary(table).Fields()), fields);
  EXPECT_TRUE(env.Rows(table).empty());
}

}  // namespace
}  // namespace zelvan::testing
