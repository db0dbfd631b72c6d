// A step pressed again over its own work: the layout stays as the first
// press left it. Rows appended without a look are appended again; what a
// unique index refuses ends the run. And a press after one that failed or
// withheld runs the step again from its start.
#include <gtest/gtest.h>

#include "tests/migration/step_fixture.h"

namespace zelvan::testing {
namespace {

struct RerunCase {
  const char* source;
  End end;
  LogEdit edit;                                 // the second press's log against the normal one
  std::set<std::string> rowsNotWrittenTo = {};  // tables whose rows are not appended again
};

void PrintTo(const RerunCase& c, std::ostream* os) { *os << CaseName(c.source); }

const RerunCase kReruns[] = {
    // The dictionary refuses a second index "FIR".
    {"4.16", End::Withheld, {.at = 2, .line = "Chyba při aktualizaci tabulky dodavatelů."}},
    // The created tables are there already, with the same layout.
    {"4.17", End::Stamped, {}},
    // The price fields are found; the index "STA" is refused.
    {"4.19",
     End::Withheld,
     {.leftOut = {2},
      .at = 4,
      .line = "Chyba při aktualizaci tabulky bjednávky dodavatelů hlavičky."}},
    // Rows are appended again without a look.
    {"4.20", End::Stamped, {}},
    // The price lists are appended again; the unique rights index refuses
    // the second "046", which ends the run.
    {"4.22", End::Failed, {.at = 2}, {"URT0000"}},
    // The assortment indexes are refused; the order headers' rebuild alone decides.
    {"4.23", End::Stamped, {.at = 2, .line = "Chyba při aktualizaci tabulky sortimentu skladu ."}},
};

class Rerun : public StepTest<RerunCase> {};

TEST_P(Rerun, LeavesTheLayoutAsTheFirstPressDid) {
  const RerunCase& c = GetParam();
  RecordingView first;
  ASSERT_EQ(PressWith(env, first, StepsFrom({c.source})), RunOutcome::Completed);
  env.SetRelease(c.source);
  const Snapshot before = TakeSnapshot(env);

  EXPECT_EQ(env.Press(StepsFrom({c.source})), OutcomeOf(c.end));
  EXPECT_EQ(env.view.lines, StepLog(c.source, c.end, c.edit));
  EXPECT_EQ(env.view.errors, ErrorsOf(c.end));
  EXPECT_EQ(env.Release(), ReleaseAfter(c.source, c.end));
  ExpectStepWork(env, c.source, before,
                 {.end = c.end, .changesMade = false, .rowsNotWrittenTo = c.rowsNotWrittenTo});
}

INSTANTIATE_TEST_SUITE_P(Steps, Rerun, ::testing::ValuesIn(kReruns),
                         [](const auto& info) { return CaseName(info.param.source); });

using RerunOf = SampleTest;

// A press after a failed second creation runs the step again from its
// start: the table the failed press created is created again unchanged.
TEST_F(RerunOf, Step412AfterAFailedCreationCompletesTheStep) {
  env.CarryTo("4.12");
  const std::vector<StepChange> created = ChangesOf("4.12");
  ASSERT_EQ(created.size(), 2u);
  const std::string& kept = created[0].table;
  const std::string& blocked = created[1].table;
  env.CreateTable(blocked, {{"XXX_XXX", ff::FieldType::Int32}});
  ASSERT_EQ(env.Press(StepsFrom({"4.12"})), RunOutcome::Failed);
  ASSERT_TRUE(env.HasTable(kept));
  env.Insert(kept, FullRow(env.Dictionary(kept)));
  // The occupant gives way to a table of the step's own layout.
  Rebuild(env, blocked, [&](const ff::DataDictionary& old) {
    return ff::DataDictionary::Of(old.blockSize(), created[1].change->fields,
                                  created[1].change->indexes);
  });

  EXPECT_EQ(env.Press(StepsFrom({"4.12"})), RunOutcome::Completed);
  EXPECT_EQ(env.view.lines, StepLog("4.12", End::Stamped));
  EXPECT_EQ(env.Release(), "4.13");
  EXPECT_EQ(env.Rows(kept).size(), 1u);
}

TEST_F(RerunOf, Step417AfterAFailedCreationFinishesTheStep) {
  env.CarryTo("4.17");
  const std::size_t secondCreation = 2;
  FaultAfterLineView failing(env, LineBefore("4.17", secondCreation), ff::FaultPoint::CreateTable);
  ASSERT_EQ(PressWith(env, failing, StepsFrom({"4.17"})), RunOutcome::Failed);

  EXPECT_EQ(env.Press(StepsFrom({"4.17"})), RunOutcome::Completed);
  EXPECT_EQ(env.view.lines, StepLog("4.17", End::Stamped));
  EXPECT_EQ(env.Release(), "4.18");
  for (const StepChange& change : ChangesOf("4.17")) EXPECT_TRUE(env.HasTable(change.table));
}

// The internal invoices withhold the stamp at every press; the second finds
// the rental invoices changed and changes nothing.
TEST_F(RerunOf, Step443WithheldByTheInternalInvoicesChangesNothingMore) {
  env.CarryTo("4.43");
  AddChainField(env, "FAI0001", "HLA_ZAL");
  ASSERT_EQ(env.Press(StepsFrom({"4.43"})), RunOutcome::Withheld);
  const Snapshot before = TakeSnapshot(env);

  EXPECT_EQ(env.Press(StepsFrom({"4.43"})), RunOutcome::Withheld);
  EXPECT_EQ(env.view.lines, StepLog("4.43", End::Withheld, {.leftOut = {2, 4}}));
  EXPECT_EQ(env.Release(), "4.43");
  ExpectStepWork(env, "4.43", before, {.end = End::Withheld, .changesMade = false});
}

}  // namespace
}  // namespace zelvan::testing
