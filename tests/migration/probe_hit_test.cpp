// A step that finds its work already present: a probe finds one of the
// fields it adds, or a right it seeds is there. The table is left as it
// was and does not log its success line; the step stamps or withholds as
// that table decides; the step's other changes are made all the same.
#include <gtest/gtest.h>

#include "tests/migration/step_fixture.h"

namespace zelvan::testing {
namespace {

struct ProbeHitCase {
  const char* source;
  const char* table;  // its probe finds `field`, added before the press as the chain adds it
  const char* field;
  End end;                           // Stamped: the table does not decide the stamp
  std::vector<std::size_t> leftOut;  // the step's normal lines not logged
  bool rowsWritten = false;          // the step's rows are written all the same
};

void PrintTo(const ProbeHitCase& c, std::ostream* os) { *os << CaseName(c.source, c.table); }

constexpr End kStamped = End::Stamped;
constexpr End kWithheld = End::Withheld;

const ProbeHitCase kProbeHits[] = {
    // 4.00 logs its own closing line and stamps in every case.
    {"4.00", "CIS0001", "CIS_USR", kStamped, {2}},
    {"4.00", "SOR0001", "SOR_PBL", kStamped, {4}},
    {"4.02", "SOR0001", "SOR_MJ2", kWithheld, {2}},  // the second of two probes
    {"4.04", "VCT0001", "HLA_KAR", kWithheld, {2}},
    // Where a step changes two tables, the last one decides.
    {"4.05", "PUJ0001", "HLA_MAN", kStamped, {2}},
    {"4.05", "VRA0001", "HLA_DO3", kWithheld, {4}},
    {"4.06", "SSK0000", "SSK_CMN", kWithheld, {2}},
    {"4.07", "FAN0001", "HLA_MAN", kStamped, {2}},
    {"4.07", "FAI0001", "HLA_MAN", kWithheld, {4}},
    {"4.08", "SLS0000", "SLS_ODP", kStamped, {2}},
    {"4.08", "SLK0000", "SLK_ODP", kWithheld, {4}},
    {"4.10", "NAP0001", "NAP_SLE", kWithheld, {2}},
    {"4.11", "SKP0001", "SKL_IND", kStamped, {2}},
    {"4.11", "ZAP0001", "ZAP_IND", kWithheld, {4}},
    {"4.13", "VSP0001", "HLA_SLE", kStamped, {2}},
    {"4.13", "DEP0001", "DEN_EXT", kWithheld, {4}},
    {"4.18", "ODP0001", "BLO_DOD", kWithheld, {2}},
    {"4.19", "SOR0001", "SOR_PC7", kStamped, {2}},
    {"4.21", "VLA0000", "VLA_OGP", kWithheld, {2}},
    {"4.24", "SOR0001", "SOR_MIP", kWithheld, {2}},
    // The message rows are appended all the same.
    {"4.25", "MSG0000", "MSG_POP", kWithheld, {2}, true},
    {"4.26", "FAN0001", "HLA_DO4", kStamped, {2}},
    {"4.26", "FAI0001", "HLA_BPL", kWithheld, {4}},
    {"4.28", "NAH0001", "NAH_CEP", kStamped, {2}},
    {"4.28", "NAP0001", "NAP_PRD", kWithheld, {4}},
    {"4.29", "PRH0001", "PRH_ZPP", kStamped, {2}},
    {"4.29", "PRP0001", "PRP_NAC", kWithheld, {4}},
    // Only CIS_ISP is probed; the inventory tables are created all the same.
    {"4.30", "CIS0001", "CIS_ISP", kWithheld, {8}},
    // Any one of the four fields stops the change.
    {"4.31", "PBP0001", "BLO_SEL", kWithheld, {4}},
    {"4.32", "PBP0001", "BLO_OPR", kWithheld, {4}},
    {"4.34", "TPL0001", "TPL_RAM", kWithheld, {2}},
    // No counter is written either.
    {"4.35", "CIS0001", "CIS_OPR", kWithheld, {2}},
    {"4.36", "PPH0001", "HLA_STA", kWithheld, {2}},
    // Nor the right "047", whose lines are left out with the success line.
    {"4.37", "ORG0000", "ORG_POR", kWithheld, {2, 3, 4}},
    {"4.39", "EXP0001", "POS_INF", kWithheld, {2}},
    {"4.41", "SKP0001", "SKL_KUS", kWithheld, {2}},
    {"4.42", "SKP0001", "SKL_SNA", kWithheld, {2}},
    // The internal invoices alone decide: a Double in FAN, a Boolean in FAI.
    {"4.43", "FAN0001", "HLA_ZAL", kStamped, {2}},
    {"4.43", "FAI0001", "HLA_ZAL", kWithheld, {4}},
    {"4.44", "FAL0001", "HLA_TYP", kWithheld, {2}},
};

class ProbeHit : public StepTest<ProbeHitCase> {};

TEST_P(ProbeHit, LeavesItsTableAsItWas) {
  const ProbeHitCase& c = GetParam();
  AddChainField(env, c.table, c.field);
  const Snapshot before = TakeSnapshot(env);

  EXPECT_EQ(env.Press(StepsFrom({c.source})), OutcomeOf(c.end));
  EXPECT_EQ(env.view.lines, StepLog(c.source, c.end, {.leftOut = c.leftOut}));
  EXPECT_TRUE(env.view.errors.empty());
  EXPECT_EQ(env.Release(), ReleaseAfter(c.source, c.end));
  ExpectStepWork(env, c.source, before,
                 {.end = c.end, .asTheyWere = {c.table}, .rowsWritten = c.rowsWritten});
}

INSTANTIATE_TEST_SUITE_P(Steps, ProbeHit, ::testing::ValuesIn(kProbeHits), [](const auto& info) {
  return CaseName(info.param.source, info.param.table);
});

// --- A right the step seeds is already there ---------------------------------

class RightAlreadyThere : public StepTest<std::string> {};

// The right keeps its own text and group; the step's other rights are
// appended and its lines logged as usual.
TEST_P(RightAlreadyThere, IsKeptAndNotAddedAgain) {
  std::vector<verify::RowWrite> rights;
  for (const verify::RowWrite* write : WritesOf(source())) rights.push_back(*write);
  ASSERT_FALSE(rights.empty());
  const std::string table = rights[0].table;
  verify::RowWrite own = rights[0];
  for (auto& [field, value] : own.values) {
    if (field == "URT_NAC") value = std::string("Vlastní právo");
    if (field == "URT_GRP") value = std::string("002");
  }
  std::vector<ff::FieldValue> values;
  for (const auto& [field, value] : own.values) values.push_back({field, value});
  env.Insert(table, values);
  const Snapshot before = TakeSnapshot(env);

  EXPECT_EQ(env.Press(StepsFrom({source()})), RunOutcome::Completed);
  EXPECT_EQ(env.view.lines, StepLog(source(), End::Stamped));
  EXPECT_EQ(env.Release(), TargetOf(source()));
  ExpectStepWork(env, source(), before, {.unjudged = {table}});
  std::vector<Values> rows = before.at(table).rows;
  const ff::DataDictionary dictionary = env.Dictionary(table);
  for (std::size_t i = 1; i < rights.size(); ++i)
    rows.push_back(RowOf(dictionary, rights[i].values));
  std::vector<Values> after;
  for (const ff::Row& row : env.Rows(table)) after.push_back(row.values);
  EXPECT_EQ(after, rows);
}

INSTANTIATE_TEST_SUITE_P(Steps, RightAlreadyThere, ::testing::Values("4.01", "4.37"),
                         [](const auto& info) { return CaseName(info.param); });

// --- PRP_EDT of step 4.29 ------------------------------------------------------

// PRP_EDT is appended last only where the repricing items lack it, and
// never decides the stamp: a probe hit on any of the other fields does.
struct EditFieldCase {
  const char* source;
  const char* name;
  std::vector<ff::FieldDescriptor> present;  // added before the press
  End end;
};

void PrintTo(const EditFieldCase& c, std::ostream* os) { *os << c.name; }

const EditFieldCase kEditFieldCases[] = {
    {"4.29", "PresentAlone", {{"PRP_EDT", ff::FieldType::Boolean}}, kStamped},
    {"4.29", "AbsentWithAProbeHit", {ChainField("PRP0001", "PRP_NC1")}, kWithheld},
    {"4.29",
     "PresentWithAProbeHit",
     {{"PRP_EDT", ff::FieldType::Boolean}, ChainField("PRP0001", "PRP_STP")},
     kWithheld},
};

class RepricingEditField : public StepTest<EditFieldCase> {};

TEST_P(RepricingEditField, IsAddedLastOnlyWhereMissing) {
  const EditFieldCase& c = GetParam();
  const std::string table = "PRP0001";
  ASSERT_EQ(env.Dictionary(table).FieldIndex("PRP_EDT"), -1);
  for (const ff::FieldDescriptor& field : c.present)
    env.AddField(table, field.name, field.type, field.units);
  const Snapshot before = TakeSnapshot(env);

  EXPECT_EQ(env.Press(StepsFrom({c.source})), OutcomeOf(c.end));
  const std::size_t repricingSuccess = 4;
  EXPECT_EQ(
      env.view.lines,
      StepLog(c.source, c.end, {.leftOut = {c.end == End::Withheld ? repricingSuccess : kNoLine}}));
  EXPECT_EQ(env.Release(), ReleaseAfter(c.source, c.end));
  ExpectStepWork(env, c.source, before,
                 {.end = c.end,
                  .asTheyWere = c.end == End::Withheld ? std::set<std::string>{table}
                                                       : std::set<std::string>{}});
}

INSTANTIATE_TEST_SUITE_P(Step429, RepricingEditField, ::testing::ValuesIn(kEditFieldCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A probe hit later in a press ----------------------------------------------

using ProbeHitOf = SampleTest;

// The flag of the restructure attempted in step 4.36 does not carry over to
// step 4.37 when that step's probe finds ORG_POR: no right is seeded, and
// the press ends there.
TEST_F(ProbeHitOf, Step437AfterAnEarlierStepOfThePressSeedsNothing) {
  env.CarryTo("4.36");
  AddChainField(env, "ORG0000", "ORG_POR");
  const std::size_t rights = env.Rows("URT0000").size();

  EXPECT_EQ(env.Press(), RunOutcome::Withheld);
  std::vector<std::string> expected = StepLog("4.36", End::Stamped);
  for (const std::string& line : StepLines("4.37", End::Withheld, {.leftOut = {2, 3, 4}}))
    expected.push_back(line);
  EXPECT_EQ(env.view.lines, expected);
  EXPECT_EQ(env.Rows("URT0000").size(), rights);
  EXPECT_EQ(env.Release(), "4.37");
}

}  // namespace
}  // namespace zelvan::testing
