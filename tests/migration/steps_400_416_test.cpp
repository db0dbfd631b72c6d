// Steps 4.00 -> 4.16 on the sample database: their refused restructures and
// failed creations.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "ff/dictionary/result.h"
#include "migration/step.h"
#include "tests/migration/step_fixture.h"
#include "tests/support/upgrade_env.h"

namespace zelvan {
namespace {

using testing::Rebuild;
using testing::UpgradeEnv;
using Strings = std::vector<std::string>;

// Layouts as short text lines, so that a failure shows the differing line.
// A field: "NAME Type size", with " required" for a required field.
std::string FieldText(const ff::FieldDescriptor& field) {
  return field.name + " " + std::string(ff::FieldTypeName(field.type)) + " " +
         std::to_string(field.units) + (field.required ? " required" : "");
}

// An index: "NAME 'description' keys unique|dup asc|desc ci|cs", the keys
// as field names.
std::string IndexText(const ff::DataDictionary& dictionary, const ff::IndexDescriptor& index) {
  std::string keys;
  for (int position : index.keyFields)
    keys += (keys.empty() ? "" : ",") + dictionary.Field(position).name;
  return index.name + " '" + index.description + "' " + keys +
         (index.unique ? " unique" : " dup") + (index.ascending ? " asc" : " desc") +
         (index.caseInsensitive ? " ci" : " cs") +
         (index.fileNumber != 0 ? " file " + std::to_string(index.fileNumber) : "");
}

Strings FieldLines(const ff::DataDictionary& dictionary) {
  Strings lines;
  for (const ff::FieldDescriptor& field : dictionary.Fields()) lines.push_back(FieldText(field));
  return lines;
}

// The table's own indexes (the sequential index at position 0 left out).
Strings IndexLines(const ff::DataDictionary& dictionary) {
  Strings lines;
  for (int i = 1; i < dictionary.IndexCount(); ++i)
    lines.push_back(IndexText(dictionary, dictionary.Index(i)));
  return lines;
}

Strings LayoutLines(const ff::DataDictionary& dictionary) {
  Strings lines = FieldLines(dictionary);
  for (const std::string& index : IndexLines(dictionary)) lines.push_back(index);
  return lines;
}

constexpr const char* kRunError = "Špatně nastavený server nebo alias";

const MigrationStep& CatalogueStep(const std::string& source) {
  const auto& steps = StepCatalogue();
  const auto it = std::find_if(steps.begin(), steps.end(),
                               [&](const MigrationStep& s) { return source == s.source; });
  if (it == steps.end()) throw std::runtime_error("no step from " + source);
  return *it;
}

// A press that offers only the step from `source`.
RunOutcome PressStep(UpgradeEnv& env, const std::string& source) {
  return env.Press({CatalogueStep(source)});
}

Strings WithHeader(const std::string& release, Strings lines) {
  lines.insert(lines.begin(), "Aktualní verze je " + release);
  return lines;
}

// --- Layouts of the created tables ----------------------------------------------

// A table a step creates, whole.
struct Creation {
  std::string table;
  Strings fields;
  Strings indexes;
};

const Creation kPbl0001{
    "PBL0001",
    {"HLA_DAT Date 0 required", "HLA_DO1 String 10", "HLA_DO2 String 10", "HLA_ODB String 7",
     "HLA_ODP String 3", "HLA_NAC String 30", "HLA_KDO String 30", "HLA_EXP Date 0",
     "HLA_EDT Boolean 0", "HLA_PRN Boolean 0", "HLA_REF String 2", "HLA_TSK Int16 0",
     "HLA_CEN String 1", "HLA_SLE Double 0"},
    {"DO1 'dle dokladu' HLA_DO1 unique asc ci", "NAC 'dle názvu' HLA_NAC dup asc ci",
     "DAT ' dle data' HLA_DAT dup asc ci", "ODB ' dle odberatele' HLA_ODB dup asc ci",
     "DO2 ' dle zakazky' HLA_DO2 dup asc ci", "EXP ' dle expirace' HLA_EXP dup asc ci"}};

const Creation kPbp0001{
    "PBP0001",
    {"BLO_RAD AutoInc 0 required", "BLO_DOK String 10", "BLO_KAV String 6", "BLO_NAC String 30",
     "BLO_ODB String 30", "BLO_KUS Double 0", "BLO_PC1 Double 0"},
    {"DO1 'dle dokladu' BLO_DOK dup asc ci", "KAV 'dle karty' BLO_KAV dup asc ci",
     "DOK ' dle dokladu,karty' BLO_DOK,BLO_KAV dup asc ci"}};

const Creation kFnc0001{"FNC0001",
                        {"FNC_RAD AutoInc 0 required", "FNC_DO1 String 10", "FNC_KAV String 6",
                         "FNC_PC1 Double 0", "FNC_SLE Double 0"},
                        {"DOK ' dle dokladu,karty' FNC_DO1,FNC_KAV dup asc ci"}};

const Creation kInt0001{
    "INT0001",
    {"INT_KOD AutoInc 0 required", "INT_TYP Boolean 0", "INT_NAS Int32 0", "INT_OSO String 40",
     "INT_ALI String 40", "INT_NA1 String 40", "INT_NA2 String 40", "INT_ULI String 40",
     "INT_MES String 40", "INT_PSC String 6", "INT_TEL String 40"},
    {"KOD 'dle kodu' INT_KOD unique asc ci", "NA1 ' dle nazvu' INT_NA1,INT_NA2 dup asc ci",
     "OSO 'dle os. cisla' INT_OSO dup asc ci", "ALI 'dle aliasu' INT_ALI dup asc ci",
     "NAS 'dle nadr. slozky' INT_NAS dup asc ci"}};

const Creation kVsp0001{
    "VSP0001",
    {"HLA_DAT Date 0 required", "HLA_DO1 String 10", "HLA_DO2 String 10", "HLA_ODB String 7",
     "HLA_ODP String 3", "HLA_NAC String 30", "HLA_SPZ String 20", "HLA_DRV String 20",
     "HLA_DVS Date 0", "HLA_EDT Boolean 0", "HLA_PRN Boolean 0", "HLA_REF String 2",
     "HLA_TSK Boolean 0", "HLA_CEN String 1", "HLA_DO3 String 10", "HLA_MAN Boolean 0"},
    {"DO1 'dle dokladu' HLA_DO1 unique asc ci", "NAC 'dle nazvu' HLA_NAC dup asc ci",
     "DAT 'dle data' HLA_DAT dup asc ci", "ODB ' dle odber' HLA_ODB,HLA_ODP dup asc ci",
     "DO2 'dle do2' HLA_DO2 dup asc ci"}};

// --- Withheld and failure paths ------------------------------------------------

using Arrange = std::function<void(UpgradeEnv&)>;

Arrange Has(std::string table, std::string field, ff::FieldType type = ff::FieldType::Double,
            int size = 0) {
  return [=](UpgradeEnv& env) { env.AddField(table, field, type, size); };
}
Arrange Fault(ff::FaultPoint point) {
  return [=](UpgradeEnv& env) { env.InjectFault(point); };
}
Arrange Both(Arrange first, Arrange second) {
  return [=](UpgradeEnv& env) {
    first(env);
    second(env);
  };
}

// Keeps the first `count` fields and the indexes that only they key.
Arrange FirstFieldsOnly(std::string table, int count) {
  return [=](UpgradeEnv& env) {
    Rebuild(env, table, [&](const ff::DataDictionary& old) {
      ff::DataDictionary fresh(old.blockSize());
      for (int i = 0; i < count; ++i) fresh.AddField(old.Field(i));
      for (int i = 1; i < old.IndexCount(); ++i) {
        const auto& keys = old.Index(i).keyFields;
        if (std::all_of(keys.begin(), keys.end(), [&](int k) { return k < count; }))
          fresh.AddIndex(old.Index(i));
      }
      return fresh;
    });
  };
}

// Appends an index "IND" keyed on the first field.
Arrange HasIndexInd(std::string table) {
  return [=](UpgradeEnv& env) {
    Rebuild(env, table, [](const ff::DataDictionary& old) {
      ff::DataDictionary fresh = old;
      fresh.AddIndex({.name = "IND", .keyFields = {0}});
      return fresh;
    });
  };
}

struct PathCase {
  const char* name;
  const char* source;
  Arrange arrange;
  Strings log;  // after "Aktualní verze je <source>"
  const char* release;
  // Tables whose layout the press must leave as the arrangement left it.
  Strings untouched;
};

const std::vector<PathCase> kPathCases = {
    // Step 4.00 -> 4.01 stamps and logs its own line in every case.
    {"cis_restructure_refused", "4.00", Fault(ff::FaultPoint::Restructure),
     {"Verze 4.0 nalezena.", "Aktualizuji tabulku číselníku.",
      "Chyba při aktualizaci tabulky číselníku.", "Aktualizuji tabulku sortimentu.",
      "Tabulka sortimentu aktualizována.", "Generování tabulky hlaviček blokací půjčovny.",
      "Generování tabulky dokunčeno ", "Generování tabulky položek blokací půjčovny.",
      "Generování tabulky dokunčeno.", "Přechod na 4.01 dokončen uspěšně."},
     "4.01", {"CIS0001"}},
    // Steps whose error handler leaves StepOk: a refusal still stamps.
    {"sor_restructure_refused", "4.02", Fault(ff::FaultPoint::Restructure),
     {"Verze 4.02 nalezena.", "Aktualizuji tabulku sortimentu.",
      "Chyba při aktualizaci tabulky sortimentu.", "Přechod na 4.03 dokončen úspěšně"},
     "4.03", {"SOR0001"}},
    // POS_SLE after the 28 persistent fields: neither probe sees it, the
    // dictionary refuses the duplicate.
    {"exp_has_sle_after_28", "4.03", Has("EXP0001", "POS_SLE"),
     {"Verze 4.03 nalezena.", "Aktualizuji tabulku poboček odběratelů.",
      "Chyba při aktualizaci tabulky poboček odběratelů.", "Přechod na 4.04 dokončen úspěšně"},
     "4.04", {"EXP0001"}},
    {"vct_status_query_fails", "4.04", Fault(ff::FaultPoint::TaskStatus),
     {"Verze 4.04 nalezena.", "Aktualizuji tabulku výčetek prodeje.",
      "Chyba při aktualizaci tabulky výčetek.", "Přechod na 4.05 dokončen úspěšně"},
     "4.05", {}},
    {"ssk_restructure_refused", "4.06", Fault(ff::FaultPoint::Restructure),
     {"Verze 4.06 nalezena.", "Aktualizuji tabulku skupin sortimentu.",
      "Chyba při aktualizaci skupin sortimentu.", "Přechod na 4.07 dokončen úspěšně"},
     "4.07", {"SSK0000"}},
    {"sls_restructure_refused", "4.08", Fault(ff::FaultPoint::Restructure),
     {"Verze 4.08 nalezena.", "Aktualizuji tabulku sleva na skupinu",
      "Chyba při aktualizaci tabulky slev na skupinu.", "Aktualizuji tabulku slev na kartuz.",
      "Tabulka slav na kartu aktualizována", "Přechod na 4.09 dokončen úspěšně"},
     "4.09", {"SLS0000"}},
    {"slk_restructure_refused", "4.08",
     Both(Has("SLS0000", "SLS_ODP", ff::FieldType::String, 3), Fault(ff::FaultPoint::Restructure)),
     {"Verze 4.08 nalezena.", "Aktualizuji tabulku sleva na skupinu",
      "Aktualizuji tabulku slev na kartuz.", "Chyba při aktualizaci tabulky slav na kartu.",
      "Přechod na 4.09 dokončen úspěšně"},
     "4.09", {"SLS0000", "SLK0000"}},
    // From 4.10 on the last table's error handler clears StepOk.
    {"nap_restructure_refused", "4.10", Fault(ff::FaultPoint::Restructure),
     {"Verze 4.10 nalezena.", "Aktualizuji tabulku nabidky položky ",
      "Chyba při aktualizaci tabulky položek nabídek.",
      "Chyba - přechod na 4.11 nedokončen úspěšně"},
     "4.10", {"NAP0001"}},
    {"skp_restructure_refused", "4.11", Fault(ff::FaultPoint::Restructure),
     {"Verze 4.11 nalezena.", "Aktualizuji tabulku skladu půjčovny ",
      "Chyba při aktualizaci tabulky skladu půjčovny.", "Aktualizuji tabulku deníku půjčovny ",
      "Tabulka deníku půjčovny aktualizována.", "Přechod na 4.12 dokončen úspěšně"},
     "4.12", {"SKP0001"}},
    {"zap_restructure_refused", "4.11",
     Both(Has("SKP0001", "SKL_IND", ff::FieldType::String, 3), Fault(ff::FaultPoint::Restructure)),
     {"Verze 4.11 nalezena.", "Aktualizuji tabulku skladu půjčovny ",
      "Aktualizuji tabulku deníku půjčovny ", "Chyba při aktualizaci tabulky deníku půjčovny.",
      "Chyba - přechod na 4.12 nedokončen úspěšně"},
     "4.11", {"ZAP0001"}},
    {"vsp_has_second_field_only", "4.13", Has("VSP0001", "HLA_NCA"),
     {"Verze 4.13 nalezena.", "Aktualizuji tabulku výdejů do spotřeby ",
      "Chyba při aktualizaci tabulky výdejů do spotřeby.", "Aktualizuji tabulku deníku půjčovny ",
      "Tabulka deníku půjčovny aktualizována.", "Přechod na 4.14 dokončen úspěšně"},
     "4.14", {"VSP0001"}},
    {"dep_has_second_field_only", "4.13", Has("DEP0001", "DEN_POS", ff::FieldType::String, 3),
     {"Verze 4.13 nalezena.", "Aktualizuji tabulku výdejů do spotřeby ",
      "Tabulka výdejů do spotřeby aktualizována.", "Aktualizuji tabulku deníku půjčovny ",
      "Chyba při aktualizaci tabulky deníku (DEP) půjčovny.",
      "Chyba - přechod na 4.14 nedokončen úspěšně"},
     "4.13", {"DEP0001"}},
    // The index steps have no probe; the dictionary refuses a second "IND"
    // and a key position that names no field.
    {"skp_has_index_ind", "4.14", HasIndexInd("SKP0001"),
     {"Verze 4.14 nalezena.", "Aktualizuji tabulku skladu půjčovny ",
      "Chyba při aktualizaci tabulky skladu půjčovny.",
      "Chyba - přechod na 4.15 nedokončen úspěšně"},
     "4.14", {"SKP0001"}},
    {"skp_has_seven_fields", "4.14", FirstFieldsOnly("SKP0001", 7),
     {"Verze 4.14 nalezena.", "Aktualizuji tabulku skladu půjčovny ",
      "Chyba při aktualizaci tabulky skladu půjčovny.",
      "Chyba - přechod na 4.15 nedokončen úspěšně"},
     "4.14", {"SKP0001"}},
    {"skp_restructure_refused", "4.14", Fault(ff::FaultPoint::Restructure),
     {"Verze 4.14 nalezena.", "Aktualizuji tabulku skladu půjčovny ",
      "Chyba při aktualizaci tabulky skladu půjčovny.",
      "Chyba - přechod na 4.15 nedokončen úspěšně"},
     "4.14", {"SKP0001"}},
    {"zap_has_index_ind", "4.15", HasIndexInd("ZAP0001"),
     {"Verze 4.15 nalezena.", "Aktualizuji tabulku deníku zápůjček půjčovny ",
      "Chyba při aktualizaci deníku zápůjček půjčovny.",
      "Chyba - přechod na 4.16 nedokončen úspěšně"},
     "4.15", {"ZAP0001"}},
    {"zap_has_ten_fields", "4.15", FirstFieldsOnly("ZAP0001", 10),
     {"Verze 4.15 nalezena.", "Aktualizuji tabulku deníku zápůjček půjčovny ",
      "Chyba při aktualizaci deníku zápůjček půjčovny.",
      "Chyba - přechod na 4.16 nedokončen úspěšně"},
     "4.15", {"ZAP0001"}},
    {"zap_status_query_fails", "4.15", Fault(ff::FaultPoint::TaskStatus),
     {"Verze 4.15 nalezena.", "Aktualizuji tabulku deníku zápůjček půjčovny ",
      "Chyba při aktualizaci deníku zápůjček půjčovny.",
      "Chyba - přechod na 4.16 nedokončen úspěšně"},
     "4.15", {}},
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.source << " " << c.name; }

class StepPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(StepPath, LogsAndStampsAsItsTablesDecide) {
  const PathCase& c = GetParam();
  UpgradeEnv env;
  env.CarryTo(c.source);
  c.arrange(env);
  std::map<std::string, Strings> layouts;
  for (const std::string& table : c.untouched) layouts[table] = LayoutLines(env.Dictionary(table));

