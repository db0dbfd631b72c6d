/*
 * Runs the schema operations of the upgrade against a small database: restructuring a table,
 * creating one and seeding rows. A restructure gets a descriptor and the RunContext, logs its
 * lines to env.view and leaves its outcome in StepOk, and the tests compare these with the stored
 * dictionary and rows. Its probes are looked up first, and a field found there ends the operation
 * before a task starts. Restructure failures are caught and logged, whereas creation and seeding
 * let an ff::Error through to the caller.
 */
#include <gtest/gtest.h>

#include "data/schema.h"
#include "ff/dictionary/result.h"
#include "tests/support/upgrade_env.h"

namespace zelvan {
namespace {

using ff::FieldType;
using testing::EnvOptions;
using testing::UpgradeEnv;

const std::vector<FieldDescriptor> kItemFields = {
    {"ITM_KOD", FieldType::String, 6, true},
    {"ITM_NAC", FieldType::String, 30},
    {"ITM_CEN", FieldType::Double},
};
const IndexDescriptor kCodeIndex{"KOD", "dle kodu", {0}, kUnique};

// A small database with an item table of three rows, reached through ffTable.
class SchemaTest : public ::testing::Test {
 protected:
  UpgradeEnv env{EnvOptions{.createDatabase = false}};
  // Built from env, so env must stay declared above it: members are initialised in the order of
  // their declaration.
  RunContext run{env.data(), env.view};

  // Both members already exist here, so the data module is created before the database is. The
  // rows are K001 to K003 with ITM_CEN 100.5, 201 and 301.5, which ExpectRowsKept computes again.
  void SetUp() override {
    env.CreateEmptyDatabase();
    env.CreateTable("ITM0001", kItemFields, {kCodeIndex});
    for (int i = 1; i <= 3; ++i)
      env.Insert("ITM0001", {{"ITM_KOD", "K00" + std::to_string(i)},
                             {"ITM_NAC", "Vrtačka č. " + std::to_string(i)},
                             {"ITM_CEN", 100.5 * i}});
  }

  // Builds a restructure of ITM0001 with fixed log lines, so that a test states just its probes,
  // new fields and handler. Tests that need another kind, index changes or another table set them
  // on the result.
  RestructureOp Op(std::vector<std::string> probes, std::vector<FieldDescriptor> fields,
                   HandlerKind handler = HandlerKind::LeavesStepOk) {
    return RestructureOp{.table = {&run.data.ffTable, "ITM0001"},
                         .startLine = "Aktualizuji tabulku položek.",
                         .probes = std::move(probes),
                         .fields = std::move(fields),
                         .successLine = "Tabulka položek aktualizována.",
                         .failureLine = "Chyba při aktualizaci tabulky položek.",
                         .handler = handler};
  }

  // The item rows keep their values (in the first three fields).
  void ExpectRowsKept() {
    const auto rows = env.Rows("ITM0001");
    // A failed assertion leaves this helper, not the calling test, and keeps the loop from
    // indexing rows that are not there.
    ASSERT_EQ(rows.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(std::get<std::string>(rows[i].values[0]), "K00" + std::to_string(i + 1));
      EXPECT_EQ(std::get<std::string>(rows[i].values[1]), "Vrtačka č. " + std::to_string(i + 1));
      EXPECT_DOUBLE_EQ(std::get<double>(rows[i].values[2]), 100.5 * (i + 1));
    }
  }

