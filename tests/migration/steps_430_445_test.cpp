// Normal runs of steps 4.30 to 4.45, one press per step from its source
// release: the log, the stamp, the layout each leaves and the rows kept.
#include <gtest/gtest.h>

#include "tests/migration/normal_log.h"
#include "tests/migration/steps_416_430_checks.h"

namespace zelvan::testing {
namespace {

using ff::FieldType;
constexpr bool kRequired = true;
constexpr bool kUnique = true;
constexpr bool kDuplicates = false;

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

void ExpectExtendedTable(UpgradeEnv& env, const Before& before, const std::vector<FieldDef>& fields,
                         const std::vector<IndexDef>& indexes = {}) {
  SCOPED_TRACE(before.table);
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
  ExpectLayout(env.Dictionary("IHP0001"),
               {{"HLA_DAT", FieldType::Date, 0, kRequired},
                {"HLA_DO1", FieldType::String, 10},
                {"HLA_DO2", FieldType::String, 10},
                {"HLA_TYP", FieldType::String, 3},
                {"HLA_DO3", FieldType::String, 10},
                {"HLA_PCA", FieldType::Double},
                {"HLA_NCA", FieldType::Double},
                {"HLA_DVS", FieldType::Date},
                {"HLA_Z00", FieldType::Double},
                {"HLA_Z05", FieldType::Double},
                {"HLA_Z22", FieldType::Double},
                {"HLA_D05", FieldType::Double},
                {"HLA_D22", FieldType::Double},
                {"HLA_EDT", FieldType::Boolean},
                {"HLA_PRN", FieldType::Boolean},
                {"HLA_REF", FieldType::String, 2},
                {"HLA_PRD", FieldType::String, 5},
                {"HLA_POP", FieldType::String, 40}},
               {{"DAT", "dle hla_dat", {0}, kDuplicates}, {"DO1", "dle hla_do1", {1}, kUnique}});
  ExpectLayout(
      env.Dictionary("IPP0001"),
      {{"IPO_KAV", FieldType::String, 6},
       {"IPO_DO1", FieldType::String, 10},
       {"IPO_PC1", FieldType::Double},
       {"IPO_SKL", FieldType::Double},
       {"IPO_STA", FieldType::Double},
       {"IPO_PUJ", FieldType::Double},
       {"IPO_EDT", FieldType::Boolean},
       {"IPO_PRD", FieldType::String, 5},
       {"IPO_DAN", FieldType::Double}},
      {{"KAV", "dle karty", {1, 0}, kDuplicates}, {"DO1", " dle dokladu", {1}, kDuplicates}});
  ExpectLayout(
      env.Dictionary("ISP0001"),
      {{"IPS_KAV", FieldType::String, 6},
       {"IPS_IND", FieldType::String, 3},
       {"IPS_DO1", FieldType::String, 10},
       {"IPS_SKL", FieldType::Double},
       {"IPS_NC1", FieldType::Double},
       {"IPS_EDT", FieldType::Boolean},
       {"IPS_PRD", FieldType::String, 5}},
      {{"KAV", "dle karty", {2, 0, 1}, kDuplicates}, {"DO1", " dle dokladu", {2}, kDuplicates}});
  ExpectExtendedTable(env, codeLists,
                      {{"CIS_ISP", FieldType::String, 10}, {"CIS_REP", FieldType::String, 10}});

  const Before reservationItems = Capture(env, "PBP0001");
  PressNormally(env, "4.31");
  ExpectLayout(env.Dictionary("PPH0001"),
               {{"HLA_DAT", FieldType::Date, 0, kRequired},
                {"HLA_DO1", FieldType::String, 10},
                {"HLA_DO2", FieldType::String, 10},
                {"HLA_ODB", FieldType::String, 7},
                {"HLA_ODP", FieldType::String, 3},
                {"HLA_NAC", FieldType::String, 30},
                {"HLA_KDO", FieldType::String, 30},
                {"HLA_EXP", FieldType::Date},
                {"HLA_EDT", FieldType::Boolean},
                {"HLA_PRN", FieldType::Boolean},
                {"HLA_REF", FieldType::String, 2},
                {"HLA_TSK", FieldType::Int16},
                {"HLA_CEN", FieldType::String, 1},
                {"HLA_SLE", FieldType::Double}},
               {{"DO1", "dle dokladu", {1}, kUnique},
                {"NAC", "dle názvu", {5}, kDuplicates},
                {"DAT", " dle data", {0}, kDuplicates},
                {"ODB", " dle odberatele", {3}, kDuplicates},
                {"DO2", " dle zakazky", {2}, kDuplicates},
                {"EXP", " dle expirace", {7}, kDuplicates}});
  ExpectExtendedTable(env, reservationItems,
                      {{"BLO_TYP", FieldType::Int16},
                       {"BLO_SEL", FieldType::Boolean},
                       {"BLO_POP", FieldType::Memo},
                       {"BLO_REK", FieldType::Double}});
}

TEST(Steps432To435, RepairCodeListAndCalendar) {
  UpgradeEnv env;
  env.CarryTo("4.32");
  const Before reservationItems = Capture(env, "PBP0001");
  PressNormally(env, "4.32");
  ExpectLayout(env.Dictionary("OPR0000"),
               {{"OPR_KOD", FieldType::String, 3, kRequired},
                {"OPR_NAC", FieldType::String, 25},
                {"OPR_TYP", FieldType::String, 1},
                {"OPR_EXT", FieldType::String, 7},
                {"OPR_EXP", FieldType::String, 3},
                {"OPR_ORG", FieldType::String, 4},
                {"OPR_SEL", FieldType::Boolean},
                {"OPR_POR", FieldType::Int16}},
               {{"KOD", "dle dokladu", {0}, kUnique},
                {"NAC", "dle názvu", {2}, kDuplicates},
                {"ODB", " dle odberatele", {7}, kDuplicates}});
  ExpectExtendedTable(env, reservationItems, {{"BLO_OPR", FieldType::String, 3}});

  PressNormally(env, "4.33");
  ExpectLayout(env.Dictionary("TPL0001"),
               {{"TPL_KEY", FieldType::String, 50, kRequired},
                {"TPL_STM", FieldType::DateTime},
                {"TPL_ETM", FieldType::DateTime},
                {"TPL_POZ", FieldType::Memo},
                {"TPL_HLA", FieldType::String, 50},
                {"TPL_IMG", FieldType::Int32},
                {"TPL_BAR", FieldType::Int32},
                {"TPL_CAP", FieldType::Boolean}},
               {});

  const Before calendar = Capture(env, "TPL0001");
  PressNormally(env, "4.34");
  ExpectExtendedTable(env, calendar, {{"TPL_RAM", FieldType::Int32}});
}

TEST(Steps435To438, RepairCounterDamageStateAndInternalUnitOrder) {
  UpgradeEnv env;
  env.CarryTo("4.35");
  EnsureRow(env, "CIS0001");
  env.Insert("CIS0001", FullRow(env.Dictionary("CIS0001")));
  const Before codeLists = Capture(env, "CIS0001");
  PressNormally(env, "4.35");
  // Only the first row gets the counter; the others keep an empty field.
  ff::Row first = env.Rows("CIS0001").front();
  EXPECT_EQ(first.values.back(), ff::Value(std::int64_t{100}));
  std::vector<ff::Row> laterRows = env.Rows("CIS0001");
  laterRows.front().values.back() = std::monostate{};
  ExpectExtended(codeLists.dictionary, env.Dictionary("CIS0001"),
                 {{"CIS_OPR", FieldType::Int16, 3}}, {});
  ExpectRowsKept(codeLists.rows, laterRows, 1);

  const Before damageReports = Capture(env, "PPH0001");
  PressNormally(env, "4.36");
  ExpectExtendedTable(env, damageReports, {{"HLA_STA", FieldType::String, 1}});

  const Before internalUnits = Capture(env, "ORG0000");
  ASSERT_EQ(internalUnits.dictionary.FieldCount(), 11) << "the index keys field number 11";
  const std::size_t rightsBefore = env.Rows("URT0000").size();
  PressNormally(env, "4.37");
  ExpectExtendedTable(env, internalUnits, {{"ORG_POR", FieldType::Int32}},
                      {{"POR", "dle poradi", {11}, kDuplicates}});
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
  ExpectLayout(env.Dictionary("HKA0001"),
               {{"HKA_UID", FieldType::AutoInc, 0, kRequired},
                {"HKA_HKA", FieldType::String, 6, kRequired},
                {"HKA_NAC", FieldType::String, 40}},
               {{"UID", "dle UID", {0}, kUnique},
                {"HKA", "dle karty", {1}, kUnique},
                {"NAC", "dle názvu", {2}, kDuplicates}});
  ExpectLayout(env.Dictionary("HKP0001"),
               {{"HKP_UID", FieldType::Int16, 3},
                {"HKP_HKA", FieldType::String, 6},
                {"HKP_KAV", FieldType::String, 6},
                {"HKP_NAC", FieldType::String, 30},
                {"HKP_KUS", FieldType::Double}},
               {{"UID", "dle skup karty", {0}, kDuplicates},
                {"HKA", "dle skup karty", {1}, kDuplicates},
                {"KAV", "dle skup karty", {2}, kDuplicates},
                {"HKS", " dle skup karty a karty", {1, 2}, kDuplicates}});

  const Before branches = Capture(env, "EXP0001");
  PressNormally(env, "4.39");
  ExpectExtendedTable(env, branches, {{"POS_INF", FieldType::Boolean}});

  PressNormally(env, "4.40");
  ExpectLayout(env.Dictionary("NFA0001"),
               {{"NFA_UID", FieldType::AutoInc, 0, kRequired},
                {"NFA_DO1", FieldType::String, 10, kRequired},
                {"NFA_FAZ", FieldType::Int16},
                {"NFA_NAC", FieldType::String, 60}},
               {{"UID", "dle UID", {0}, kUnique},
                {"DO1", " dle dokladu a fáze", {1, 2}, kDuplicates},
                {"NAC", "dle názvu", {3}, kDuplicates}});
}

TEST(Steps441To445, RentalStockInvoiceAndFreeInvoiceFields) {
  UpgradeEnv env;
  env.CarryTo("4.41");
  const Before rentalStock = Capture(env, "SKP0001");
  PressNormally(env, "4.41");
  PressNormally(env, "4.42");
  ExpectExtendedTable(env, rentalStock,
                      {{"SKL_KUS", FieldType::Double}, {"SKL_SNA", FieldType::String, 20}});

  const Before rentalInvoices = Capture(env, "FAN0001");
  const Before internalInvoices = Capture(env, "FAI0001");
  PressNormally(env, "4.43");
  ExpectExtendedTable(env, rentalInvoices, {{"HLA_ZAL", FieldType::Double}});
  ExpectExtendedTable(env, internalInvoices, {{"HLA_ZAL", FieldType::Boolean}});

  const Before freeInvoices = Capture(env, "FAL0001");
  PressNormally(env, "4.44");
  ExpectExtendedTable(env, freeInvoices, {{"HLA_TYP", FieldType::String, 1}});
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
    EXPECT_EQ(env.service().InsertRow(env.db(), pair.table, pair.second, &rowId),
              pair.secondResult);
  }
}

}  // namespace
}  // namespace zelvan::testing