  const bool stamps = std::string(c.release) != c.source;
  EXPECT_EQ(PressStep(env, c.source), stamps ? RunOutcome::Completed : RunOutcome::Withheld);
  EXPECT_EQ(env.view.lines, WithHeader(c.source, c.log));
  EXPECT_TRUE(env.view.errors.empty());
  EXPECT_EQ(env.Release(), c.release);
  for (const auto& [table, layout] : layouts)
    EXPECT_EQ(LayoutLines(env.Dictionary(table)), layout) << table;
}

INSTANTIATE_TEST_SUITE_P(Steps400To416, StepPath, ::testing::ValuesIn(kPathCases),
                         [](const ::testing::TestParamInfo<PathCase>& info) {
                           std::string name = std::string("from_") + info.param.source + "_" +
                                              info.param.name;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

// --- Failed creations ----------------------------------------------------------

// A table already on the server under a created table's name, with another
// layout: the server refuses the creation.
Arrange Occupied(std::string table) {
  return [=](UpgradeEnv& env) { env.CreateTable(table, {{"XXX_XXX", ff::FieldType::Int32}}); };
}

struct CreationCase {
  const char* name;
  const char* source;
  Arrange arrange;
  Strings log;  // after "Aktualní verze je <source>"
  Strings created;     // present afterwards with the step's layout
  Strings notCreated;  // absent afterwards
};

const Strings kLog400UpToCreation = {
    "Verze 4.0 nalezena.", "Aktualizuji tabulku číselníku.",
    "Tabulka číselníníku aktualizována. ", "Aktualizuji tabulku sortimentu.",
    "Tabulka sortimentu aktualizována.", "Generování tabulky hlaviček blokací půjčovny."};

Strings Then(Strings lines, const Strings& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

const std::vector<CreationCase> kCreationCases = {
    {"pbl_refused", "4.00", Fault(ff::FaultPoint::CreateTable),
     Then(kLog400UpToCreation, {"Generování tabulky neúspěšné. "}), {}, {"PBL0001", "PBP0001"}},
    {"pbp_refused", "4.00", Occupied("PBP0001"),
     Then(kLog400UpToCreation,
          {"Generování tabulky dokunčeno ", "Generování tabulky položek blokací půjčovny.",
           "Generování tabulky neúspěšné."}),
     {"PBL0001"}, {}},
    {"fnc_refused", "4.09", Fault(ff::FaultPoint::CreateTable),
     {"Verze 4.09 nalezena.", "Generování tabulky neúspěšné."}, {}, {"FNC0001"}},
    {"int_refused", "4.12", Fault(ff::FaultPoint::CreateTable),
     {"Verze 4.12 nalezena.", "Generování tabulky neúspěšné."}, {}, {"INT0001", "VSP0001"}},
    {"vsp_refused", "4.12", Occupied("VSP0001"),
     {"Verze 4.12 nalezena.", "Generování tabulky dokončeno.", "Generování tabulky neúspěšné."},
     {"INT0001"}, {}},
};

const std::map<std::string, const Creation*> kCreations = {
    {"PBL0001", &kPbl0001}, {"PBP0001", &kPbp0001}, {"FNC0001", &kFnc0001},
    {"INT0001", &kInt0001}, {"VSP0001", &kVsp0001}};

void PrintTo(const CreationCase& c, std::ostream* os) { *os << c.source << " " << c.name; }

class StepCreationFailure : public ::testing::TestWithParam<CreationCase> {};

TEST_P(StepCreationFailure, EndsTheRunKeepingTheEarlierTables) {
  const CreationCase& c = GetParam();
  UpgradeEnv env;
  env.CarryTo(c.source);
  c.arrange(env);

  EXPECT_EQ(PressStep(env, c.source), RunOutcome::Failed);
  EXPECT_EQ(env.view.lines, WithHeader(c.source, c.log));
  EXPECT_EQ(env.view.errors, Strings{kRunError});
  EXPECT_EQ(env.Release(), c.source);
  for (const std::string& table : c.created) {
    EXPECT_EQ(FieldLines(env.Dictionary(table)), kCreations.at(table)->fields) << table;
    EXPECT_EQ(IndexLines(env.Dictionary(table)), kCreations.at(table)->indexes) << table;
  }
  for (const std::string& table : c.notCreated) EXPECT_FALSE(env.HasTable(table)) << table;
}

INSTANTIATE_TEST_SUITE_P(Steps400To416, StepCreationFailure, ::testing::ValuesIn(kCreationCases),
                         [](const ::testing::TestParamInfo<CreationCase>& info) {
                           return std::string(info.param.name);
                         });

// A press after a failed second creation runs the step again from its
// start: the table the failed press created is created again unchanged.
TEST(StepCreationRetry, ASecondPressCompletesTheStep) {
  UpgradeEnv reference;
  reference.CarryTo("4.13");
  UpgradeEnv env;
  env.CarryTo("4.12");
  Occupied("VSP0001")(env);
  ASSERT_EQ(PressStep(env, "4.12"), RunOutcome::Failed);
  ASSERT_TRUE(env.HasTable("INT0001"));
  env.Insert("INT0001", {{"INT_NA1", std::string("Sklad")}});
  // The occupant gives way to a table of the step's own layout.
  Rebuild(env, "VSP0001",
          [&](const ff::DataDictionary&) { return reference.Dictionary("VSP0001"); });

  env.view.lines.clear();
  EXPECT_EQ(PressStep(env, "4.12"), RunOutcome::Completed);
  EXPECT_EQ(env.view.lines,
            WithHeader("4.12", {"Verze 4.12 nalezena.", "Generování tabulky dokončeno.",
                                "Generování tabulky dokončeno.",
                                "Přechod na 4.13 dokončen úspěšně"}));
  EXPECT_EQ(env.Release(), "4.13");
  EXPECT_EQ(env.Rows("INT0001").size(), 1u);
}

}  // namespace
}  // namespace zelvan
