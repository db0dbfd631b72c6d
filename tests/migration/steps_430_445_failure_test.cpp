// Failure paths of steps 4.30 to 4.45, as tables of cases, the failed
// restructure before the code-list counter, and the deposit field of the
// rental invoices at a second press.
#include <gtest/gtest.h>

#include "tests/migration/normal_log.h"
#include "tests/migration/steps_416_430_checks.h"

namespace zelvan::testing {
namespace {

using ff::FieldType;

// The first `count` normal lines of the step leaving `source`, after the
// release line of a press that finds `source`.
std::vector<std::string> NormalLinesUpTo(const std::string& source, std::size_t count) {
  const std::vector<std::string>& step = NormalLogBySource().at(source);
  std::vector<std::string> lines = {"Aktualní verze je " + source};
  lines.insert(lines.end(), step.begin(), step.begin() + std::min(count, step.size()));
  return lines;
}

// A test name from a source release and a table: "v430_CIS0001".
std::string CaseName(const std::string& source, const char* table) {
  std::string name = "v" + source.substr(0, 1) + source.substr(2);
  return table ? name + "_" + table : name;
}

// --- A refused restructure logs its failure line and still stamps ------------

struct RefusedRestructure {
  const char* source;
  const char* table;
  ff::FaultPoint fault;
  std::size_t successLineAt;  // position of the replaced line among the step's lines
  const char* failureLine;
};

class RefusedRestructureTest : public ::testing::TestWithParam<RefusedRestructure> {};

TEST_P(RefusedRestructureTest, LogsTheFailureLineAndStamps) {
  const RefusedRestructure& refused = GetParam();
  UpgradeEnv env;
  env.CarryTo(refused.source);
  EnsureRow(env, refused.table);
  const ff::DataDictionary before = env.Dictionary(refused.table);
  env.InjectFault(refused.fault);

  EXPECT_EQ(env.Press(StepsFrom({refused.source})), RunOutcome::Completed);
  std::vector<std::string> expected = NormalLinesUpTo(refused.source, 99);
  expected.at(1 + refused.successLineAt) = refused.failureLine;
  EXPECT_EQ(env.view.lines, expected);
  EXPECT_EQ(env.Release(), TargetOf(refused.source));
  // A refused request leaves the table as it was; after a failed status
  // query the server's task may still finish, so its table is not judged.
  if (refused.fault == ff::FaultPoint::Restructure)
    ExpectExtended(before, env.Dictionary(refused.table), {}, {});
}

INSTANTIATE_TEST_SUITE_P(
    Steps430To445, RefusedRestructureTest,
    ::testing::Values(
        RefusedRestructure{"4.30", "CIS0001", ff::FaultPoint::Restructure, 8,
                           "Chyba při aktualizaci tabulky číselníku."},
        RefusedRestructure{"4.31", "PBP0001", ff::FaultPoint::Restructure, 4,
                           "Chyba při aktualizaci tabulky blokace položky."},
        RefusedRestructure{"4.32", "PBP0001", ff::FaultPoint::TaskStatus, 4,
                           "Chyba při aktualizaci tabulky blokace položky."},
        RefusedRestructure{"4.34", "TPL0001", ff::FaultPoint::Restructure, 2,
                           "Chyba při aktualizaci tabulky kalendáře."},
        RefusedRestructure{"4.36", "PPH0001", ff::FaultPoint::Restructure, 2,
                           "Chyba při aktualizaci tabulky hlaviček poškození materiálu půjčovny."},
        // The restructure was attempted, so the right is seeded all the same.
        RefusedRestructure{"4.37", "ORG0000", ff::FaultPoint::Restructure, 2,
                           "Chyba při aktualizaci tabulky vnitřních jednotek půjčovny."},
        RefusedRestructure{"4.39", "EXP0001", ff::FaultPoint::TaskStatus, 2,
                           "Chyba při aktualizaci tabulky pobočky (POS) klienta."},
        RefusedRestructure{"4.41", "SKP0001", ff::FaultPoint::Restructure, 2,
                           "Chyba při aktualizaci tabulky zápůjček (SKP)."},
        RefusedRestructure{"4.42", "SKP0001", ff::FaultPoint::Restructure, 2,
                           "Chyba při aktualizaci tabulky zápůjček (SKP)."},
        // The rental invoices fail; the internal ones are still changed.
        RefusedRestructure{"4.43", "FAN0001", ff::FaultPoint::Restructure, 2,
                           "Chyba při aktualizaci tabulky nájemních faktur."},
        RefusedRestructure{"4.44", "FAL0001", ff::FaultPoint::Restructure, 2,
                           "Chyba při aktualizaci tabulky volných faktur."}),
    [](const auto& info) { return CaseName(info.param.source, info.param.table); });

// --- A failed creation ends the run ------------------------------------------

struct FailedCreation {
  const char* source;
  const char* blocker;  // a different table of this name already there, or null: a refused create
  std::size_t linesBefore;  // normal lines logged before the failure line
  const char* failureLine;
  std::vector<std::string> created;  // earlier tables of the step, left in place
  std::vector<std::string> notCreated;
};

class FailedCreationTest : public ::testing::TestWithParam<FailedCreation> {};

TEST_P(FailedCreationTest, LogsTheFailureLineAndShowsTheBox) {
  const FailedCreation& failed = GetParam();
  UpgradeEnv env;
  env.CarryTo(failed.source);
  if (failed.blocker)
    env.CreateTable(failed.blocker, {{"XXX_XXX", FieldType::String, 1}});
  else
    env.InjectFault(ff::FaultPoint::CreateTable);

  EXPECT_EQ(env.Press(), RunOutcome::Failed);
  std::vector<std::string> expected = NormalLinesUpTo(failed.source, failed.linesBefore);
  expected.push_back(failed.failureLine);
  EXPECT_EQ(env.view.lines, expected);
  EXPECT_EQ(env.view.errors, std::vector<std::string>{kRunErrorBox});
  EXPECT_EQ(env.Release(), failed.source);
  for (const std::string& table : failed.created) EXPECT_TRUE(env.HasTable(table)) << table;
  for (const std::string& table : failed.notCreated) EXPECT_FALSE(env.HasTable(table)) << table;
}

INSTANTIATE_TEST_SUITE_P(
    Steps430To445, FailedCreationTest,
    ::testing::Values(
        FailedCreation{"4.30",
                       nullptr,
                       2,
                       "Generování tabulky IHP neúspěšné. ",
                       {},
                       {"IHP0001", "IPP0001", "ISP0001"}},
        FailedCreation{
            "4.30", "IPP0001", 4, "Generování tabulky IPP neúspěšné.", {"IHP0001"}, {"ISP0001"}},
        FailedCreation{
            "4.30", "ISP0001", 6, "Generování tabulky ISP neúspěšné.", {"IHP0001", "IPP0001"}, {}},
        FailedCreation{"4.31", nullptr, 2, "Generování tabulky PPH neúspěšné. ", {}, {"PPH0001"}},
        FailedCreation{
            "4.32", nullptr, 2, "Generování tabulky OPR0000 neúspěšné. ", {}, {"OPR0000"}},
        FailedCreation{"4.33", nullptr, 2, "Generování tabulky TPL neúspěšné. ", {}, {"TPL0001"}},
        FailedCreation{
            "4.38", nullptr, 1, "Generování tabulky HKA neúspěšné. ", {}, {"HKA0001", "HKP0001"}},
        FailedCreation{"4.38", "HKP0001", 3, "Generování tabulky HKP neúspěšné.", {"HKA0001"}, {}},
        FailedCreation{"4.40", nullptr, 1, "Generování tabulky NFA neúspěšné. ", {}, {"NFA0001"}}),
    [](const auto& info) { return CaseName(info.param.source, info.param.blocker); });

// --- The code-list counter -----------------------------------------------------

TEST(Step435, AFailedRestructureEndsTheRunWhenTheCounterIsWritten) {
  UpgradeEnv env;
  env.CarryTo("4.35");
  EnsureRow(env, "CIS0001");
  env.InjectFault(ff::FaultPoint::Restructure);
  EXPECT_EQ(env.Press(), RunOutcome::Failed);
  EXPECT_EQ(env.view.lines,
            Lines({"Aktualní verze je 4.35", "Verze 4.35 nalezena.",
                   "Aktualizuji tabulku číselníku.", "Chyba při aktualizaci tabulky číselníku."}));
  EXPECT_EQ(env.view.errors, std::vector<std::string>{kRunErrorBox});
  EXPECT_EQ(env.Release(), "4.35");
}

// --- The deposit field: a Double in FAN, a Boolean in FAI --------------------

TEST(Step443, RentalInvoicesChangedWhileTheInternalOnesWithholdAtEveryPress) {
  UpgradeEnv env;
  env.CarryTo("4.43");
  env.AddField("FAI0001", "HLA_ZAL", FieldType::Boolean);
  const ff::DataDictionary rentalBefore = env.Dictionary("FAN0001");
  EXPECT_EQ(env.Press(), RunOutcome::Withheld);
  EXPECT_EQ(env.Release(), "4.43");
  ExpectExtended(rentalBefore, env.Dictionary("FAN0001"), {{"HLA_ZAL", FieldType::Double}}, {});

  const ff::DataDictionary rentalAfter = env.Dictionary("FAN0001");
  const ff::DataDictionary internalAfter = env.Dictionary("FAI0001");
  EXPECT_EQ(env.Press(), RunOutcome::Withheld);
  EXPECT_EQ(env.view.lines, Lines({"Aktualní verze je 4.43", "Verze 4.43 nalezena.",
                                   "Aktualizuji tabulku nájemních faktur půjčovny.",
                                   "Aktualizuji tabulku nájemních faktur interních půjčovny.",
                                   "Chyba - přechod na 4.44 nedokončen úspěšně"}));
  ExpectExtended(rentalAfter, env.Dictionary("FAN0001"), {}, {});
  ExpectExtended(internalAfter, env.Dictionary("FAI0001"), {}, {});
}

}  // namespace
}  // namespace zelvan::testing
