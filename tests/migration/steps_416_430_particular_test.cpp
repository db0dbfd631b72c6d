// What is particular to steps 4.16 to 4.30: the message rows of 4.25, the
// optional PRP_EDT of 4.29, the owner table restructured while ffVlastnik is
// closed, steps run again over their own work, the indexes of the created
// tables, and one press over the whole range.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "tests/migration/steps_416_430_checks.h"

namespace zelvan::testing {
namespace {

using ff::FaultPoint;
using ff::FieldType;
using LogLines = std::vector<std::string>;

int RowsWithKey(UpgradeEnv& env, const std::string& table, const std::string& field,
                const std::string& key) {
  const int position = env.Dictionary(table).FieldIndex(field);
  int count = 0;
  for (const ff::Row& row : env.Rows(table))
    if (row.values.at(position) == ff::Value(key)) ++count;
  return count;
}

TEST(Step425, MessageRowsAreAppendedWhenMsgPopIsAlreadyThere) {
  UpgradeEnv env;
  env.CarryTo("4.25");
  env.AddField("MSG0000", "MSG_POP", FieldType::String, 40);

  EXPECT_EQ(env.Press(StepsFrom({"4.25"})), RunOutcome::Withheld);
  EXPECT_EQ(env.Release(), "4.25");
  EXPECT_EQ(RowsWithKey(env, "MSG0000", "MSG_CIS", "006"), 1);
  EXPECT_EQ(RowsWithKey(env, "MSG0000", "MSG_CIS", "007"), 1);
}

TEST(Step425, FailedMsgPopRestructureEndsTheRunAtTheFirstRow) {
  UpgradeEnv env;
  env.CarryTo("4.25");
  const std::size_t rows = env.Rows("MSG0000").size();

  env.InjectFault(FaultPoint::Restructure);
  EXPECT_EQ(env.Press(StepsFrom({"4.25"})), RunOutcome::Failed);
  EXPECT_EQ(env.view.errors, LogLines{kRunErrorBox});
  EXPECT_EQ(env.view.lines.back(), "Chyba při aktualizaci tabulky statického textu .");
  EXPECT_EQ(env.Release(), "4.25");
  EXPECT_EQ(env.Rows("MSG0000").size(), rows);
  EXPECT_EQ(env.Dictionary("MSG0000").FieldIndex("MSG_POP"), -1);
}

// --- PRP_EDT of step 4.29 ---------------------------------------------------

const std::vector<std::string> kRepricingItemTen = {"PRP_STP", "PRP_ZPP", "PRP_ZNP", "PRP_PS6",
                                                    "PRP_PS7", "PRP_PC6", "PRP_PC7", "PRP_NAC",
                                                    "PRP_NS1", "PRP_NC1"};

struct EditFieldCase {
  std::string name;
  std::vector<std::pair<std::string, FieldType>> present;  // added before the press
  bool stamped;
  std::vector<std::string> added;  // fields the step appends, in order
};

std::vector<std::string> TenAnd(std::vector<std::string> more) {
  std::vector<std::string> names = kRepricingItemTen;
  names.insert(names.end(), more.begin(), more.end());
  return names;
}

const EditFieldCase kEditFieldCases[] = {
    {"Absent", {}, true, TenAnd({"PRP_EDT"})},
    {"PresentAlone", {{"PRP_EDT", FieldType::Boolean}}, true, TenAnd({})},
    {"AbsentWithAProbeHit", {{"PRP_NC1", FieldType::Double}}, false, {}},
    {"PresentWithAProbeHit",
     {{"PRP_EDT", FieldType::Boolean}, {"PRP_STP", FieldType::Double}},
     false,
     {}},
};

class RepricingItemEditField : public ::testing::TestWithParam<EditFieldCase> {};

TEST_P(RepricingItemEditField, IsAddedLastOnlyWhereMissingAndNeverDecidesTheStamp) {
  const EditFieldCase& c = GetParam();
  UpgradeEnv env;
  env.CarryTo("4.29");
  const std::string table = "PRP0001";
  ASSERT_EQ(env.Dictionary(table).FieldIndex("PRP_EDT"), -1);
  for (const auto& [name, type] : c.present) env.AddField(table, name, type);
  EnsureRow(env, table);
  const ff::DataDictionary before = env.Dictionary(table);
  const std::vector<ff::Row> rowsBefore = env.Rows(table);

  EXPECT_EQ(env.Press(StepsFrom({"4.29"})),
            c.stamped ? RunOutcome::Completed : RunOutcome::Withheld);
  EXPECT_EQ(env.Release(), c.stamped ? "4.30" : "4.29");
  EXPECT_EQ(env.view.lines.back(), c.stamped ? "Přechod na 4.30 dokončen úspěšně"
                                             : "Chyba - přechod na 4.30 nedokončen úspěšně");

  const ff::DataDictionary after = env.Dictionary(table);
  ASSERT_EQ(after.FieldCount(), before.FieldCount() + static_cast<int>(c.added.size()));
  for (int i = 0; i < before.FieldCount(); ++i) EXPECT_EQ(after.Field(i), before.Field(i));
  for (std::size_t i = 0; i < c.added.size(); ++i)
    EXPECT_EQ(after.Field(before.FieldCount() + static_cast<int>(i)).name, c.added[i]);
  if (!c.added.empty() && c.added.back() == "PRP_EDT") {
    EXPECT_EQ(after.Field(after.FieldCount() - 1).type, FieldType::String);
    EXPECT_EQ(after.Field(after.FieldCount() - 1).units, 1);
  }
  ExpectRowsKept(rowsBefore, env.Rows(table), static_cast<int>(c.added.size()));
}

INSTANTIATE_TEST_SUITE_P(Step429, RepricingItemEditField, ::testing::ValuesIn(kEditFieldCases),
                         [](const auto& info) { return info.param.name; });

// --- The owner table --------------------------------------------------------

// Notes whether ffVlastnik is open when the owner table's update begins.
class OwnerWatchView : public RecordingView {
 public:
  explicit OwnerWatchView(TData& data) : data_(data) {}
  void LogLine(const std::string& text) override {
    RecordingView::LogLine(text);
    if (text == "Aktualizuji tabulku vlastníka ") ownerOpenAtUpdate = data_.ffVlastnik.Active();
  }
  std::optional<bool> ownerOpenAtUpdate;

