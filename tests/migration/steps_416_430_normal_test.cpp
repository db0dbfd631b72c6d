// Normal runs of steps 4.16 to 4.30, one press each on a sample database at
// the step's source release: the exact log, the stamp, the layout left
// behind and the rows kept or added.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/migration/steps_416_430_checks.h"
#include "tests/support/chain_layout.h"

namespace zelvan::testing {
namespace {

using ff::FieldType;
using LogLines = std::vector<std::string>;

// gtest accepts only letters, digits and underscores in a parameter's name, so the dot has to go:
// "4.16" gives "From416". A source without a dot would make erase throw std::out_of_range, since
// find then returns npos. The names within one suite must also differ, so a source may stand only
// once in each case table that is named this way.
std::string CaseName(const std::string& source) {
  std::string name = "From" + source;
  name.erase(name.find('.'), 1);
  return name;
}

// --- Steps that extend existing tables --------------------------------------

struct TableChange {
  // What one step is expected to append to one table. It is a separate type from
  // verify::TableChange, which CreatedLayout returns further down.
  std::string table;
  std::vector<FieldDescriptor> fields;
  // Both lists are in the order the step appends them, because ExpectExtended compares them by
  // position after the old fields and indexes.
  std::vector<IndexDescriptor> indexes;
};

// One press of a step that alters tables already there.
struct ExtendCase {
  std::string source;
  // The step's own lines only; PressLog puts the release line in front. The comparison is exact,
  // so the trailing spaces in some texts count.
  LogLines lines;
  // Each table the press is checked on. An entry with both lists empty, such as ODH0001 in 4.23,
  // still has work to do: it demands that the layout is the same as before although the step logs
  // the table as updated.
  std::vector<TableChange> changes;
};

// Step 4.26 appends the same four fields to FAN0001 and FAI0001. This has to stay above
// kExtendCases, which copies it while being initialized: objects in one source file are
// initialized in the order they are defined.
const std::vector<FieldDescriptor> kInvoiceFields = {
    {"HLA_DO4", FieldType::String, 10},
    {"HLA_DO5", FieldType::String, 10},
    {"HLA_BDP", FieldType::Date},
    {"HLA_BPL", FieldType::Double},
};

// For 4.19 the press must leave SOR0001 with two more fields and no new index, and ODH0001 with
// the same fields and one more index, "STA", keyed on position 27. Indexes are taken as unique,
// ascending and so on by the defaults of IndexDescriptor; only "KAVMAX" in 4.28 overrides the
// order to descending.
const ExtendCase kExtendCases[] = {
    {"4.16",
     {"Verze 4.16 nalezena.", "Aktualizuji tabulku dodavatelů ",
      "Tabulka dodavatelů aktualizována.", "Přechod na 4.17 dokončen úspěšně"},
     {{"DOD0001", {}, {{"FIR", "dle fir", {4}}}}}},
    {"4.18",
     {"Verze 4.18 nalezena.", "Aktualizuji tabulku dodav. objednávky položky ",
      "Tabulka dodavatelských objednávek položky aktualizována.",
      "Přechod na 4.19 dokončen úspěšně"},
     {{"ODP0001", {{"BLO_DOD", FieldType::Double}}, {}}}},
    {"4.19",
     {"Verze 4.19 nalezena.", "Aktualizuji tabulku sortimentu skladu ",
      "Tabulka sortimentu aktualizována.", "Aktualizuji tabulku objednávky dodavatelů hlavičky ",
      "Tabulka objednávky dodavatelů hlavičky aktualizována.",
      "Přechod na 4.20 dokončen úspěšně"},
     {{"SOR0001", {{"SOR_PC6", FieldType::Double}, {"SOR_PC7", FieldType::Double}}, {}},
      {"ODH0001", {}, {{"STA", "dle hla_sta", {27}}}}}},
    {"4.21",
     {"Verze 4.21 nalezena.", "Aktualizuji tabulku vlastníka ", "Tabulka vlastníka aktualizována.",
      "Přechod na 4.22 dokončen úspěšně"},
     {{"VLA0000", {{"VLA_PRO", FieldType::String, 35}, {"VLA_OGP", FieldType::String, 10}}, {}}}},
    {"4.23",
     {"Verze 4.23 nalezena.", "Aktualizuji tabulku sortimentu skladu ",
      "Tabulka sortimentu aktualizována.", "Aktualizuji tabulku objednávky dodavatelů hlavičky ",
      "Tabulka objednávky dodavatelů hlavičky aktualizována.",
      "Přechod na 4.24 dokončen úspěšně"},
     {{"SOR0001",
       {},
       {{"POZ", "dle sor_poz", {22}},
        {"SKU", "dle sor_sku", {11}},
        {"DRU", "dle sor_dru", {19}},
        {"PSK", "dle sor_psk", {20}}}},
      {"ODH0001", {}, {}}}},
    {"4.24",
     {"Verze 4.24 nalezena.", "Aktualizuji tabulku sortimentu skladu ",
      "Tabulka sortimentu aktualizována.", "Přechod na 4.25 dokončen úspěšně"},
     {{"SOR0001", {{"SOR_MIP", FieldType::Double}}, {}}}},
    {"4.26",
     {"Verze 4.26 nalezena.", "Aktualizuji nájemních faktur ",
      "Tabulka nájemních faktur aktualizována.", "Aktualizuji interních nájemních faktur ",
      "Tabulka interních nájemních faktur aktualizována.", "Přechod na 4.27 dokončen úspěšně"},
     {{"FAN0001", kInvoiceFields, {}}, {"FAI0001", kInvoiceFields, {}}}},
    {"4.28",
     {"Verze 4.28 nalezena.", "Aktualizuji tabulku nabídky hlavičky ",
      "Tabulka hlaviček nabídky hlavičky.", "Aktualizuji tabulku nabídky položky ",
      "Tabulka nabídky položky aktualizována.", "Přechod na 4.29 dokončen úspěšně"},
     {{"NAH0001", {{"NAH_CEP", FieldType::String, 1}, {"NAH_SLP", FieldType::Double}}, {}},
      {"NAP0001",
       {{"NAP_PRD", FieldType::Boolean}, {"NAP_FAZ", FieldType::Int16}},
       {{"FAZ", " do1,faz,kav", {0, 13, 1}},
        {"KAVMAX", " do1,kav,kus", {0, 1, 5}, false, /*ascending=*/false}}}}},
    {"4.29",
     {"Verze 4.29 nalezena.", "Aktualizuji tabulku přecenění hlavičky ",
      "Tabulka hlaviček přecení aktualizována.", "Aktualizuji tabulku přecenění položky ",
      "Tabulka precení položky aktualizována.", "Přechod na 4.30 dokončen úspěšně"},
     {{"PRH0001", {{"PRH_ZPP", FieldType::Double}, {"PRH_ZNP", FieldType::Double}}, {}},
      {"PRP0001",
       {{"PRP_STP", FieldType::Double},
        {"PRP_ZPP", FieldType::Double},
        {"PRP_ZNP", FieldType::Double},
        {"PRP_PS6", FieldType::Double},
        {"PRP_PS7", FieldType::Double},
        {"PRP_PC6", FieldType::Double},
        {"PRP_PC7", FieldType::Double},
        {"PRP_NAC", FieldType::String, 40},
        {"PRP_NS1", FieldType::Double},
        {"PRP_NC1", FieldType::Double},
        {"PRP_EDT", FieldType::String, 1}},
       {}}}},
};

// Holds no state: each case builds its own UpgradeEnv, so cases don't depend on each other or on
// their order.
class ExtendRun : public ::testing::TestWithParam<ExtendCase> {};

// Takes a snapshot of every table the case names, presses once, then compares the new layout and
// rows with the snapshot plus the expected additions.
TEST_P(ExtendRun, LogsStampsExtendsAndKeepsRows) {
  const ExtendCase& c = GetParam();
  UpgradeEnv env;
  env.CarryTo(c.source);
  std::vector<ff::DataDictionary> before;
  std::vector<std::vector<ff::Row>> rowsBefore;
  // The snapshots are pushed in the order of c.changes, which lets the loop after the press pair
  // them up by index.
  for (const TableChange& change : c.changes) {
    // An empty table gets a row first. Without one ExpectRowsKept would have nothing to compare
    // and would pass even if the step lost data. The row must go in before the snapshot, or it
    // would count as a change.
    EnsureRow(env, change.table);
    before.push_back(env.Dictionary(change.table));
    // For VLA0000 the snapshot is then turned into the expected result: the press stamps the new
    // release into VLA_VER, so the old value there would never match. Element 0 exists because
    // EnsureRow ran just before.
    rowsBefore.push_back(env.Rows(change.table));
    // The owner row changes only in the release it holds.
    if (change.table == "VLA0000")
      rowsBefore.back()[0].values.at(before.back().FieldIndex("VLA_VER")) = TargetOf(c.source);
  }

  // Only the step from this source is handed over, so the press goes one release forward: from
  // "4.16" it ends at "4.17".
  EXPECT_EQ(env.Press(StepsFrom({c.source})), RunOutcome::Completed);
  EXPECT_EQ(env.view.lines, PressLog(c.source, c.lines));
  EXPECT_TRUE(env.view.errors.empty());
  EXPECT_EQ(env.Release(), TargetOf(c.source));
  for (std::size_t i = 0; i < c.changes.size(); ++i) {
    const TableChange& change = c.changes[i];
    SCOPED_TRACE(change.table);
    // The ASSERTs inside the helpers leave only the helper, so the rows and the remaining tables
    // are still checked after a layout mismatch; the trace tells which table a failure belongs to.
    ExpectExtended(before[i], env.Dictionary(change.table), change.fields, change.indexes);
    // Old rows must have grown by exactly the added fields, all of them null. For PRP0001 in 4.29
    // that is eleven nulls at the end of each row.
    ExpectRowsKept(rowsBefore[i], env.Rows(change.table), static_cast<int>(change.fields.size()));
  }
}

// With the generator a case shows up as
// Steps416To430/ExtendRun.LogsStampsExtendsAndKeepsRows/From416.
INSTANTIATE_TEST_SUITE_P(Steps416To430, ExtendRun, ::testing::ValuesIn(kExtendCases),
                         [](const auto& info) { return CaseName(info.param.source); });

// --- Steps that create tables -----------------------------------------------

// The whole layout of a created table, as the chain's layout data gives it.
const verify::TableChange& CreatedLayout(const std::string& table) {
  // Entries that only alter a table are passed over even when the name matches; the first Created
  // entry wins.
  for (const verify::TableChange& change : verify::ChainChanges())
    if (change.change == verify::Change::Created && table == change.table) return change;
  // A mistyped table name ends the test with this message instead of being compared with some
  // empty layout.
  throw std::logic_error("no created table " + table);
}

// One press of a step that creates tables. The layouts are not repeated here but looked up by name
// with CreatedLayout.
struct CreateCase {
  std::string source;
  LogLines lines;
  // Each must be missing before the press, and there without rows after it.
  std::vector<std::string> tables;
};

// Step 4.17 logs one line per table and 4.27 two, one before and one after each creation. Between
// the opening and closing line that makes three and four, so with the release line the full logs
// have six and seven lines.
const CreateCase kCreateCases[] = {
    {"4.17",
     {"Verze 4.17 nalezena.", "Generování tabulky ODH dokončeno.",
      "Generování tabulky ODP dokončeno.", "Generování tabulky ODS dokončeno.",
      "Přechod na 4.18 dokončen úspěšně"},
     {"ODH0001", "ODP0001", "ODS0000"}},
    {"4.27",
     {"Verze 4.27 nalezena.", "Generování tabulky hlaviček precenění půjčovny.",
      "Generování tabulky PNH dokončeno ", "Generování tabulky položek precenění půjčovny.",
      "Generování tabulky PNP dokončeno.", "Přechod na 4.28 dokončen úspěšně"},
     {"PNH0001", "PNP0001"}},
};

class CreateRun : public ::testing::TestWithParam<CreateCase> {};

// Starts from a database without the tables, so what is found afterwards is the work of this one
// press.
TEST_P(CreateRun, LogsStampsAndCreatesEmptyTables) {
  const CreateCase& c = GetParam();
  UpgradeEnv env;
  env.CarryTo(c.source);
  // The log can't prove a creation: step 4.17 writes the same lines when its tables are already
  // there with the same layout.
  for (const std::string& table : c.tables) ASSERT_FALSE(env.HasTable(table));

  EXPECT_EQ(env.Press(StepsFrom({c.source})), RunOutcome::Completed);
  EXPECT_EQ(env.view.lines, PressLog(c.source, c.lines));
  EXPECT_TRUE(env.view.errors.empty());
  EXPECT_EQ(env.Release(), TargetOf(c.source));
  for (const std::string& table : c.tables) {
    SCOPED_TRACE(table);
    const verify::TableChange& layout = CreatedLayout(table);
    // ExpectLayout expects one index more than the layout lists, because index 0 of a created
    // table is the sequential one.
    ExpectLayout(env.Dictionary(table), layout.fields, layout.indexes);
    EXPECT_TRUE(env.Rows(table).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Steps416To430, CreateRun, ::testing::ValuesIn(kCreateCases),
                         [](const auto& info) { return CaseName(info.param.source); });

// --- Steps that append rows -------------------------------------------------

using RowValues = std::map<std::string, ff::Value>;

// Rows a step appends to one table, along with any fields it adds to that table first.
struct SeededTable {
  std::string table;
  std::vector<FieldDescriptor> addedFields;  // by the same step, before the rows
  // In the order of insertion. A field left out of a row must be null, as ExpectRow checks the
  // whole row.
  std::vector<RowValues> rows;
};

// One press of a step that fills tables with fixed rows.
struct SeedCase {
  std::string source;
  LogLines lines;
  std::vector<SeededTable> tables;
};

// The two price lists of 4.22 differ only in code and name. The explicit std::string and
// std::int64_t settle which type each Value is built from, instead of leaving it to the conversion
// of a literal.
RowValues DealerPriceList(const char* code, const char* name) {
  return {{"CEN_KOD", std::string(code)}, {"CEN_NAC", std::string(name)},
          {"CEN_DPH", false},             {"CEN_REF", std::int64_t{1}},
          {"CEN_FAK", false},             {"CEN_UCE", false},
          {"CEN_NAJ", true}};
}

// In 4.25 the new rows use MSG_POP, which the same step adds, so the field has to come before the
// rows. The message row of 4.20 goes into the same table but has no MSG_POP to set yet.
const SeedCase kSeedCases[] = {
    {"4.20",
     {"Verze 4.20 nalezena.", "Aktualizuji tabulku systémových hlášek ",
      "Přechod na 4.21 dokončen úspěšně"},
     {{"MSG0000",
       {},
       {{{"MSG_CIS", std::string("005")},
         {"MSG_FNT", std::int64_t{9}},
         {"MSG_TXT", std::string("Fakturujeme Vám pronájem bednění a lešení za období od")}}}}}},
    {"4.22",
     {"Verze 4.22 nalezena.", "Aktualizuji tabulku ceníků ", "Aktualizuji tabulku práv.",
      "Přechod na 4.23 dokončen úspěšně"},
     {{"CEN0000",
       {},
       {DealerPriceList("F", "Dealerský ceník D5"), DealerPriceList("G", "Dealerský ceník D6")}},
      {"URT0000",
       {},
       {{{"URT_KOD", std::string("046")},
         {"URT_NAC", std::string(" Půjčovna - měnit ceník u odběratele")},
         {"URT_GRP", std::string("001")}}}}}},
    {"4.25",
     {"Verze 4.25 nalezena.", "Aktualizuji tabulku statického textu ",
      "Tabulka statického textu aktualizována.", "Přechod na 4.26 dokončen úspěšně"},
     {{"MSG0000",
       {{"MSG_POP", FieldType::String, 40}},
       {{{"MSG_CIS", std::string("006")},
         {"MSG_POP", std::string("Faktura pronájem - vystavil")},
         {"MSG_FNT", std::int64_t{0}},
         {"MSG_TXT", std::string("Derlina +420100200300")}},
        {{"MSG_CIS", std::string("007")},
         {"MSG_POP", std::string("Faktura pronájem - nadpis")},
         {"MSG_FNT", std::int64_t{0}},
         {"MSG_TXT", std::string("Daňový doklad - Faktura Bortel a.s., divize 6 bednění")}}}}}},
};

class SeedRun : public ::testing::TestWithParam<SeedCase> {};

// Checks the old rows and the new ones separately: the old ones must keep their place at the
// front, the new ones follow.
TEST_P(SeedRun, LogsStampsAndAppendsRows) {
  const SeedCase& c = GetParam();
  UpgradeEnv env;
  env.CarryTo(c.source);
  std::vector<ff::DataDictionary> before;
  std::vector<std::vector<ff::Row>> rowsBefore;
  // No EnsureRow here: an empty table would do, because the appended rows are checked by
  // themselves.
  for (const SeededTable& table : c.tables) {
    before.push_back(env.Dictionary(table.table));
    rowsBefore.push_back(env.Rows(table.table));
  }

  EXPECT_EQ(env.Press(StepsFrom({c.source})), RunOutcome::Completed);
  EXPECT_EQ(env.view.lines, PressLog(c.source, c.lines));
  EXPECT_TRUE(env.view.errors.empty());
  EXPECT_EQ(env.Release(), TargetOf(c.source));
  for (std::size_t t = 0; t < c.tables.size(); ++t) {
    const SeededTable& table = c.tables[t];
    SCOPED_TRACE(table.table);
    const ff::DataDictionary dictionary = env.Dictionary(table.table);
    // These steps add no index, hence the empty list. Where addedFields is empty too, the layout
    // must be unchanged.
    ExpectExtended(before[t], dictionary, table.addedFields, {});
    const std::vector<ff::Row> after = env.Rows(table.table);
    ExpectRowsKept(rowsBefore[t], after, static_cast<int>(table.addedFields.size()));
    // Has to be fatal, since the loop below indexes past the old rows. With three rows before and
    // two seeded, the size must be five and the new rows are read at 3 and 4.
    ASSERT_EQ(after.size(), rowsBefore[t].size() + table.rows.size());
    for (std::size_t r = 0; r < table.rows.size(); ++r)
      ExpectRow(dictionary, after[rowsBefore[t].size() + r], table.rows[r]);
  }
}

// The sources give the names From420, From422 and From425.
INSTANTIATE_TEST_SUITE_P(Steps416To430, SeedRun, ::testing::ValuesIn(kSeedCases),
                         [](const auto& info) { return CaseName(info.param.source); });

}  // namespace
}  // namespace zelvan::testing
