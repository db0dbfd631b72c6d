// Normal runs of steps 4.30 to 4.45, one press per step from its source
// release: the log, the stamp, the layout each leaves and the rows kept.
// The layouts are those of the 4.45 layout check.
#include <gtest/gtest.h>

#include "tests/migration/normal_log.h"
#include "tests/migration/steps_416_430_checks.h"
#include "tests/support/chain_layout.h"

namespace zelvan::testing {
namespace {

// The change of the 4.45 layout that creates `table`, or that adds fields
// to it beginning with `firstField` (or only indexes, with none given).
const verify::TableChange& ChangeOf(const std::string& table, const std::string& firstField = {}) {
  for (const verify::TableChange& change : verify::ChainChanges()) {
    const bool created = change.change == verify::Change::Created;
    const std::string first = change.fields.empty() ? std::string() : change.fields[0].name;
    if (table == change.table && (created || first == firstField)) return change;
  }
  throw std::logic_error("no change of " + table + " " + firstField);
}

void ExpectCreated(UpgradeEnv& env, const std::string& table) {
  SCOPED_TRACE(table);
  const verify::TableChange& change = ChangeOf(table);
  ExpectLayout(env.Dictionary(table), change.fields, change.indexes);
}

// A table's dictionary and rows before a press.
struct Before {
  std::string table;
  ff::DataDictionary dictionary;
  std::vector<ff::Row> rows;
};

Before Capture(UpgradeEnv& env, const std::string& table) {
  EnsureRow(env, table);
  return {table, env.Dictionary(table), env.Rows(table)};
}

// The table holds its old fields and rows, then the fields of the changes
// (named by prefix and first field), with the new fields empty.
void ExpectExtendedBy(UpgradeEnv& env, const Before& before,
                      std::initializer_list<std::pair<const char*, const char*>> changes) {
  SCOPED_TRACE(before.table);
  std::vector<FieldDescriptor> fields;
  std::vector<IndexDescriptor> indexes;
  for (const auto& [table, firstField] : changes) {
    const verify::TableChange& change = ChangeOf(table, firstField);
    fields.insert(fields.end(), change.fields.begin(), change.fields.end());
    indexes.insert(indexes.end(), change.indexes.begin(), change.indexes.end());
  }
  ExpectExtended(before.dictionary, env.Dictionary(before.table), fields, indexes);
  ExpectRowsKept(before.rows, env.Rows(before.table), static_cast<int>(fields.size()));
}

// Presses the one step leaving `source` and expects its normal log and stamp.
void PressNormally(UpgradeEnv& env, const std::string& source) {
  SCOPED_TRACE(source);
  ASSERT_EQ(env.Press(StepsFrom({source})), RunOutcome::Completed);
  EXPECT_EQ(env.view.lines, NormalPressLog(source, source, TargetOf(source)));
  EXPECT_EQ(env.Release(), TargetOf(source));
}

TEST(Steps430To432, InventoryTablesCodeListsDamageReportsAndReservationItems) {
  UpgradeEnv env;
  env.CarryTo("4.30");
  const Before codeLists = Capture(env, "CIS0001");
  PressNormally(env, "4.30");
  for (const char* table : {"IHP0001", "IPP0001", "ISP0001"}) ExpectCreated(env, table);
  ExpectExtendedBy(env, codeLists, {{"CIS0001", "CIS_ISP"}});

  const Before reservationItems = Capture(env, "PBP0001");
  PressNormally(env, "4.31");
  ExpectCreated(env, "PPH0001");
  ExpectExtendedBy(env, reservationItems, {{"PBP", "BLO_TYP"}});
}

TEST(Steps432To435, RepairCodeListAndCalendar) {
  UpgradeEnv env;
  env.CarryTo("4.32");
  const Before reservationItems = Capture(env, "PBP0001");
  PressNormally(env, "4.32");
  ExpectCreated(env, "OPR0000");
  ExpectExtendedBy(env, reservationItems, {{"PBP", "BLO_OPR"}});

  PressNormally(env, "4.33");
  ExpectCreated(env, "TPL0001");

  const Before calendar = Capture(env, "TPL0001");
  PressNormally(env, "4.34");
  ExpectExtendedBy(env, calendar, {{"TPL", "TPL_RAM"}});
}

TEST(Steps435To438, RepairCounterDamageStateAndInternalUnitOrder) {
  UpgradeEnv env;
  env.CarryTo("4.35");
  EnsureRow(env, "CIS0001");
  env.Insert("CIS0001", FullRow(env.Dictionary("CIS0001")));
  const Before codeLists = Capture(env, "CIS0001");
  PressNormally(env, "4.35");
  // Only the first row gets the counter; the others keep an empty field.
  std::vector<ff::Row> rows = env.Rows("CIS0001");
  EXPECT_EQ(rows.front().values.back(), ff::Value(std::int64_t{100}));
  rows.front().values.back() = std::monostate{};
  ExpectExtended(codeLists.dictionary, env.Dictionary("CIS0001"),
                 ChangeOf("CIS0001", "CIS_OPR").fields, {});
  ExpectRowsKept(codeLists.rows, rows, 1);

  const Before damageReports = Capture(env, "PPH0001");
  PressNormally(env, "4.36");
  ExpectExtendedBy(env, damageReports, {{"PPH", "HLA_STA"}});

  const Before internalUnits = Capture(env, "ORG0000");
  ASSERT_EQ(internalUnits.dictionary.FieldCount(), 11) << "the index keys field number 11";
  const std::size_t rightsBefore = env.Rows("URT0000").size();
  PressNormally(env, "4.37");
  ExpectExtendedBy(env, internalUnits, {{"ORG0000", "ORG_POR"}});
  const std::vector<ff::Row> rights = env.Rows("URT0000");
  ASSERT_EQ(rights.size(), rightsBefore + 1);
  ExpectRow(env.Dictionary("URT0000"), rights.back(),
            {{"URT_KOD", std::string("047")},
             {"URT_NAC", std::string("Půjčovna - Lze zadat škodu bez vratky  ")},
             {"URT_GRP", std::string("001")}});
}

TEST(Steps438To441, CardGroupsBranchFlagAndDocumentPhases) {
  UpgradeEnv env;
  env.CarryTo("4.38");
  PressNormally(env, "4.38");
  ExpectCreated(env, "HKA0001");
  ExpectCreated(env, "HKP0001");

  const Before branches = Capture(env, "EXP0001");
  PressNormally(env, "4.39");
  ExpectExtendedBy(env, branches, {{"EXP", "POS_INF"}});

  PressNormally(env, "4.40");
  ExpectCreated(env, "NFA0001");
}

TEST(Steps441To445, RentalStockInvoiceAndFreeInvoiceFields) {
  UpgradeEnv env;
  env.CarryTo("4.41");
  const Before rentalStock = Capture(env, "SKP0001");
  PressNormally(env, "4.41");
  PressNormally(env, "4.42");
  ExpectExtendedBy(env, rentalStock, {{"SKP", "SKL_KUS"}, {"SKP", "SKL_SNA"}});

  const Before rentalInvoices = Capture(env, "FAN0001");
  const Before internalInvoices = Capture(env, "FAI0001");
  PressNormally(env, "4.43");
  // A Double in the rental invoices, a Boolean in the internal ones.
  ExpectExtendedBy(env, rentalInvoices, {{"FAN", "HLA_ZAL"}});
  ExpectExtendedBy(env, internalInvoices, {{"FAI", "HLA_ZAL"}});
  EXPECT_EQ(env.Dictionary("FAN0001").Fields().back().type, ff::FieldType::Double);
  EXPECT_EQ(env.Dictionary("FAI0001").Fields().back().type, ff::FieldType::Boolean);

  const Before freeInvoices = Capture(env, "FAL0001");
  PressNormally(env, "4.44");
  ExpectExtendedBy(env, freeInvoices, {{"FAL", "HLA_TYP"}});
}

// Two rows posted one after the other to a created table: the second is
// accepted or rejected by the table's unique indexes.
struct RowPair {
  const char* table;
  std::vector<ff::FieldValue> first, second;
  int secondResult;
};

ff::Value Text(const char* text) { return std::string(text); }

const RowPair kRowPairs[] = {
    // Unique and case-insensitive.
    {"IHP0001",
     {{"HLA_DAT", Text("2024-01-02")}, {"HLA_DO1", Text("inv1")}},
     {{"HLA_DAT", Text("2024-01-02")}, {"HLA_DO1", Text("INV1")}},
     ff::kErrUnique},
    {"IPP0001",
     {{"IPO_DO1", Text("D1")}, {"IPO_KAV", Text("K1")}},
     {{"IPO_DO1", Text("D1")}, {"IPO_KAV", Text("K1")}},
     ff::kOk},
    {"ISP0001",
     {{"IPS_DO1", Text("D1")}, {"IPS_KAV", Text("K1")}, {"IPS_IND", Text("A")}},
     {{"IPS_DO1", Text("D1")}, {"IPS_KAV", Text("K1")}, {"IPS_IND", Text("A")}},
     ff::kOk},
    {"PPH0001",
     {{"HLA_DAT", Text("2024-01-02")}, {"HLA_DO1", Text("p1")}, {"HLA_NAC", Text("N")}},
     {{"HLA_DAT", Text("2024-01-02")}, {"HLA_DO1", Text("P1")}, {"HLA_NAC", Text("N")}},
     ff::kErrUnique},
    {"PPH0001",
     {{"HLA_DAT", Text("2024-01-02")}, {"HLA_DO1", Text("p2")}, {"HLA_NAC", Text("N")}},
     {{"HLA_DAT", Text("2024-01-02")}, {"HLA_DO1", Text("p3")}, {"HLA_NAC", Text("N")}},
     ff::kOk},
    {"OPR0000",
     {{"OPR_KOD", Text("abc")}, {"OPR_TYP", Text("T")}},
     {{"OPR_KOD", Text("ABC")}, {"OPR_TYP", Text("U")}},
     ff::kErrUnique},
    {"OPR0000",
     {{"OPR_KOD", Text("o1")}, {"OPR_TYP", Text("T")}},
     {{"OPR_KOD", Text("o2")}, {"OPR_TYP", Text("T")}},
     ff::kOk},
    {"HKA0001",
     {{"HKA_HKA", Text("grp1")}, {"HKA_NAC", Text("N")}},
     {{"HKA_HKA", Text("GRP1")}, {"HKA_NAC", Text("M")}},
     ff::kErrUnique},
    {"HKA0001",
     {{"HKA_HKA", Text("grp2")}, {"HKA_NAC", Text("N")}},
     {{"HKA_HKA", Text("grp3")}, {"HKA_NAC", Text("N")}},
     ff::kOk},
    {"HKP0001",
     {{"HKP_UID", std::int64_t{1}}, {"HKP_HKA", Text("G")}, {"HKP_KAV", Text("K")}},
     {{"HKP_UID", std::int64_t{1}}, {"HKP_HKA", Text("G")}, {"HKP_KAV", Text("K")}},
     ff::kOk},
    {"NFA0001",
     {{"NFA_DO1", Text("D1")}, {"NFA_FAZ", std::int64_t{1}}, {"NFA_NAC", Text("N")}},
     {{"NFA_DO1", Text("D1")}, {"NFA_FAZ", std::int64_t{1}}, {"NFA_NAC", Text("N")}},
     ff::kOk},
};

// One press carries a 4.30 database to 4.45; the tables it created keep
// their rows apart as their indexes declare.
TEST(Steps430To445, OnePressCarries430To445) {
  UpgradeEnv env;
  env.CarryTo("4.30");
  EXPECT_EQ(env.Press(), RunOutcome::Completed);
  EXPECT_EQ(env.view.lines, NormalPressLog("4.30", "4.30", "4.45"));
  EXPECT_EQ(env.Release(), "4.45");
  EXPECT_TRUE(env.view.errors.empty());

  for (const RowPair& pair : kRowPairs) {
    SCOPED_TRACE(pair.table);
    std::int64_t rowId = 0;
    EXPECT_EQ(env.service().InsertRow(env.db(), pair.table, pair.first, &rowId), ff::kOk);
    EXPECT_EQ(env.service().InsertRow(env.db(), pair.table, pair.second, &rowId).code(),
              pair.secondResult);
  }
}

}  // namespace
}  // namespace zelvan::testing
