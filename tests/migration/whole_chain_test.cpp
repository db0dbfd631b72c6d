// The whole chain: one press carries a database to 4.45, from 4.00 or from a
// release half-way, for the default store and for another one, with every
// step's normal log and every table the chain touches in its 4.45 layout.
// Then the check of that layout itself, and the created tables' indexes at
// work.
#include <gtest/gtest.h>

#include <algorithm>

#include "ff/util/text.h"
#include "tests/migration/step_fixture.h"
#include "tools/verify/verify.h"

namespace zelvan::testing {
namespace {

verify::DictionaryLookup LookupIn(UpgradeEnv& env) {
  return [&env](const std::string& table) {
    return env.HasTable(table) ? std::optional(env.Dictionary(table)) : std::nullopt;
  };
}

struct ChainCase {
  const char* start;
  const char* store;
};

void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.start << " store " << c.store; }

class WholeChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(WholeChain, OnePressCarriesTheDatabaseTo445) {
  const ChainCase& c = GetParam();
  UpgradeEnv env{EnvOptions{.store = c.store}};
  if (std::string(c.start) != "4.00") env.CarryTo(c.start);

  EXPECT_EQ(env.Press(), RunOutcome::Completed);
  EXPECT_EQ(env.view.lines, NormalPressLog(c.start, c.start, "4.45"));
  EXPECT_TRUE(env.view.errors.empty());
  EXPECT_EQ(env.Release(), "4.45");

  EXPECT_EQ(verify::CompareLayout(LookupIn(env), c.store), std::vector<std::string>{});
  const verify::Report report = verify::VerifyDatabase(env.dbPath(), c.store);
  EXPECT_EQ(report.release, "4.45");
  EXPECT_EQ(verify::DifferenceLines(report), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Presses, WholeChain,
                         ::testing::Values(ChainCase{"4.00", "0001"}, ChainCase{"4.00", "0002"},
                                           ChainCase{"4.16", "0001"}, ChainCase{"4.16", "0002"},
                                           ChainCase{"4.30", "0001"}),
                         [](const auto& info) {
                           return CaseName(info.param.start,
                                           std::string("store") + info.param.store);
                         });

// The check finds what an unfinished or altered database lacks.
TEST(ChainLayout, ReportsEveryMissingChange) {
  UpgradeEnv env;
  env.CarryTo("4.44");
  env.AddField("HKA0001", "HKA_XXX", ff::FieldType::Double);
  const verify::Report report = verify::VerifyDatabase(env.dbPath());
  EXPECT_EQ(report.release, "4.44");
  EXPECT_EQ(verify::DifferenceLines(report),
            Lines({"VLA_VER reads \"4.44\", expected \"4.45\"",
                   "FAL0001: field missing: HLA_TYP String 1", "HKA0001: 4 fields, expected 3"}));
}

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

// --- The created tables' indexes ------------------------------------------------

// A value of the field's type for row number `n`: a key repeats across a
// pair of rows (its text in lower case in the first, upper case in the
// second); any other field differs from row to row.
ff::Value ValueFor(const ff::FieldDescriptor& field, int n, bool key, bool second) {
  switch (field.type) {
    case ff::FieldType::Boolean:
      return n % 2 == 1;
    case ff::FieldType::Int16:
    case ff::FieldType::Int32:
      return std::int64_t{n};
    case ff::FieldType::Double:
      return n + 0.5;
    case ff::FieldType::Date:
      return "2024-01-" + std::to_string(10 + n % 19);
    case ff::FieldType::DateTime:
      return "2024-01-" + std::to_string(10 + n % 19) + "T10:00:00";
    default:
      break;
  }
  // The number in base 36 after a letter, as far as the field holds it.
  std::string digits;
  do digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36]);
  while ((n /= 36) > 0);
  std::string text = (key ? "k" : "r") + digits;
  if (field.units > 0 && static_cast<int>(text.size()) > field.units) text.resize(field.units);
  if (second)
    std::transform(text.begin(), text.end(), text.begin(), ff::AsciiUpper);
  return text;
}

using CreatedTables = SampleTest;

// Two rows posted to each created table for each of its indexes, alike in
// that index's keys but for letter case: a unique index refuses the second.
// Keys the engine numbers (AutoInc) never repeat and are left out.
TEST_F(CreatedTables, KeepRowsApartAsTheirIndexesDeclare) {
  env.CarryTo("4.45");
  int row = 0;
  for (const verify::TableChange& change : verify::ChainChanges()) {
    if (change.change != verify::Change::Created) continue;
    const std::string table = TableName(change, kStore);
    for (const ff::IndexDescriptor& index : change.indexes) {
      const auto& fields = change.fields;
      auto isKey = [&](int i) {
        return std::find(index.keyFields.begin(), index.keyFields.end(), i) !=
               index.keyFields.end();
      };
      if (std::any_of(index.keyFields.begin(), index.keyFields.end(),
                      [&](int k) { return fields.at(k).type == ff::FieldType::AutoInc; }))
        continue;
      SCOPED_TRACE(table + " " + index.name);
      const int pair = row;
      std::vector<ff::FieldValue> rows[2];
      for (int r = 0; r < 2; ++r, ++row)
        for (int i = 0; i < static_cast<int>(fields.size()); ++i)
          if (fields[i].type != ff::FieldType::AutoInc)
            rows[r].push_back(
                {fields[i].name, ValueFor(fields[i], isKey(i) ? pair : row, isKey(i), r == 1)});
      std::int64_t id = 0;
      ASSERT_EQ(env.service().InsertRow(env.db(), table, rows[0], &id), ff::kOk);
      EXPECT_EQ(env.service().InsertRow(env.db(), table, rows[1], &id),
                index.unique && index.caseInsensitive ? ff::kErrUnique : ff::kOk);
    }
  }
}

}  // namespace
}  // namespace zelvan::testing
