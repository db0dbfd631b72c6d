// A step whose restructure of a table is refused: by the server (a fault
// armed just before it), by a status query that fails, or by the dictionary
// (what the step adds is there already in a form its probes do not see).
// The step logs its failure line in place of the success line, leaves the
// table as it was and stamps, withholds or ends the run as it documents;
// its other changes are made all the same.
#include <gtest/gtest.h>

#include "tests/migration/step_fixture.h"

namespace zelvan::testing {
namespace {

using ff::FaultPoint;

// How the restructure is refused.
struct Refusal {
  const char* name;
  std::optional<FaultPoint> fault;  // armed once the line before the refused one is logged
  std::function<void(UpgradeEnv&, const std::string& table)> arrange{};  // or this set-up
};

const Refusal kRefused{"refused", FaultPoint::Restructure};
// After a failed status query the server's task may still finish: the table
// is not judged.
const Refusal kStatusLost{"status", FaultPoint::TaskStatus};

// A field the step adds is there where its probes do not look.
Refusal Has(const char* field) {
  return {"field", std::nullopt,
          [=](UpgradeEnv& env, const std::string& table) { AddChainField(env, table, field); }};
}

// The dictionary refuses a second index "IND".
const Refusal kIndexInd{"index", std::nullopt, [](UpgradeEnv& env, const std::string& table) {
                          Rebuild(env, table, [](const ff::DataDictionary& old) {
                            ff::DataDictionary fresh = old;
                            fresh.AddIndex({.name = "IND", .keyFields = {0}});
                            return fresh;
                          });
                        }};

// Only the first `count` fields kept, with the indexes they alone key: the
// added index keys a position that names no field.
Refusal FirstFields(int count) {
  return {"fields", std::nullopt, [=](UpgradeEnv& env, const std::string& table) {
            Rebuild(env, table, [&](const ff::DataDictionary& old) {
              ff::DataDictionary fresh(old.blockSize());
              for (int i = 0; i < count; ++i) fresh.AddField(old.Field(i));
              for (int i = 1; i < old.IndexCount(); ++i) {
                const std::vector<int>& keys = old.Index(i).keyFields;
                if (std::all_of(keys.begin(), keys.end(), [&](int k) { return k < count; }))
                  fresh.AddIndex(old.Index(i));
              }
              return fresh;
            });
          }};
}

struct RefusedCase {
  const char* source;
  const char* table;  // whose restructure is refused
  Refusal refusal;
  std::size_t at;  // the step's normal line replaced by `line`
  const char* line;
  End end;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << CaseName(c.source, std::string(c.table) + "_" + c.refusal.name);
}

constexpr End kStamped = End::Stamped;
constexpr End kWithheld = End::Withheld;
constexpr End kFailed = End::Failed;

const RefusedCase kRefusedCases[] = {
    {"4.00", "CIS0001", kRefused, 2, "Chyba při aktualizaci tabulky číselníku.", kStamped},
    // Steps whose failure handler leaves StepOk: a refusal still stamps.
    {"4.02", "SOR0001", kRefused, 2, "Chyba při aktualizaci tabulky sortimentu.", kStamped},
    // POS_SLE after the 28 persistent fields: neither probe sees it, the
    // dictionary refuses the duplicate.
    {"4.03", "EXP0001", Has("POS_SLE"), 2, "Chyba při aktualizaci tabulky poboček odběratelů.",
     kStamped},
    {"4.04", "VCT0001", kStatusLost, 2, "Chyba při aktualizaci tabulky výčetek.", kStamped},
    {"4.06", "SSK0000", kRefused, 2, "Chyba při aktualizaci skupin sortimentu.", kStamped},
    {"4.08", "SLS0000", kRefused, 2, "Chyba při aktualizaci tabulky slev na skupinu.", kStamped},
    {"4.08", "SLK0000", kRefused, 4, "Chyba při aktualizaci tabulky slav na kartu.", kStamped},
    // From 4.10 on the last table's failure handler clears StepOk.
    {"4.10", "NAP0001", kRefused, 2, "Chyba při aktualizaci tabulky položek nabídek.", kWithheld},
    {"4.11", "SKP0001", kRefused, 2, "Chyba při aktualizaci tabulky skladu půjčovny.", kStamped},
    {"4.11", "ZAP0001", kRefused, 4, "Chyba při aktualizaci tabulky deníku půjčovny.", kWithheld},
    // The probe looks for HLA_SLE alone.
    {"4.13", "VSP0001", Has("HLA_NCA"), 2, "Chyba při aktualizaci tabulky výdejů do spotřeby.",
     kStamped},
    {"4.13", "DEP0001", Has("DEN_POS"), 4, "Chyba při aktualizaci tabulky deníku (DEP) půjčovny.",
     kWithheld},
    // The index steps have no probe.
    {"4.14", "SKP0001", kIndexInd, 2, "Chyba při aktualizaci tabulky skladu půjčovny.", kWithheld},
    {"4.14", "SKP0001", FirstFields(7), 2, "Chyba při aktualizaci tabulky skladu půjčovny.",
     kWithheld},
    {"4.14", "SKP0001", kRefused, 2, "Chyba při aktualizaci tabulky skladu půjčovny.", kWithheld},
    {"4.15", "ZAP0001", kIndexInd, 2, "Chyba při aktualizaci deníku zápůjček půjčovny.", kWithheld},
    {"4.15", "ZAP0001", FirstFields(10), 2, "Chyba při aktualizaci deníku zápůjček půjčovny.",
     kWithheld},
    {"4.15", "ZAP0001", kStatusLost, 2, "Chyba při aktualizaci deníku zápůjček půjčovny.",
     kWithheld},
    {"4.16", "DOD0001", kRefused, 2, "Chyba při aktualizaci tabulky dodavatelů.", kWithheld},
    {"4.18", "ODP0001", kStatusLost, 2,
     "Chyba při aktualizaci tabulky dodavatelských objednávek položky .", kWithheld},
    {"4.19", "SOR0001", kRefused, 2, "Chyba při aktualizaci tabulky sortimentu skladu .", kStamped},
    {"4.19", "ODH0001", kRefused, 4, "Chyba při aktualizaci tabulky bjednávky dodavatelů hlavičky.",
     kWithheld},
    {"4.21", "VLA0000", kRefused, 2, "Chyba při aktualizaci tabulky vlastníka .", kWithheld},
    {"4.23", "SOR0001", kRefused, 2, "Chyba při aktualizaci tabulky sortimentu skladu .", kStamped},
    // The order headers are rebuilt without a change of layout.
    {"4.23", "ODH0001", kRefused, 4, "Chyba při aktualizaci tabulky bjednávky dodavatelů hlavičky.",
     kWithheld},
    {"4.24", "SOR0001", kRefused, 2, "Chyba při aktualizaci tabulky sortimentu skladu .",
     kWithheld},
    // The first message row then sets the missing MSG_POP, which ends the run.
    {"4.25", "MSG0000", kRefused, 2, "Chyba při aktualizaci tabulky statického textu .", kFailed},
    {"4.26", "FAN0001", kRefused, 2, "Chyba při aktualizaci tabulky nájemních faktur.", kStamped},
    {"4.26", "FAI0001", kRefused, 4, "Chyba při aktualizaci tabulky interních nájemních faktur .",
     kWithheld},
    {"4.28", "NAH0001", kRefused, 2, "Chyba při aktualizaci tabulky nabídky hlavičky.", kStamped},
    {"4.28", "NAP0001", kRefused, 4, "Chyba při aktualizaci nabídky položky.", kWithheld},
    {"4.29", "PRH0001", kRefused, 2, "Chyba při aktualizaci tabulky hlavičky přecenění.", kStamped},
    {"4.29", "PRP0001", kRefused, 4, "Chyba při aktualizaci přecenění položky.", kWithheld},
    {"4.30", "CIS0001", kRefused, 8, "Chyba při aktualizaci tabulky číselníku.", kStamped},
    {"4.31", "PBP0001", kRefused, 4, "Chyba při aktualizaci tabulky blokace položky.", kStamped},
    {"4.32", "PBP0001", kStatusLost, 4, "Chyba při aktualizaci tabulky blokace položky.", kStamped},
    {"4.34", "TPL0001", kRefused, 2, "Chyba při aktualizaci tabulky kalendáře.", kStamped},
    // The counter is then written to a field that is not there.
    {"4.35", "CIS0001", kRefused, 2, "Chyba při aktualizaci tabulky číselníku.", kFailed},
    {"4.36", "PPH0001", kRefused, 2,
     "Chyba při aktualizaci tabulky hlaviček poškození materiálu půjčovny.", kStamped},
    // The restructure was attempted, so the right is seeded all the same.
    {"4.37", "ORG0000", kRefused, 2, "Chyba při aktualizaci tabulky vnitřních jednotek půjčovny.",
     kStamped},
    {"4.39", "EXP0001", kStatusLost, 2, "Chyba při aktualizaci tabulky pobočky (POS) klienta.",
     kStamped},
    {"4.41", "SKP0001", kRefused, 2, "Chyba při aktualizaci tabulky zápůjček (SKP).", kStamped},
    {"4.42", "SKP0001", kRefused, 2, "Chyba při aktualizaci tabulky zápůjček (SKP).", kStamped},
    // The rental invoices fail; the internal ones are changed all the same.
    {"4.43", "FAN0001", kRefused, 2, "Chyba při aktualizaci tabulky nájemních faktur.", kStamped},
    {"4.44", "FAL0001", kRefused, 2, "Chyba při aktualizaci tabulky volných faktur.", kStamped},
};

class RefusedRestructure : public StepTest<RefusedCase> {};

TEST_P(RefusedRestructure, LogsItsFailureLineAndLeavesTheTable) {
  const RefusedCase& c = GetParam();
  if (c.refusal.arrange) c.refusal.arrange(env, c.table);
  const Snapshot before = TakeSnapshot(env);

  FaultAfterLineView view(env, LineBefore(c.source, c.at), c.refusal.fault);
  EXPECT_EQ(PressWith(env, view, StepsFrom({c.source})), OutcomeOf(c.end));
  EXPECT_EQ(view.lines, StepLog(c.source, c.end, {.at = c.at, .line = c.line}));
  EXPECT_EQ(view.errors, ErrorsOf(c.end));
  EXPECT_EQ(env.Release(), ReleaseAfter(c.source, c.end));
  const bool statusLost = c.refusal.fault == FaultPoint::TaskStatus;
  ExpectStepWork(env, c.source, before,
                 {.end = c.end,
                  .asTheyWere = {c.table},
                  .unjudged = statusLost ? std::set<std::string>{c.table} : std::set<std::string>{},
                  .failedAt = c.end == kFailed ? c.table : "",
                  .rowsWritten = c.end != kFailed});
}

INSTANTIATE_TEST_SUITE_P(Steps, RefusedRestructure, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) {
                           return CaseName(info.param.source, std::string(info.param.table) + "_" +
                                                                  info.param.refusal.name);
                         });

}  // namespace
}  // namespace zelvan::testing
