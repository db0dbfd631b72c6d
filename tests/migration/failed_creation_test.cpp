// A step whose creation of a table fails, refused by the server or because
// a table of that name with another layout is there: the step logs its
// failure line and the run ends with the box. What the step did before is
// kept (tables created earlier have their whole layout), nothing after it
// is done, and the release stays.
#include <gtest/gtest.h>

#include "tests/migration/step_fixture.h"

namespace zelvan::testing {
namespace {

enum class Blocked {
  Refused,   // the server refuses the creation
  Occupied,  // a table of that name with another layout is there
};

struct FailedCreationCase {
  const char* source;
  const char* table;  // whose creation fails
  Blocked by;
  std::size_t at;  // the step's normal line replaced by `line`
  const char* line;
};

void PrintTo(const FailedCreationCase& c, std::ostream* os) { *os << CaseName(c.source, c.table); }

constexpr Blocked kRefused = Blocked::Refused;
constexpr Blocked kOccupied = Blocked::Occupied;

const FailedCreationCase kFailedCreations[] = {
    {"4.00", "PBL0001", kRefused, 6, "Generování tabulky neúspěšné. "},
    {"4.00", "PBP0001", kOccupied, 8, "Generování tabulky neúspěšné."},
    {"4.09", "FNC0001", kRefused, 1, "Generování tabulky neúspěšné."},
    {"4.12", "INT0001", kRefused, 1, "Generování tabulky neúspěšné."},
    {"4.12", "VSP0001", kOccupied, 2, "Generování tabulky neúspěšné."},
    {"4.17", "ODH0001", kRefused, 1, "Generování tabulky ODH neúspěšné."},
    {"4.17", "ODP0001", kRefused, 2, "Generování tabulky ODP neúspěšné."},
    {"4.17", "ODS0000", kRefused, 3, "Generování tabulky ODS neúspěšné."},
    {"4.27", "PNH0001", kRefused, 2, "Generování tabulky PNH neúspěšné. "},
    {"4.27", "PNP0001", kRefused, 4, "Generování tabulky PNP neúspěšné."},
    {"4.30", "IHP0001", kRefused, 2, "Generování tabulky IHP neúspěšné. "},
    {"4.30", "IPP0001", kOccupied, 4, "Generování tabulky IPP neúspěšné."},
    {"4.30", "ISP0001", kOccupied, 6, "Generování tabulky ISP neúspěšné."},
    {"4.31", "PPH0001", kRefused, 2, "Generování tabulky PPH neúspěšné. "},
    {"4.32", "OPR0000", kRefused, 2, "Generování tabulky OPR0000 neúspěšné. "},
    {"4.33", "TPL0001", kRefused, 2, "Generování tabulky TPL neúspěšné. "},
    {"4.38", "HKA0001", kRefused, 1, "Generování tabulky HKA neúspěšné. "},
    {"4.38", "HKP0001", kOccupied, 3, "Generování tabulky HKP neúspěšné."},
    {"4.40", "NFA0001", kRefused, 1, "Generování tabulky NFA neúspěšné. "},
};

class FailedCreation : public StepTest<FailedCreationCase> {};

TEST_P(FailedCreation, EndsTheRunKeepingWhatCameBefore) {
  const FailedCreationCase& c = GetParam();
  if (c.by == kOccupied) env.CreateTable(c.table, {{"XXX_XXX", ff::FieldType::Int32}});
  const Snapshot before = TakeSnapshot(env);

  FaultAfterLineView view(
      env, LineBefore(c.source, c.at),
      c.by == kRefused ? std::optional(ff::FaultPoint::CreateTable) : std::nullopt);
  EXPECT_EQ(PressWith(env, view, StepsFrom({c.source})), RunOutcome::Failed);
  EXPECT_EQ(view.lines, StepLog(c.source, End::Failed, {.at = c.at, .line = c.line}));
  EXPECT_EQ(view.errors, ErrorsOf(End::Failed));
  EXPECT_EQ(env.Release(), c.source);
  ExpectStepWork(env, c.source, before,
                 {.end = End::Failed, .failedAt = c.table, .rowsWritten = false});
}

INSTANTIATE_TEST_SUITE_P(Steps, FailedCreation, ::testing::ValuesIn(kFailedCreations),
                         [](const auto& info) {
                           return CaseName(info.param.source, info.param.table);
                         });

}  // namespace
}  // namespace zelvan::testing
