// The whole chain: one press carries a 4.00 sample to 4.45, for the default
// store and for another one, and leaves every table it touches in its 4.45
// layout.
#include <gtest/gtest.h>

#include "tests/migration/normal_log.h"
#include "tests/support/layout_check.h"
#include "tests/support/upgrade_env.h"
#include "tools/verify/verify.h"

namespace zelvan::testing {
namespace {

// The lookup holds `env` by reference, so it must not outlive it. An absent table gives nullopt,
// which is what the layout check reports as "table missing".
verify::DictionaryLookup LookupIn(UpgradeEnv& env) {
  return [&env](const std::string& table) {
    return env.HasTable(table) ? std::optional(env.Dictionary(table)) : std::nullopt;
  };
}

class ChainTest : public ::testing::TestWithParam<std::string> {};

// The layout is checked twice, once through the environment's own dictionaries and once by the
// verifier given only the database path. Both must find no difference.
TEST_P(ChainTest, OnePressCarriesA400SampleTo445) {
  const std::string store = GetParam();
  UpgradeEnv env{EnvOptions{.store = store}};
  EXPECT_EQ(env.Press(), RunOutcome::Completed);
  EXPECT_EQ(env.view.lines, NormalPressLog("4.00", "4.00", "4.45"));
  EXPECT_TRUE(env.view.errors.empty());
  EXPECT_EQ(env.Release(), "4.45");

  EXPECT_EQ(verify::CompareLayout(LookupIn(env), store), std::vector<std::string>{});
  const verify::Report report = verify::VerifyDatabase(env.dbPath(), store);
  EXPECT_EQ(report.release, "4.45");
  EXPECT_EQ(verify::DifferenceLines(report), std::vector<std::string>{});
}

// The store number becomes part of the test name, as in "store0001".
INSTANTIATE_TEST_SUITE_P(Stores, ChainTest, ::testing::Values("0001", "0002"),
                         [](const auto& info) { return "store" + info.param; });

// The check finds what an unfinished or altered database lacks.
TEST(ChainLayout, ReportsEveryMissingChange) {
  // Stopping at 4.44 leaves out the last step, so the stamp and the HLA_TYP field are reported.
  // The extra HKA_XXX makes 4 fields where 3 are expected, which shows that surplus fields count
  // as differences too.
  UpgradeEnv env;
  env.CarryTo("4.44");
  env.AddField("HKA0001", "HKA_XXX", ff::FieldType::Double);
  const verify::Report report = verify::VerifyDatabase(env.dbPath());
  EXPECT_EQ(report.release, "4.44");
  EXPECT_EQ(verify::DifferenceLines(report),
            Lines({"VLA_VER reads \"4.44\", expected \"4.45\"",
                   "FAL0001: field missing: HLA_TYP String 1", "HKA0001: 4 fields, expected 3"}));
}

// At 4.23 many later changes are still to come, so the test looks for three chosen lines in the
// report and does not compare the whole list.
TEST(ChainLayout, ReportsMissingTablesAndIndexes) {
  UpgradeEnv env;
  env.CarryTo("4.23");
  const std::vector<std::string> differences = verify::CompareLayout(LookupIn(env), "0001");
  for (const char* expected : {"IHP0001: table missing", "NFA0001: table missing",
                               "SOR0001: index missing: POZ \"dle sor_poz\" keys 22 duplicates "
                               "ascending case-insensitive"})
    EXPECT_NE(std::find(differences.begin(), differences.end(), expected), differences.end())
        << expected;
}

}  // namespace
}  // namespace zelvan::testing
