// Steps 4.32 -> 4.35: the repair code list with its reservation-item field,
// the rental-shop calendar and its field.
#include "data/schema.h"
#include "migration/stamp.h"
#include "migration/step.h"

namespace zelvan {
namespace {

using ff::FieldType;

// OPR_KOD at position 0 is the unique key. The other two indexes reach OPR_TYP at 2 and OPR_POR at
// 7, so inserting or moving a field above OPR_POR changes what they sort by.
const std::vector<FieldDescriptor> kRepairCodeFields = {
    {"OPR_KOD", FieldType::String, 3, kRequired},
    {"OPR_NAC", FieldType::String, 25},
    {"OPR_TYP", FieldType::String, 1},
    {"OPR_EXT", FieldType::String, 7},
    {"OPR_EXP", FieldType::String, 3},
    {"OPR_ORG", FieldType::String, 4},
    {"OPR_SEL", FieldType::Boolean},
    {"OPR_POR", FieldType::Int16},
};
// "NAC" is keyed on OPR_TYP and "ODB" on OPR_POR, as the release defines them.
const std::vector<IndexDescriptor> kRepairCodeIndexes = {
    {"KOD", "dle dokladu", {0}, kUnique},
    {"NAC", "dle názvu", {2}, kDuplicates},
    {"ODB", " dle odberatele", {7}, kDuplicates},
};

// Has the same type and width as OPR_KOD, so a complete repair code fits in it.
const std::vector<FieldDescriptor> kReservationItemFields = {
    {"BLO_OPR", FieldType::String, 3},
};

// TPL_RAM is missing from this list on purpose of sequence: step 4.34 adds it. A table created
// from this list reaches its full layout once that step has run too.
const std::vector<FieldDescriptor> kCalendarFields = {
    {"TPL_KEY", FieldType::String, 50, kRequired},
    {"TPL_STM", FieldType::DateTime},
    {"TPL_ETM", FieldType::DateTime},
    {"TPL_POZ", FieldType::Memo},
    {"TPL_HLA", FieldType::String, 50},
    {"TPL_IMG", FieldType::Int32},
    {"TPL_BAR", FieldType::Int32},
    {"TPL_CAP", FieldType::Boolean},
};

const std::vector<FieldDescriptor> kStoreCalendarFields = {
    {"TPL_RAM", FieldType::Int32},
};

// The repair code list is created before the reservation items get their BLO_OPR field. That
// update works on the PBP table, which the 4.31 step has already extended with four other BLO_
// fields.
void Step432(RunContext& run) {
  LogStepStart(run);
  CreateTableWithIndexes(run, {.tableName = "OPR0000",
                               .fields = kRepairCodeFields,
                               .indexes = kRepairCodeIndexes,
                               .startLine = "Generování tabulky číselník opraven materiálu",
                               .successLine = "Generování tabulky číselník opraven dokončeno ",
                               .failureLine = "Generování tabulky OPR0000 neúspěšné. ",
                               .errorText = "Tabulka OPR0000 nelze vytvořit"});
  run.view.ProcessMessages();
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, run.data.StoreTableName("PBP")},
                               .startLine = "Aktualizuji tabulku blokace položky.",
                               .probes = {"BLO_OPR"},
                               .fields = kReservationItemFields,
                               .successLine = "Tabulka blokace položky aktualizována.",
                               .failureLine = "Chyba při aktualizaci tabulky blokace položky."});
  run.view.ProcessMessages();
  StampVersion(run);
}

// StepOk was cleared on the re-read; the creation sets it.
void Step433(RunContext& run) {
  LogStepStart(run);
  // No index list is passed, unlike in the other creations of these steps, so the calendar gets no
  // index from here.
  CreateTableWithIndexes(run, {.tableName = "TPL0001",
                               .fields = kCalendarFields,
                               .startLine = "Generování tabulky kalendáře půjčovny.",
                               .successLine = "Generování tabulky TPL dokončeno ",
                               .failureLine = "Generování tabulky TPL neúspěšné. ",
                               .errorText = "Tabulka TPL nelze vytvořit"});
  // Runs only when the creation returns normally. If it throws, StepOk stays as the creation left
  // it and the stamp below is skipped as well.
  run.StepOk = true;
  run.view.ProcessMessages();
  StampVersion(run);
}

// Depends on the step before it, which creates the calendar table. StepOk is not set here, so the
// stamp goes by what the field update leaves in the flag.
void Step434(RunContext& run) {
  LogStepStart(run);
  run.view.ProcessMessages();
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, run.data.StoreTableName("TPL")},
                               .startLine = "Aktualizuji tabulku kalendáře.",
                               .probes = {"TPL_RAM"},
                               .fields = kStoreCalendarFields,
                               .successLine = "Tabulka kalendáře aktualizována.",
                               .failureLine = "Chyba při aktualizaci tabulky kalendáře."});
  run.view.ProcessMessages();
  StampVersion(run);
}

// Step433 is the one entry that asks for StepOk to be cleared on the re-read, which fits its body:
// it sets the flag itself after the creation. The other two rely on their table calls for it.
const MigrationStep kSteps[] = {
    {"4.32", "4.33", Step432},
    {"4.33", "4.34", Step433, /*clearsStepOkOnReread=*/true},
    {"4.34", "4.35", Step434},
};

}  // namespace

std::span<const MigrationStep> Steps432To435() { return kSteps; }

}  // namespace zelvan