  // The names come from the stored dictionary in field order, so comparisons also see where a
  // field was put.
  std::vector<std::string> FieldNames(const std::string& table) {
    std::vector<std::string> names;
    const ff::DataDictionary dictionary = env.Dictionary(table);
    for (const auto& f : dictionary.Fields()) names.push_back(f.name);
    return names;
  }
};

TEST_F(SchemaTest, FieldsAreAddedAndRowsKept) {
  // Starts from false, so that the check below proves that the operation sets the flag itself.
  run.StepOk = false;
  AddFieldsByRestructure(run, Op({"ITM_POZ"}, {{"ITM_POZ", FieldType::String, 30},
                                               {"ITM_POC", FieldType::Int16, 3}}));
  EXPECT_EQ(env.view.lines, testing::Lines({"Aktualizuji tabulku položek.",
                                            "Tabulka položek aktualizována."}));
  EXPECT_TRUE(run.StepOk);
  const ff::DataDictionary dictionary = env.Dictionary("ITM0001");
  ASSERT_EQ(dictionary.FieldCount(), 5);
  EXPECT_EQ(dictionary.Field(3).name, "ITM_POZ");
  EXPECT_EQ(dictionary.Field(3).units, 30);
  EXPECT_EQ(dictionary.Field(4).type, FieldType::Int16);
  // Position 0 belongs to an index the table has without asking for one, so KOD sits at 1 and the
  // count is 2.
  EXPECT_EQ(dictionary.IndexCount(), 2);  // the own index survives
  ExpectRowsKept();
  EXPECT_EQ(env.view.gaugeMin, 0);
  EXPECT_EQ(env.view.gaugeMax, 100);
  EXPECT_EQ(env.view.gauge, 100);
  EXPECT_FALSE(run.data.ffTable.Active());
}

// itm_nac misses because probes compare letter case, but ITM_CEN hits, and one hit is enough:
// ITM_NEW is not added, no result line follows and StepOk ends false.
TEST_F(SchemaTest, AProbeHitLeavesTheTableAlone) {
  // A second probe name in the list, and a probe in another letter case.
  AddFieldsByRestructure(run, Op({"itm_nac", "ITM_CEN"}, {{"ITM_NEW", FieldType::Double}}));
  EXPECT_EQ(env.view.lines, testing::Lines({"Aktualizuji tabulku položek."}));
  EXPECT_FALSE(run.StepOk);
  EXPECT_EQ(FieldNames("ITM0001").size(), 3u);
  EXPECT_TRUE(env.view.gaugePositions.empty());  // no task ran
}

// itm_cen does not match ITM_CEN, so the field is taken as missing and the restructure goes ahead.
// A probe has to be spelt exactly as in the table to stop the operation.
TEST_F(SchemaTest, AProbeInAnotherLetterCaseCountsAsAbsent) {
  AddFieldsByRestructure(run, Op({"itm_cen"}, {{"itm_cen2", FieldType::Double}}));
  EXPECT_TRUE(run.StepOk);
  EXPECT_EQ(env.view.lines.back(), "Tabulka položek aktualizována.");
}

// The failures the operation's handler catches, for both handler kinds.
struct FailureCase {
  const char* name;
  // Fault to inject, or nullopt where the fields themselves cause the failure.
  std::optional<ff::FaultPoint> fault;
  std::vector<FieldDescriptor> fields;
  HandlerKind handler;
  // After a failure LeavesStepOk ends with true and SetsStepOk with false, so a true StepOk does
  // not prove that the fields were added.
  bool stepOkAfter;
};

class RestructureFailureTest : public SchemaTest,
                               public ::testing::WithParamInterface<FailureCase> {};

// No exception reaches the test; the failure line and StepOk are the traces a failed restructure
// leaves for its caller.
TEST_P(RestructureFailureTest, LogsTheFailureLineAndLeavesTheTable) {
  const FailureCase& c = GetParam();
  if (c.fault) env.InjectFault(*c.fault);
  AddFieldsByRestructure(run, Op({"ITM_POZ"}, c.fields, c.handler));
  EXPECT_EQ(env.view.lines, testing::Lines({"Aktualizuji tabulku položek.",
                                            "Chyba při aktualizaci tabulky položek."}));
  EXPECT_EQ(run.StepOk, c.stepOkAfter);
  // With TaskStatus the fault hits the query about the task, not the restructure itself, so the
  // new field may or may not be there. The rows must be intact either way.
  if (c.fault != ff::FaultPoint::TaskStatus) {
    EXPECT_EQ(FieldNames("ITM0001").size(), 3u);
  }
  ExpectRowsKept();
}

const std::vector<FieldDescriptor> kOneField = {{"ITM_POZ", FieldType::String, 30}};
// ITM_NAC is already in the table, so the whole operation fails and ITM_POZ is not added either.
const std::vector<FieldDescriptor> kDuplicate = {{"ITM_POZ", FieldType::String, 30},
                                          {"ITM_NAC", FieldType::String, 30}};

INSTANTIATE_TEST_SUITE_P(
    Cases, RestructureFailureTest,
    ::testing::Values(
        FailureCase{"DuplicateLeaves", std::nullopt, kDuplicate, HandlerKind::LeavesStepOk, true},
        FailureCase{"DuplicateClears", std::nullopt, kDuplicate, HandlerKind::SetsStepOk, false},
        FailureCase{"RefusedLeaves", ff::FaultPoint::Restructure, kOneField,
                    HandlerKind::LeavesStepOk, true},
        FailureCase{"RefusedClears", ff::FaultPoint::Restructure, kOneField,
                    HandlerKind::SetsStepOk, false},
        FailureCase{"StatusQueryFails", ff::FaultPoint::TaskStatus, kOneField,
                    HandlerKind::SetsStepOk, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Two lookups are at work. The fields ffOdbPob shows lack POS_SLE, but the stored dictionary has
// it, and that stops the restructure after the start line with neither result line. DictProbeOk
// reports it, while StepOk ends true.
TEST_F(SchemaTest, AFieldOnlyInTheDictionaryStopsTheRestructureButNotTheStep) {
  // ffOdbPob shows its 28 persistent fields; the table has another one among
  // its first 28 dictionary fields.
  std::vector<FieldDescriptor> fields;
  const char* names[] = {"POS_HLA", "POS_KOD", "POS_FIR", "POS_ULI", "POS_MES", "POS_PSC",
                         "POS_KO1", "POS_TE1", "POS_FA1", "POS_EM1", "POS_REF", "POS_POC",
                         "POS_ZME", "POS_UVM", "POS_SPL", "POS_CEN", "POS_TY1", "POS_TY2",
                         "POS_FUH", "POS_FDO", "POS_OLD", "POS_POB", "POS_DLU", "POS_STR",
                         "POS_CEP", "POS_ZAK", "POS_PO1", "POS_SML"};
  for (const char* name : names) fields.push_back({name, FieldType::String, 40});
  // Goes in at position 5, between POS_MES and POS_PSC, which makes 29 dictionary fields and
  // pushes POS_SML beyond the first 28.
  fields.insert(fields.begin() + 5, {"POS_SLE", FieldType::Double});
  env.CreateTable("EXP0001", fields);

  run.data.ffOdbPob.Open();
  EXPECT_EQ(BuildFieldMap(run.data.ffOdbPob).size(), 28u);
  run.data.ffOdbPob.Close();

  // No table name is given, so the operation works on the one ffOdbPob already carries, EXP0001.
  AddFieldsByRestructure(run, {.table = {&run.data.ffOdbPob},
                               .startLine = "Aktualizuji tabulku poboček odběratelů.",
                               .probes = {"POS_SLE"},
                               .fields = {{"POS_SLE", FieldType::Double}},
                               .successLine = "ok",
                               .failureLine = "failed"});
  EXPECT_EQ(env.view.lines, testing::Lines({"Aktualizuji tabulku poboček odběratelů."}));
  EXPECT_TRUE(run.StepOk);
  EXPECT_FALSE(run.DictProbeOk);
  EXPECT_EQ(env.Dictionary("EXP0001").FieldCount(), 29);
}

// The map pairs a field name with itself, one entry per field of the opened table, in the form
// that RestructureTable takes to carry values over.
TEST_F(SchemaTest, FieldMapNamesTheFieldListInOrder) {
  run.data.ffTable.SetTableName("ITM0001");
  run.data.ffTable.Open();
  EXPECT_EQ(BuildFieldMap(run.data.ffTable),
            testing::Lines({"ITM_KOD=ITM_KOD", "ITM_NAC=ITM_NAC", "ITM_CEN=ITM_CEN"}));
}

// The three operations build on each other. NAC is added at 2, behind KOD at 1; removing 1 moves
// NAC down to 1, and the new KOD lands at 2. The final rebuild must change none of this.
TEST_F(SchemaTest, IndexOnlyReplacedIndexAndRebuildKeepRows) {
  RestructureOp indexesOnly = Op({}, {});
  indexesOnly.kind = RestructureKind::IndexesOnly;
  indexesOnly.indexChanges = {IndexChange::Add({"NAC", " dle nazvu", {1}, false, false, true})};
  run.StepOk = false;
  AddFieldsByRestructure(run, indexesOnly);
  EXPECT_TRUE(run.StepOk);

  RestructureOp replaced = Op({"ITM_POZ"}, {{"ITM_POZ", FieldType::String, 10}});
  // Key field 3 is ITM_POZ, which this same operation adds, so the new fields have to be in the
  // dictionary before the index changes are applied.
  replaced.indexChanges = {IndexChange::Remove(1),
                           IndexChange::Add({"KOD", "dle kodu a pozice", {0, 3}, true, true, true})};
  AddFieldsByRestructure(run, replaced);

  RestructureOp rebuild = Op({}, {});
  rebuild.kind = RestructureKind::Rebuild;
  AddFieldsByRestructure(run, rebuild);

  EXPECT_EQ(env.view.lines.size(), 6u);
  for (std::size_t i = 1; i < env.view.lines.size(); i += 2)
    EXPECT_EQ(env.view.lines[i], "Tabulka položek aktualizována.");
  const ff::DataDictionary dictionary = env.Dictionary("ITM0001");
  ASSERT_EQ(dictionary.IndexCount(), 3);
  EXPECT_EQ(dictionary.Index(1).name, "NAC");
  EXPECT_EQ(dictionary.Index(1).description, " dle nazvu");
  EXPECT_FALSE(dictionary.Index(1).ascending);
  EXPECT_EQ(dictionary.Index(2).name, "KOD");
  EXPECT_EQ(dictionary.Index(2).keyFields, (std::vector<int>{0, 3}));
  EXPECT_TRUE(dictionary.Index(2).unique);
  ExpectRowsKept();
}

// Presence is judged by name alone: ITM0001 has ITM_EDT as Boolean, so the String version is left
// out and the old type stays. OTH0001 lacks the field and gets it behind ITM_POZ.
TEST_F(SchemaTest, OptionalLastFieldOnlyWhereAbsent) {
  env.AddField("ITM0001", "ITM_EDT", FieldType::Boolean);
  RestructureOp op = Op({"ITM_POZ"}, {{"ITM_POZ", FieldType::String, 10}}, HandlerKind::SetsStepOk);
  op.optionalLastField = FieldDescriptor{"ITM_EDT", FieldType::String, 1};
  AddFieldsByRestructure(run, op);
  EXPECT_TRUE(run.StepOk);
  EXPECT_EQ(FieldNames("ITM0001"),
            testing::Lines({"ITM_KOD", "ITM_NAC", "ITM_CEN", "ITM_EDT", "ITM_POZ"}));
  EXPECT_EQ(env.Dictionary("ITM0001").Field(3).type, FieldType::Boolean);

  env.CreateTable("OTH0001", kItemFields);
  op.table = {&run.data.ffTable, "OTH0001"};
  AddFieldsByRestructure(run, op);
  EXPECT_EQ(FieldNames("OTH0001"),
            testing::Lines({"ITM_KOD", "ITM_NAC", "ITM_CEN", "ITM_POZ", "ITM_EDT"}));
}

CreateTableOp NewTable(std::vector<IndexDescriptor> indexes) {
  return {.tableName = "NEW0001",
          .fields = {{"NEW_KOD", FieldType::String, 3, true}, {"NEW_NAC", FieldType::String, 40}},
          .indexes = std::move(indexes),
          .startLine = "Generování tabulky nové.",
          .successLine = "Generování tabulky dokončeno.",
          .failureLine = "Generování tabulky neúspěšné.",
          .errorText = "Tabulka NEW nelze vytvořit"};
}

TEST_F(SchemaTest, CreateTableLogsAndBuildsTheLayout) {
  CreateTableWithIndexes(run, NewTable({kCodeIndex}));
  EXPECT_EQ(env.view.lines,
            testing::Lines({"Generování tabulky nové.", "Generování tabulky dokončeno."}));
  const ff::DataDictionary dictionary = env.Dictionary("NEW0001");
  EXPECT_EQ(dictionary.FieldCount(), 2);
  EXPECT_TRUE(dictionary.Field(0).required);
  EXPECT_EQ(dictionary.IndexCount(), 2);
}

// The caller gets errorText as the message of the ff::Error, after the failure line was logged.
// Without FAIL a quiet return would skip the check of that text.
TEST_F(SchemaTest, AFailedCreationLogsItsLineAndRaisesTheStepText) {
  env.InjectFault(ff::FaultPoint::CreateTable);
  try {
    CreateTableWithIndexes(run, NewTable({}));
    FAIL() << "no error raised";
  } catch (const ff::Error& error) {
    EXPECT_STREQ(error.what(), "Tabulka NEW nelze vytvořit");
  }
  EXPECT_EQ(env.view.lines,
            testing::Lines({"Generování tabulky nové.", "Generování tabulky neúspěšné."}));
  EXPECT_FALSE(env.HasTable("NEW0001"));
}

// Key field 7 does not exist in a table of two fields. The error arises after the start line but
// outside the part that logs the failure line, so a caller can't count on that line whenever
// creation throws.
TEST_F(SchemaTest, ARefusedDictionaryLogsNoFailureLine) {
  EXPECT_THROW(CreateTableWithIndexes(run, NewTable({{"BAD", "", {7}, false}})), ff::Error);
  EXPECT_EQ(env.view.lines, testing::Lines({"Generování tabulky nové."}));
  EXPECT_FALSE(env.HasTable("NEW0001"));
}

// 0a4 is already stored, so 0A4 is skipped and the old row keeps its code; 045 is appended, with
// the double and trailing blanks of its text intact.
TEST_F(SchemaTest, SeedGuardedSkipsRightsPresentInAnyCase) {
  env.CreateTable("URT0000", {{"URT_KOD", FieldType::String, 3},
                              {"URT_NAC", FieldType::String, 40},
                              {"URT_GRP", FieldType::String, 3}});
  env.Insert("URT0000", {{"URT_KOD", "0a4"}, {"URT_NAC", "Jiné právo"}, {"URT_GRP", "001"}});
  SeedGuarded(run, {{"0A4", "Půjčovna - založení nové rezervace ", "001"},
                    {"045", "Půjčovna -  oprava rezervace na skladě ", "001"}});
  const auto rows = env.Rows("URT0000");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(std::get<std::string>(rows[0].values[0]), "0a4");
  EXPECT_EQ(std::get<std::string>(rows[1].values[0]), "045");
  EXPECT_EQ(std::get<std::string>(rows[1].values[1]), "Půjčovna -  oprava rezervace na skladě ");
  EXPECT_FALSE(run.data.ffUziPopPrav.Active());
}

// Existing rows are not looked for, so a second run doubles them in MSG0000, which has no unique
// index. In ITM0001 the index KOD refuses k009 beside K009, as it ignores letter case, and the
// count stays at 3 + 1 = 4.
TEST_F(SchemaTest, SeedUnguardedAppendsEachTimeUntilAUniqueIndexRefuses) {
  env.CreateTable("MSG0000", {{"MSG_CIS", FieldType::String, 3},
                              {"MSG_FNT", FieldType::Int16, 0},
                              {"MSG_TXT", FieldType::Memo},
                              {"MSG_POP", FieldType::Boolean}});
  // A seed row may leave fields out, as MSG_TXT here, and std::int64_t also serves the Int16
  // field.
  const std::vector<SeedRow> rows = {
      {{"MSG_CIS", std::string("005")}, {"MSG_FNT", std::int64_t{8}}, {"MSG_POP", true}}};
  SeedUnguarded(run, "MSG0000", rows);
  SeedUnguarded(run, "MSG0000", rows);
  const auto stored = env.Rows("MSG0000");
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(std::get<std::int64_t>(stored[1].values[1]), 8);
  EXPECT_EQ(std::get<bool>(stored[1].values[3]), true);

  // A unique index refuses the second copy with an error.
  SeedUnguarded(run, "ITM0001", {{{"ITM_KOD", std::string("K009")}}});
  EXPECT_THROW(SeedUnguarded(run, "ITM0001", {{{"ITM_KOD", std::string("k009")}}}), ff::Error);
  EXPECT_EQ(env.Rows("ITM0001").size(), 4u);
}

}  // namespace
}  // namespace zelvan