 private:
  TData& data_;
};

TEST(Step421, OwnerTableIsRestructuredWhileFfVlastnikIsClosed) {
  UpgradeEnv env;
  env.CarryTo("4.21");
  OwnerWatchView view(env.data());

  EXPECT_EQ(PressWith(env, view, StepsFrom({"4.21"})), RunOutcome::Completed);
  ASSERT_TRUE(view.ownerOpenAtUpdate.has_value());
  EXPECT_FALSE(*view.ownerOpenAtUpdate);
  EXPECT_FALSE(env.data().ffVlastnik.Active());
  EXPECT_EQ(env.Release(), "4.22");
  EXPECT_EQ(env.Rows("VLA0000").size(), 1u);
}

// --- A step run again over its own work -------------------------------------

struct KeyCount {
  std::string table, field, key;
  int count;
};

struct RerunCase {
  std::string source;
  LogLines lines;
  RunOutcome outcome;
  std::vector<KeyCount> rows{};  // how many rows hold a key afterwards
};

const RerunCase kReruns[] = {
    // The dictionary refuses a second index "FIR".
    {"4.16",
     {"Verze 4.16 nalezena.", "Aktualizuji tabulku dodavatelů ",
      "Chyba při aktualizaci tabulky dodavatelů.", "Chyba - přechod na 4.17 nedokončen úspěšně"},
     RunOutcome::Withheld},
    // The created tables are there already, with the same layout.
    {"4.17",
     {"Verze 4.17 nalezena.", "Generování tabulky ODH dokončeno.",
      "Generování tabulky ODP dokončeno.", "Generování tabulky ODS dokončeno.",
      "Přechod na 4.18 dokončen úspěšně"},
     RunOutcome::Completed},
    // Rows are appended again without looking.
    {"4.20",
     {"Verze 4.20 nalezena.", "Aktualizuji tabulku systémových hlášek ",
      "Přechod na 4.21 dokončen úspěšně"},
     RunOutcome::Completed,
     {{"MSG0000", "MSG_CIS", "005", 2}}},
    // The price lists are appended again; the unique rights index refuses
    // the second "046", which ends the run.
    {"4.22",
     {"Verze 4.22 nalezena.", "Aktualizuji tabulku ceníků "},
     RunOutcome::Failed,
     {{"CEN0000", "CEN_KOD", "F", 2}, {"CEN0000", "CEN_KOD", "G", 2},
      {"URT0000", "URT_KOD", "046", 1}}},
    // The price fields are found; the index "STA" is refused.
    {"4.19",
     {"Verze 4.19 nalezena.", "Aktualizuji tabulku sortimentu skladu ",
      "Aktualizuji tabulku objednávky dodavatelů hlavičky ",
      "Chyba při aktualizaci tabulky bjednávky dodavatelů hlavičky.",
      "Chyba - přechod na 4.20 nedokončen úspěšně"},
     RunOutcome::Withheld},
    // The assortment indexes are refused; the rebuild alone decides.
    {"4.23",
     {"Verze 4.23 nalezena.", "Aktualizuji tabulku sortimentu skladu ",
      "Chyba při aktualizaci tabulky sortimentu skladu .",
      "Aktualizuji tabulku objednávky dodavatelů hlavičky ",
      "Tabulka objednávky dodavatelů hlavičky aktualizována.",
      "Přechod na 4.24 dokončen úspěšně"},
     RunOutcome::Completed},
};

class Rerun : public ::testing::TestWithParam<RerunCase> {};

TEST_P(Rerun, MeetsItsOwnWork) {
  const RerunCase& c = GetParam();
  UpgradeEnv env;
  env.CarryTo(TargetOf(c.source));
  env.SetRelease(c.source);

  EXPECT_EQ(env.Press(StepsFrom({c.source})), c.outcome);
  EXPECT_EQ(env.view.lines, PressLog(c.source, c.lines));
  EXPECT_EQ(env.view.errors,
            c.outcome == RunOutcome::Failed ? LogLines{kRunErrorBox} : LogLines{});
  EXPECT_EQ(env.Release(), c.outcome == RunOutcome::Completed ? TargetOf(c.source) : c.source);
  for (const KeyCount& key : c.rows)
    EXPECT_EQ(RowsWithKey(env, key.table, key.field, key.key), key.count) << key.table << " " << key.key;
}

INSTANTIATE_TEST_SUITE_P(Steps416To430, Rerun, ::testing::ValuesIn(kReruns),
                         [](const auto& info) {
                           std::string name = "From" + info.param.source;
                           name.erase(name.find('.'), 1);
                           return name;
                         });

TEST(Step417, PressAfterAFailedCreationFinishesTheStep) {
  UpgradeEnv env;
  env.CarryTo("4.17");
  FaultAfterLineView failing(env, "Generování tabulky ODH dokončeno.", FaultPoint::CreateTable);
  ASSERT_EQ(PressWith(env, failing, StepsFrom({"4.17"})), RunOutcome::Failed);

  EXPECT_EQ(env.Press(StepsFrom({"4.17"})), RunOutcome::Completed);
  EXPECT_EQ(env.view.lines.back(), "Přechod na 4.18 dokončen úspěšně");
  EXPECT_EQ(env.Release(), "4.18");
  EXPECT_TRUE(env.HasTable("ODS0000"));
}

// --- Indexes of the created tables ------------------------------------------

struct KeyCase {
  std::string table;
  std::string field;
  bool unique;
};

const KeyCase kCreatedKeys[] = {
    {"ODH0001", "HLA_DO1", true},  {"ODH0001", "HLA_DO2", false}, {"ODH0001", "HLA_ODB", false},
    {"ODP0001", "BLO_DO1", false}, {"ODP0001", "BLO_KAV", false}, {"PNH0001", "PRH_DO1", true},
    {"PNH0001", "PRH_DO2", false}, {"PNP0001", "PRP_DO1", false}, {"PNP0001", "PRP_KAV", false},
};

// The required fields of a created table, filled.
std::vector<ff::FieldValue> RequiredValues(const std::string& table) {
  if (table == "ODH0001") return {{"HLA_DAT", std::string("2024-05-02")}};
  if (table == "PNH0001") return {{"PRH_DAT", std::string("2024-05-02")}};
  if (table == "PNP0001") return {{"PRP_DAT", std::string("2024-05-02")}};
  return {};
}

TEST(Steps416To430CreatedTables, UniqueAndDuplicateKeysBehaveAsDeclared) {
  UpgradeEnv env;
  env.CarryTo("4.28");
  for (const KeyCase& c : kCreatedKeys) {
    SCOPED_TRACE(c.table + "." + c.field);
    const std::string key = "K-" + c.field.substr(4);
    std::int64_t rowId = 0;
    std::vector<ff::FieldValue> first = RequiredValues(c.table);
    first.push_back({c.field, key});
    ASSERT_EQ(env.service().InsertRow(env.db(), c.table, first, &rowId), ff::kOk);
    // The same key in another letter case.
    std::vector<ff::FieldValue> second = RequiredValues(c.table);
    second.push_back({c.field, std::string("k-") + c.field.substr(4)});
    const ff::Status result = env.service().InsertRow(env.db(), c.table, second, &rowId);
    EXPECT_EQ(result, c.unique ? ff::kErrUnique : ff::kOk);
  }
}

// --- One press over the whole range -----------------------------------------

class WholeRange : public ::testing::TestWithParam<std::string> {};

TEST_P(WholeRange, OnePressCarriesA416DatabaseToTheEndOfTheChain) {
  const std::string store = GetParam();
  UpgradeEnv env({.store = store});
  env.CarryTo("4.16");

  EXPECT_EQ(env.Press(), RunOutcome::Completed);
  EXPECT_TRUE(env.view.errors.empty());
  EXPECT_EQ(env.Release(), StepCatalogue().back().target);
  // Every step from 4.16 on logs its start and its stamp, in chain order.
  std::size_t at = 0;
  for (const MigrationStep& step : StepCatalogue()) {
    if (std::string(step.source) < "4.16") continue;
    for (const std::string& line : {"Verze " + std::string(step.source) + " nalezena.",
                                    "Přechod na " + std::string(step.target) +
                                        " dokončen úspěšně"}) {
      const auto found = std::find(env.view.lines.begin() + at, env.view.lines.end(), line);
      ASSERT_NE(found, env.view.lines.end()) << line;
      at = found - env.view.lines.begin() + 1;
    }
  }
  // Store tables are reached by the configured store code, created tables
  // keep their fixed names.
  const auto hasField = [&](const std::string& prefix, const char* field) {
    return env.Dictionary(prefix + store).FieldIndex(field) >= 0;
  };
  EXPECT_TRUE(hasField("ODP", "BLO_DOD"));
  EXPECT_TRUE(hasField("SOR", "SOR_PC7"));
  EXPECT_TRUE(hasField("SOR", "SOR_MIP"));
  EXPECT_TRUE(hasField("FAN", "HLA_BPL"));
  EXPECT_TRUE(hasField("FAI", "HLA_BPL"));
  EXPECT_TRUE(hasField("NAH", "NAH_SLP"));
  EXPECT_TRUE(hasField("NAP", "NAP_FAZ"));
  EXPECT_TRUE(hasField("PRH", "PRH_ZNP"));
  EXPECT_TRUE(hasField("PRP", "PRP_EDT"));
  EXPECT_GE(env.Dictionary("VLA0000").FieldIndex("VLA_OGP"), 0);
  EXPECT_GE(env.Dictionary("MSG0000").FieldIndex("MSG_POP"), 0);
  const auto indexNames = [&](const std::string& table) {
    const ff::DataDictionary dictionary = env.Dictionary(table);
    std::vector<std::string> names;
    for (const ff::IndexDescriptor& index : dictionary.Indexes()) names.push_back(index.name);
    return names;
  };
  EXPECT_THAT(indexNames("DOD" + store), ::testing::Contains("FIR"));
  EXPECT_THAT(indexNames("ODH" + store), ::testing::Contains("STA"));
  EXPECT_THAT(indexNames("SOR" + store), ::testing::IsSupersetOf({"POZ", "SKU", "DRU", "PSK"}));
  EXPECT_THAT(indexNames("NAP" + store), ::testing::IsSupersetOf({"FAZ", "KAVMAX"}));
  for (const char* table : {"ODH0001", "ODP0001", "ODS0000", "PNH0001", "PNP0001"})
    EXPECT_TRUE(env.HasTable(table)) << table;
}

INSTANTIATE_TEST_SUITE_P(Steps416To430, WholeRange, ::testing::Values("0001", "0002"),
                         [](const auto& info) { return "Store" + info.param; });

}  // namespace
}  // namespace zelvan::testing
