// Failures of steps 4.16 to 4.30: which of them withhold the stamp, which
// let it through, and which end the run.
#include <gtest/gtest.h>

#include <optional>

#include "tests/migration/steps_416_430_checks.h"

namespace zelvan::testing {
namespace {

using ff::FaultPoint;
using ff::FieldType;
using LogLines = std::vector<std::string>;

// --- A server call fails ----------------------------------------------------

struct FaultCase {
  // Becomes the test's name, so it must be unique and made of letters, digits or underscores. The
  // source can't serve here, because several cases share one.
  std::string name;
  // The database is carried to this release without the fault; only the press under test meets it.
  std::string source;
  // This picks which of several like calls fails. In 4.17 the opening line leads to a failure on
  // ODH0001, the line for ODH to one on ODP0001, and the line for ODP to one on ODS0000.
  std::string trigger;  // the fault is armed once this line is logged
  // The kind of server call that fails. Creations, restructures and the status query of a task are
  // covered.
  FaultPoint point;
  // The step's lines without the release line, which PressLog adds. In the Failed cases the list
  // stops at the line about the failure, with no closing line for the step.
  LogLines lines;
  // Also decides the other expectations. Completed means the new release and no error box,
  // Withheld the old release and no error box, Failed the old release and the error box.
  RunOutcome outcome;
  // Left empty, it skips the layout comparison, as in the cases where a creation or the status
  // query fails.
  std::string unchanged{};             // a table the failure leaves as it was
  // Tables created before the failure stay: nothing takes them back when the run ends.
  std::vector<std::string> present{};  // tables there after the run
  // The table whose creation failed and those the step would have created after it.
  std::vector<std::string> absent{};   // tables not there after the run
};

// In the steps that alter two tables, the second alone decides the stamp. In 4.19 a refused change
// to SOR0001 is logged, yet ODH0001 is still updated and the press ends as Completed at 4.20; a
// refused change to ODH0001 withholds the stamp. Steps 4.23, 4.26, 4.28 and 4.29 follow the same
// pattern. These cases also rely on the fault hitting a single call, since the second restructure
// of the same press has to succeed. Failed creations, in 4.17 and 4.27, end the run instead.
const FaultCase kFaults[] = {
    {"SupplierIndexRefused", "4.16", "Verze 4.16 nalezena.", FaultPoint::Restructure,
     {"Verze 4.16 nalezena.", "Aktualizuji tabulku dodavatelů ",
      "Chyba při aktualizaci tabulky dodavatelů.", "Chyba - přechod na 4.17 nedokončen úspěšně"},
     RunOutcome::Withheld, "DOD0001"},
    {"OrderHeadersNotCreated", "4.17", "Verze 4.17 nalezena.", FaultPoint::CreateTable,
     {"Verze 4.17 nalezena.", "Generování tabulky ODH neúspěšné."},
     RunOutcome::Failed, "", {}, {"ODH0001", "ODP0001", "ODS0000"}},
    {"OrderItemsNotCreated", "4.17", "Generování tabulky ODH dokončeno.", FaultPoint::CreateTable,
     {"Verze 4.17 nalezena.", "Generování tabulky ODH dokončeno.",
      "Generování tabulky ODP neúspěšné."},
     RunOutcome::Failed, "", {"ODH0001"}, {"ODP0001", "ODS0000"}},
    {"OrderCodesNotCreated", "4.17", "Generování tabulky ODP dokončeno.", FaultPoint::CreateTable,
     {"Verze 4.17 nalezena.", "Generování tabulky ODH dokončeno.",
      "Generování tabulky ODP dokončeno.", "Generování tabulky ODS neúspěšné."},
     RunOutcome::Failed, "", {"ODH0001", "ODP0001"}, {"ODS0000"}},
    {"OrderItemStatusQueryFails", "4.18", "Verze 4.18 nalezena.", FaultPoint::TaskStatus,
     {"Verze 4.18 nalezena.", "Aktualizuji tabulku dodav. objednávky položky ",
      "Chyba při aktualizaci tabulky dodavatelských objednávek položky .",
      "Chyba - přechod na 4.19 nedokončen úspěšně"},
     RunOutcome::Withheld},
    {"AssortmentPricesRefused", "4.19", "Verze 4.19 nalezena.", FaultPoint::Restructure,
     {"Verze 4.19 nalezena.", "Aktualizuji tabulku sortimentu skladu ",
      "Chyba při aktualizaci tabulky sortimentu skladu .",
      "Aktualizuji tabulku objednávky dodavatelů hlavičky ",
      "Tabulka objednávky dodavatelů hlavičky aktualizována.",
      "Přechod na 4.20 dokončen úspěšně"},
     RunOutcome::Completed, "SOR0001"},
    {"OrderStatusIndexRefused", "4.19", "Tabulka sortimentu aktualizována.",
     FaultPoint::Restructure,
     {"Verze 4.19 nalezena.", "Aktualizuji tabulku sortimentu skladu ",
      "Tabulka sortimentu aktualizována.", "Aktualizuji tabulku objednávky dodavatelů hlavičky ",
      "Chyba při aktualizaci tabulky bjednávky dodavatelů hlavičky.",
      "Chyba - přechod na 4.20 nedokončen úspěšně"},
     RunOutcome::Withheld, "ODH0001"},
    {"OwnerFieldsRefused", "4.21", "Verze 4.21 nalezena.", FaultPoint::Restructure,
     {"Verze 4.21 nalezena.", "Aktualizuji tabulku vlastníka ",
      "Chyba při aktualizaci tabulky vlastníka .", "Chyba - přechod na 4.22 nedokončen úspěšně"},
     RunOutcome::Withheld, "VLA0000"},
    {"AssortmentIndexesRefused", "4.23", "Verze 4.23 nalezena.", FaultPoint::Restructure,
     {"Verze 4.23 nalezena.", "Aktualizuji tabulku sortimentu skladu ",
      "Chyba při aktualizaci tabulky sortimentu skladu .",
      "Aktualizuji tabulku objednávky dodavatelů hlavičky ",
      "Tabulka objednávky dodavatelů hlavičky aktualizována.",
      "Přechod na 4.24 dokončen úspěšně"},
     RunOutcome::Completed, "SOR0001"},
    {"OrderHeaderRebuildRefused", "4.23", "Tabulka sortimentu aktualizována.",
     FaultPoint::Restructure,
     {"Verze 4.23 nalezena.", "Aktualizuji tabulku sortimentu skladu ",
      "Tabulka sortimentu aktualizována.", "Aktualizuji tabulku objednávky dodavatelů hlavičky ",
      "Chyba při aktualizaci tabulky bjednávky dodavatelů hlavičky.",
      "Chyba - přechod na 4.24 nedokončen úspěšně"},
     RunOutcome::Withheld, "ODH0001"},
    {"AssortmentMipRefused", "4.24", "Verze 4.24 nalezena.", FaultPoint::Restructure,
     {"Verze 4.24 nalezena.", "Aktualizuji tabulku sortimentu skladu ",
      "Chyba při aktualizaci tabulky sortimentu skladu .",
      "Chyba - přechod na 4.25 nedokončen úspěšně"},
     RunOutcome::Withheld, "SOR0001"},
    // The first message row then sets the missing MSG_POP, which ends the run.
    {"MessagePurposeRefused", "4.25", "Verze 4.25 nalezena.", FaultPoint::Restructure,
     {"Verze 4.25 nalezena.", "Aktualizuji tabulku statického textu ",
      "Chyba při aktualizaci tabulky statického textu ."},
     RunOutcome::Failed, "MSG0000"},
    {"RentalInvoiceRefused", "4.26", "Verze 4.26 nalezena.", FaultPoint::Restructure,
     {"Verze 4.26 nalezena.", "Aktualizuji nájemních faktur ",
      "Chyba při aktualizaci tabulky nájemních faktur.", "Aktualizuji interních nájemních faktur ",
      "Tabulka interních nájemních faktur aktualizována.", "Přechod na 4.27 dokončen úspěšně"},
     RunOutcome::Completed, "FAN0001"},
    {"InternalRentalInvoiceRefused", "4.26", "Tabulka nájemních faktur aktualizována.",
     FaultPoint::Restructure,
     {"Verze 4.26 nalezena.", "Aktualizuji nájemních faktur ",
      "Tabulka nájemních faktur aktualizována.", "Aktualizuji interních nájemních faktur ",
      "Chyba při aktualizaci tabulky interních nájemních faktur .",
      "Chyba - přechod na 4.27 nedokončen úspěšně"},
     RunOutcome::Withheld, "FAI0001"},
    {"RepricingHeadersNotCreated", "4.27", "Generování tabulky hlaviček precenění půjčovny.",
     FaultPoint::CreateTable,
     {"Verze 4.27 nalezena.", "Generování tabulky hlaviček precenění půjčovny.",
      "Generování tabulky PNH neúspěšné. "},
     RunOutcome::Failed, "", {}, {"PNH0001", "PNP0001"}},
    {"RepricingItemsNotCreated", "4.27", "Generování tabulky položek precenění půjčovny.",
     FaultPoint::CreateTable,
     {"Verze 4.27 nalezena.", "Generování tabulky hlaviček precenění půjčovny.",
      "Generování tabulky PNH dokončeno ", "Generování tabulky položek precenění půjčovny.",
      "Generování tabulky PNP neúspěšné."},
     RunOutcome::Failed, "", {"PNH0001"}, {"PNP0001"}},
    {"OfferHeaderRefused", "4.28", "Verze 4.28 nalezena.", FaultPoint::Restructure,
     {"Verze 4.28 nalezena.", "Aktualizuji tabulku nabídky hlavičky ",
      "Chyba při aktualizaci tabulky nabídky hlavičky.", "Aktualizuji tabulku nabídky položky ",
      "Tabulka nabídky položky aktualizována.", "Přechod na 4.29 dokončen úspěšně"},
     RunOutcome::Completed, "NAH0001"},
    {"OfferItemRefused", "4.28", "Tabulka hlaviček nabídky hlavičky.", FaultPoint::Restructure,
     {"Verze 4.28 nalezena.", "Aktualizuji tabulku nabídky hlavičky ",
      "Tabulka hlaviček nabídky hlavičky.", "Aktualizuji tabulku nabídky položky ",
      "Chyba při aktualizaci nabídky položky.", "Chyba - přechod na 4.29 nedokončen úspěšně"},
     RunOutcome::Withheld, "NAP0001"},
    {"RepricingHeaderRefused", "4.29", "Verze 4.29 nalezena.", FaultPoint::Restructure,
     {"Verze 4.29 nalezena.", "Aktualizuji tabulku přecenění hlavičky ",
      "Chyba při aktualizaci tabulky hlavičky přecenění.", "Aktualizuji tabulku přecenění položky ",
      "Tabulka precení položky aktualizována.", "Přechod na 4.30 dokončen úspěšně"},
     RunOutcome::Completed, "PRH0001"},
    {"RepricingItemRefused", "4.29", "Tabulka hlaviček přecení aktualizována.",
     FaultPoint::Restructure,
     {"Verze 4.29 nalezena.", "Aktualizuji tabulku přecenění hlavičky ",
      "Tabulka hlaviček přecení aktualizována.", "Aktualizuji tabulku přecenění položky ",
      "Chyba při aktualizaci přecenění položky.", "Chyba - přechod na 4.30 nedokončen úspěšně"},
     RunOutcome::Withheld, "PRP0001"},
};

// Carries no state of its own; the environment and the failing view are local to each test.
class Fault : public ::testing::TestWithParam<FaultCase> {};

// One press with one failing call. The outcome in the case then determines the expected error box
// and release, so these three can't contradict each other in the table.
TEST_P(Fault, LogsItsLineAndStampsOrEndsAsTheStepSays) {
  const FaultCase& c = GetParam();
  UpgradeEnv env;
  env.CarryTo(c.source);
  // Optional because not every case names a table to compare; an empty value turns the check below
  // off.
  std::optional<ff::DataDictionary> before;
  // Has to be read before the press, as afterwards there is nothing left to compare with.
  if (!c.unchanged.empty()) before = env.Dictionary(c.unchanged);

  // Created only after CarryTo and passed to this press alone, so the steps that prepare the
  // database don't run through it.
  FaultAfterLineView view(env, c.trigger, c.point);
  // The press reports to the view given here, which is why the checks below read view.lines and
  // view.errors and not env.view.
  EXPECT_EQ(PressWith(env, view, StepsFrom({c.source})), c.outcome);
  EXPECT_EQ(view.lines, PressLog(c.source, c.lines));
  // A withheld stamp shows only in the log; the error box belongs to a run that ended early.
  EXPECT_EQ(view.errors, c.outcome == RunOutcome::Failed ? LogLines{kRunErrorBox} : LogLines{});
  // For "4.19" a Completed case must read "4.20", even if one of its tables was refused; in the
  // other two outcomes the release stays "4.19", so the same step can be pressed again.
  EXPECT_EQ(env.Release(), c.outcome == RunOutcome::Completed ? TargetOf(c.source) : c.source);
  if (before) {
    // Compares the layout only, not the rows. It proves that a refused restructure left no part of
    // the new fields or indexes behind.
    EXPECT_TRUE(env.Dictionary(c.unchanged).SameLayout(*before)) << c.unchanged;
  }
  // Together the two lists fix the point where the step stopped. For OrderItemsNotCreated, ODH0001
  // must exist while ODP0001 and ODS0000 must not.
  for (const std::string& table : c.present) EXPECT_TRUE(env.HasTable(table)) << table;
  for (const std::string& table : c.absent) EXPECT_FALSE(env.HasTable(table)) << table;
}

// Uses the case's own name, giving for instance
// Steps416To430/Fault.LogsItsLineAndStampsOrEndsAsTheStepSays/OfferItemRefused.
INSTANTIATE_TEST_SUITE_P(Steps416To430, Fault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zelvan::testing
