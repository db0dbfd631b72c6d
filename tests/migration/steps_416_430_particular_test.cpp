// Steps 4.16 to 4.30 run again over their own work.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "tests/migration/steps_416_430_checks.h"

namespace zelvan::testing {
namespace {

using ff::FaultPoint;
using ff::FieldType;
using LogLines = std::vector<std::string>;

int RowsWithKey(UpgradeEnv& env, const std::string& table, const std::string& field,
                const std::string& key) {
  const int position = env.Dictionary(table).FieldIndex(field);
  int count = 0;
  for (const ff::Row& row : env.Rows(table))
    if (row.values.at(position) == ff::Value(key)) ++count;
  return count;
}

// --- A step run again over its own work -------------------------------------

struct KeyCount {
  std::string table, field, key;
  int count;
};

struct RerunCase {
  std::string source;
  LogLines lines;
  RunOutcome outcome;
  std::vector<KeyCount> rows{};  // how many rows hold a key afterwards
};

const RerunCase kReruns[] = {
    // The dictionary refuses a second index "FIR".
    {"4.16",
     {"Verze 4.16 nalezena.", "Aktualizuji tabulku dodavatelů ",
      "Chyba při aktualizaci tabulky dodavatelů.", "Chyba - přechod na 4.17 nedokončen úspěšně"},
     RunOutcome::Withheld},
    // The created tables are there already, with the same layout.
    {"4.17",
     {"Verze 4.17 nalezena.", "Generování tabulky ODH dokončeno.",
      "Generování tabulky ODP dokončeno.", "Generování tabulky ODS dokončeno.",
      "Přechod na 4.18 dokončen úspěšně"},
     RunOutcome::Completed},
    // Rows are appended again without looking.
    {"4.20",
     {"Verze 4.20 nalezena.", "Aktualizuji tabulku systémových hlášek ",
      "Přechod na 4.21 dokončen úspěšně"},
     RunOutcome::Completed,
     {{"MSG0000", "MSG_CIS", "005", 2}}},
    // The price lists are appended again; the unique rights index refuses
    // the second "046", which ends the run.
    {"4.22",
     {"Verze 4.22 nalezena.", "Aktualizuji tabulku ceníků "},
     RunOutcome::Failed,
     {{"CEN0000", "CEN_KOD", "F", 2}, {"CEN0000", "CEN_KOD", "G", 2},
      {"URT0000", "URT_KOD", "046", 1}}},
    // The price fields are found; the index "STA" is refused.
    {"4.19",
     {"Verze 4.19 nalezena.", "Aktualizuji tabulku sortimentu skladu ",
      "Aktualizuji tabulku objednávky dodavatelů hlavičky ",
      "Chyba při aktualizaci tabulky bjednávky dodavatelů hlavičky.",
      "Chyba - přechod na 4.20 nedokončen úspěšně"},
     RunOutcome::Withheld},
    // The assortment indexes are refused; the rebuild alone decides.
    {"4.23",
     {"Verze 4.23 nalezena.", "Aktualizuji tabulku sortimentu skladu ",
      "Chyba při aktualizaci tabulky sortimentu skladu .",
      "Aktualizuji tabulku objednávky dodavatelů hlavičky ",
      "Tabulka objednávky dodavatelů hlavičky aktualizována.",
      "Přechod na 4.24 dokončen úspěšně"},
     RunOutcome::Completed},
};

class Rerun : public ::testing::TestWithParam<RerunCase> {};

TEST_P(Rerun, MeetsItsOwnWork) {
  const RerunCase& c = GetParam();
  UpgradeEnv env;
  env.CarryTo(TargetOf(c.source));
  env.SetRelease(c.source);

  EXPECT_EQ(env.Press(StepsFrom({c.source})), c.outcome);
  EXPECT_EQ(env.view.lines, PressLog(c.source, c.lines));
  EXPECT_EQ(env.view.errors,
            c.outcome == RunOutcome::Failed ? LogLines{kRunErrorBox} : LogLines{});
  EXPECT_EQ(env.Release(), c.outcome == RunOutcome::Completed ? TargetOf(c.source) : c.source);
  for (const KeyCount& key : c.rows)
    EXPECT_EQ(RowsWithKey(env, key.table, key.field, key.key), key.count) << key.table << " " << key.key;
}

INSTANTIATE_TEST_SUITE_P(Steps416To430, Rerun, ::testing::ValuesIn(kReruns),
                         [](const auto& info) {
                           std::string name = "From" + info.param.source;
                           name.erase(name.find('.'), 1);
                           return name;
                         });

TEST(Step417, PressAfterAFailedCreationFinishesTheStep) {
  UpgradeEnv env;
  env.CarryTo("4.17");
  FaultAfterLineView failing(env, "Generování tabulky ODH dokončeno.", FaultPoint::CreateTable);
  ASSERT_EQ(PressWith(env, failing, StepsFrom({"4.17"})), RunOutcome::Failed);

  EXPECT_EQ(env.Press(StepsFrom({"4.17"})), RunOutcome::Completed);
  EXPECT_EQ(env.view.lines.back(), "Přechod na 4.18 dokončen úspěšně");
  EXPECT_EQ(env.Release(), "4.18");
  EXPECT_TRUE(env.HasTable("ODS0000"));
}

}  // namespace
}  // namespace zelvan::testing
