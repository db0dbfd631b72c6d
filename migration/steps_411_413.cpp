// Releases 4.11 -> 4.13: the "IND" fields of the rental store and journal,
// the tables INT0001 and VSP0001.
#include "data/schema.h"
#include "migration/stamp.h"
#include "migration/step.h"

namespace zelvan {
namespace {

using ff::FieldType;

// SKL_IND is the field that Step414 later keys as position 7 of the same table. That index needs
// this field first, so Step411 has to come before it.
const std::vector<FieldDescriptor> kRentalStoreFields = {{"SKL_IND", FieldType::String, 3}};
// ZAP_IND plays the same part for Step415, which keys it as position 10 of the ZAP table.
const std::vector<FieldDescriptor> kRentalJournalFields = {{"ZAP_IND", FieldType::String, 3}};

// Directory of named entries in a tree of folders.
const std::vector<FieldDescriptor> kDirectoryFields = {
    {"INT_KOD", FieldType::AutoInc, 0, true},  // 0
    {"INT_TYP", FieldType::Boolean},           // 1
    {"INT_NAS", FieldType::Int32},             // 2
    {"INT_OSO", FieldType::String, 40},        // 3
    {"INT_ALI", FieldType::String, 40},        // 4
    {"INT_NA1", FieldType::String, 40},        // 5
    {"INT_NA2", FieldType::String, 40},        // 6
    {"INT_ULI", FieldType::String, 40},        // 7
    {"INT_MES", FieldType::String, 40},        // 8
    {"INT_PSC", FieldType::String, 6},         // 9
    {"INT_TEL", FieldType::String, 40},        // 10
};
// Keys are the positions noted in kDirectoryFields: NA1 covers 5 and 6, that is INT_NA1 and then
// INT_NA2, while NAS at 2 is INT_NAS. Reordering the field list means renumbering here. KOD, on
// the AutoInc field, is the one entry with the trailing flag.
const std::vector<IndexDescriptor> kDirectoryIndexes = {
    {"KOD", "dle kodu", {0}, true},
    {"NA1", " dle nazvu", {5, 6}},
    {"OSO", "dle os. cisla", {3}},
    {"ALI", "dle aliasu", {4}},
    {"NAS", "dle nadr. slozky", {2}},
};

// Issues for consumption.
const std::vector<FieldDescriptor> kIssueFields = {
    {"HLA_DAT", FieldType::Date, 0, true},  // 0
    {"HLA_DO1", FieldType::String, 10},     // 1
    {"HLA_DO2", FieldType::String, 10},     // 2
    {"HLA_ODB", FieldType::String, 7},      // 3
    {"HLA_ODP", FieldType::String, 3},      // 4
    {"HLA_NAC", FieldType::String, 30},     // 5
    {"HLA_SPZ", FieldType::String, 20},     // 6
    {"HLA_DRV", FieldType::String, 20},     // 7
    {"HLA_DVS", FieldType::Date},           // 8
    {"HLA_EDT", FieldType::Boolean},        // 9
    {"HLA_PRN", FieldType::Boolean},        // 10
    {"HLA_REF", FieldType::String, 2},      // 11
    {"HLA_TSK", FieldType::Boolean},        // 12
    {"HLA_CEN", FieldType::String, 1},      // 13
    {"HLA_DO3", FieldType::String, 10},     // 14
    {"HLA_MAN", FieldType::Boolean},        // 15
};
// ODB joins positions 3 and 4, HLA_ODB and HLA_ODP, in that order; the other entries have a single
// key. DO1 at position 1 carries the trailing flag, and DO2 at position 2 does not. No index uses
// a position above 5, so fields added at the end leave these keys alone.
const std::vector<IndexDescriptor> kIssueIndexes = {
    {"DO1", "dle dokladu", {1}, true},
    {"NAC", "dle nazvu", {5}},
    {"DAT", "dle data", {0}},
    {"ODB", " dle odber", {3, 4}},
    {"DO2", "dle do2", {2}},
};

// The two tables are handled one after the other through ffTable. The second request is the one
// that names the SetsStepOk handler; the first stays on the default. If the requests are
// reordered, the handler has to be looked at again, since it would then belong to the earlier of
// the two.
void Step411(RunContext& run) {
  LogStepStart(run);
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, run.data.StoreTableName("SKP")},
                               .startLine = "Aktualizuji tabulku skladu půjčovny ",
                               .probes = {"SKL_IND"},
                               .fields = kRentalStoreFields,
                               .successLine = "Tabulka skladu půjčovny aktualizována.",
                               .failureLine = "Chyba při aktualizaci tabulky skladu půjčovny."});
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, run.data.StoreTableName("ZAP")},
                               .startLine = "Aktualizuji tabulku deníku půjčovny ",
                               .probes = {"ZAP_IND"},
                               .fields = kRentalJournalFields,
                               .successLine = "Tabulka deníku půjčovny aktualizována.",
                               .failureLine = "Chyba při aktualizaci tabulky deníku půjčovny.",
                               .handler = HandlerKind::SetsStepOk});
  StampVersion(run);
}

// Both tables are created from literal names with no probe beforehand. The success and failure
// lines are the same for both, so in the log just the error texts, INT and VSP, tell them apart.
void Step412(RunContext& run) {
  LogStepStart(run);
  CreateTableWithIndexes(run, {.tableName = "INT0001",
                               .fields = kDirectoryFields,
                               .indexes = kDirectoryIndexes,
                               .successLine = "Generování tabulky dokončeno.",
                               .failureLine = "Generování tabulky neúspěšné.",
                               .errorText = "Tabulka INT nelze vytvořit"});
  CreateTableWithIndexes(run, {.tableName = "VSP0001",
                               .fields = kIssueFields,
                               .indexes = kIssueIndexes,
                               .successLine = "Generování tabulky dokončeno.",
                               .failureLine = "Generování tabulky neúspěšné.",
                               .errorText = "Tabulka VSP nelze vytvořit"});
  // One assignment covers both creations. It comes after them and before the stamp, so
  // StampVersion sees true regardless of what either call left in the flag.
  run.StepOk = true;
  StampVersion(run);
}

// The reread flag is on the row whose step creates tables. Step411 restructures existing ones and
// goes without it.
const MigrationStep kSteps[] = {
    {"4.11", "4.12", Step411},
    {"4.12", "4.13", Step412, /*clearsStepOkOnReread=*/true},
};

}  // namespace

// Covers 4.11 to 4.13 and so starts where Steps408To411 stops. The span refers to this file's own
// kSteps; the unnamed namespace keeps it apart from the arrays of that name elsewhere.
std::span<const MigrationStep> Steps411To413() { return kSteps; }

}  // namespace zelvan
