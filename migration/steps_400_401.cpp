// Release 4.00 -> 4.01: code-list and assortment fields, the rental
// reservation tables PBL0001 and PBP0001.
#include "data/schema.h"
#include "migration/stamp.h"
#include "migration/step.h"

namespace zelvan {
namespace {

using ff::FieldType;

// Step400 probes for CIS_USR alone on behalf of these eight fields, so that name must stay in the
// list and match the probe.
const std::vector<FieldDescriptor> kCodeListFields = {
    {"CIS_USR", FieldType::Int16, 3},  {"CIS_DRH", FieldType::Int16, 3},
    {"CIS_SKU", FieldType::Int16, 3},  {"CIS_PSK", FieldType::Int16, 3},
    {"CIS_VYR", FieldType::Int16, 3},  {"CIS_ODT", FieldType::Int16, 3},
    {"CIS_PBL", FieldType::String, 10}, {"CIS_EXP", FieldType::Date},
};

const std::vector<FieldDescriptor> kAssortmentFields = {{"SOR_PBL", FieldType::Double}};

// Reservation headers.
const std::vector<FieldDescriptor> kReservationFields = {
    {"HLA_DAT", FieldType::Date, 0, true},   // 0
    {"HLA_DO1", FieldType::String, 10},      // 1
    {"HLA_DO2", FieldType::String, 10},      // 2
    {"HLA_ODB", FieldType::String, 7},       // 3
    {"HLA_ODP", FieldType::String, 3},       // 4
    {"HLA_NAC", FieldType::String, 30},      // 5
    {"HLA_KDO", FieldType::String, 30},      // 6
    {"HLA_EXP", FieldType::Date},            // 7
    {"HLA_EDT", FieldType::Boolean},         // 8
    {"HLA_PRN", FieldType::Boolean},         // 9
    {"HLA_REF", FieldType::String, 2},       // 10
    {"HLA_TSK", FieldType::Int16},           // 11
    {"HLA_CEN", FieldType::String, 1},       // 12
    {"HLA_SLE", FieldType::Double},          // 13
};

// The numbers in braces are positions in kReservationFields, as marked there: {5} is HLA_NAC and
// {0} is HLA_DAT. Inserting a field in the middle of that list would point these indexes at other
// columns.
const std::vector<IndexDescriptor> kReservationIndexes = {
    {"DO1", "dle dokladu", {1}, true},
    {"NAC", "dle názvu", {5}},
    {"DAT", " dle data", {0}},
    {"ODB", " dle odberatele", {3}},
    {"DO2", " dle zakazky", {2}},
    {"EXP", " dle expirace", {7}},
};

// Reservation items.
const std::vector<FieldDescriptor> kReservationItemFields = {
    {"BLO_RAD", FieldType::AutoInc, 0, true},  // 0
    {"BLO_DOK", FieldType::String, 10},        // 1
    {"BLO_KAV", FieldType::String, 6},         // 2
    {"BLO_NAC", FieldType::String, 30},        // 3
    {"BLO_ODB", FieldType::String, 30},        // 4
    {"BLO_KUS", FieldType::Double},            // 5
    {"BLO_PC1", FieldType::Double},            // 6
};

// Positions count into kReservationItemFields. In DOK the order matters: {1, 2} sorts by BLO_DOK
// first and by BLO_KAV within one BLO_DOK.
const std::vector<IndexDescriptor> kReservationItemIndexes = {
    {"DO1", "dle dokladu", {1}},
    {"KAV", "dle karty", {2}},
    {"DOK", " dle dokladu,karty", {1, 2}},
};

// The table work comes before WriteStamp, because the stamp closes the database, reopens it and
// commits the step's unit. A change placed after it would no longer share the commit that makes
// the stamp durable.
void Step400(RunContext& run) {
  // LogStepStart would print the source as 4.00; this step's line says 4.0.
  run.LogLine("Verze 4.0 nalezena.");
  AddFieldsByRestructure(run, {.table = {&run.data.ffCiselnik},
                               .startLine = "Aktualizuji tabulku číselníku.",
                               .probes = {"CIS_USR"},
                               .fields = kCodeListFields,
                               .successLine = "Tabulka číselníníku aktualizována. ",
                               .failureLine = "Chyba při aktualizaci tabulky číselníku."});
  AddFieldsByRestructure(run, {.table = {&run.data.ffSortiment},
                               .startLine = "Aktualizuji tabulku sortimentu.",
                               .probes = {"SOR_PBL"},
                               .fields = kAssortmentFields,
                               .successLine = "Tabulka sortimentu aktualizována.",
                               .failureLine = "Chyba při aktualizaci tabulky sortimentu."});
  // WriteStamp reads this flag: true lets it write 4.01, false makes it return before
  // reconnecting. The assignment replaces whatever value the flag held, so moved below the table
  // creations it would also override what they leave in it.
  run.StepOk = true;
  CreateTableWithIndexes(run, {.tableName = "PBL0001",
                               .fields = kReservationFields,
                               .indexes = kReservationIndexes,
                               .startLine = "Generování tabulky hlaviček blokací půjčovny.",
                               .successLine = "Generování tabulky dokunčeno ",
                               .failureLine = "Generování tabulky neúspěšné. ",
                               .errorText = "Tabulka PBL nelze vytvořit"});
  CreateTableWithIndexes(run, {.tableName = "PBP0001",
                               .fields = kReservationItemFields,
                               .indexes = kReservationItemIndexes,
                               .startLine = "Generování tabulky položek blokací půjčovny.",
                               .successLine = "Generování tabulky dokunčeno.",
                               .failureLine = "Generování tabulky neúspěšné.",
                               .errorText = "Tabulka PBP nelze vytvořit"});
  // This step's own closing line, logged whatever the stamp decided.
  const std::string done = "Přechod na 4.01 dokončen uspěšně.";
  // The history record gets this line through the stamp's commit, so it is handed over here and
  // logged only afterwards.
  WriteStamp(run, done);
  run.LogLine(done);
}

// The texts are compared and stored as they stand: VLA_VER must read exactly 4.00 for the stamp to
// be written, and then holds 4.01, the source of the next group's first step.
const MigrationStep kSteps[] = {{"4.00", "4.01", Step400}};

}  // namespace

// The span owns nothing; it stays valid because the array has static storage.
std::span<const MigrationStep> Steps400To401() { return kSteps; }

}  // namespace zelvan
