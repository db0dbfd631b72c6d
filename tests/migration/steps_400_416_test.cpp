// Steps 4.00 -> 4.16 on the sample database: a press after a failed creation.
#include <gtest/gtest.h>

#include "tests/migration/step_fixture.h"

namespace zelvan::testing {
namespace {

// A press after a failed second creation runs the step again from its
// start: the table the failed press created is created again unchanged.
TEST(StepCreationRetry, ASecondPressCompletesTheStep) {
  UpgradeEnv reference;
  reference.CarryTo("4.13");
  UpgradeEnv env;
  env.CarryTo("4.12");
  env.CreateTable("VSP0001", {{"XXX_XXX", ff::FieldType::Int32}});
  ASSERT_EQ(env.Press(StepsFrom({"4.12"})), RunOutcome::Failed);
  ASSERT_TRUE(env.HasTable("INT0001"));
  env.Insert("INT0001", {{"INT_NA1", std::string("Sklad")}});
  // The occupant gives way to a table of the step's own layout.
  Rebuild(env, "VSP0001",
          [&](const ff::DataDictionary&) { return reference.Dictionary("VSP0001"); });

  EXPECT_EQ(env.Press(StepsFrom({"4.12"})), RunOutcome::Completed);
  EXPECT_EQ(env.view.lines,
            Lines({"Aktualní verze je 4.12", "Verze 4.12 nalezena.",
                   "Generování tabulky dokončeno.", "Generování tabulky dokončeno.",
                   "Přechod na 4.13 dokončen úspěšně"}));
  EXPECT_EQ(env.Release(), "4.13");
  EXPECT_EQ(env.Rows("INT0001").size(), 1u);
}

}  // namespace
}  // namespace zelvan::testing
