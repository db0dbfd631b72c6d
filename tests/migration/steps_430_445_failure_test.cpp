// The deposit field of the rental invoices, step 4.43, at a second press.
#include <gtest/gtest.h>

#include "tests/migration/normal_log.h"
#include "tests/migration/steps_416_430_checks.h"

namespace zelvan::testing {
namespace {

using ff::FieldType;

// --- The deposit field: a Double in FAN, a Boolean in FAI --------------------

TEST(Step443, RentalInvoicesChangedWhileTheInternalOnesWithholdAtEveryPress) {
  UpgradeEnv env;
  env.CarryTo("4.43");
  // The internal invoices already hold the field that the step is to add to them, so the press is
  // withheld and the release stays at 4.43.
  env.AddField("FAI0001", "HLA_ZAL", FieldType::Boolean);
  const ff::DataDictionary rentalBefore = env.Dictionary("FAN0001");
  EXPECT_EQ(env.Press(), RunOutcome::Withheld);
  EXPECT_EQ(env.Release(), "4.43");
  // The rental invoices keep their new Double although the step was withheld, so the next press
  // starts from 4.43 with this half already done.
  ExpectExtended(rentalBefore, env.Dictionary("FAN0001"), {{"HLA_ZAL", FieldType::Double}}, {});

  // Both layouts are taken after the first press, so the empty lists below mean that the second
  // one adds nothing, although its log still names both tables.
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
