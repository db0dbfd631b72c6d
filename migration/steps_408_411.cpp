// Releases 4.08 -> 4.11: the discount tables' "KOD" index, the table
// FNC0001, the offer items' discount.
#include "data/schema.h"
#include "migration/stamp.h"
#include "migration/step.h"

namespace zelvan {
namespace {

using ff::FieldType;

// The first index a discount table defines (position 1; position 0 is the
// sequential index) gives way to "KOD". Keys are positions after the new
// field, which lands at position 6.
const std::vector<FieldDescriptor> kGroupDiscountFields = {{"SLS_ODP", FieldType::String, 3}};
// Read against the description, the keys are odb at 0, odp at 6, sku at 1 and cen at 2. Position 6
// exists only once SLS_ODP has been added, which is why this list travels in the same request as
// kGroupDiscountFields.
const std::vector<IndexChange> kGroupDiscountIndexes = {
    IndexChange::Remove(1),
    IndexChange::Add({"KOD", " dle odb,odp,sku,cen", {0, 6, 1, 2}}),
};

const std::vector<FieldDescriptor> kCardDiscountFields = {{"SLK_ODP", FieldType::String, 3}};
// Same pattern as kGroupDiscountIndexes, but cen is at position 4 in this table instead of 2, so
// the two lists cannot be merged. Position 6 is the new SLK_ODP.
const std::vector<IndexChange> kCardDiscountIndexes = {
    IndexChange::Remove(1),
    IndexChange::Add({"KOD", " dle odb,odp,karty,cen", {0, 6, 1, 4}}),
};

// List order is the layout: the numbers on the right are the positions that kFncIndexes uses as
// keys. The 0 on the first row has to be written because the flag after it is given by position.
const std::vector<FieldDescriptor> kFncFields = {
    {"FNC_RAD", FieldType::AutoInc, 0, true},  // 0
    {"FNC_DO1", FieldType::String, 10},        // 1
    {"FNC_KAV", FieldType::String, 6},         // 2
    {"FNC_PC1", FieldType::Double},            // 3
    {"FNC_SLE", FieldType::Double},            // 4
};
// Keys 1 and 2 are FNC_DO1, then FNC_KAV. A field inserted ahead of them in kFncFields would shift
// the numbers and put the index on other fields.
const std::vector<IndexDescriptor> kFncIndexes = {{"DOK", " dle dokladu,karty", {1, 2}}};

const std::vector<FieldDescriptor> kOfferItemFields = {{"NAP_SLE", FieldType::Double}};

// Field and index change go into one request per table, and the probe names just the field. Both
// tables have literal names, and neither request names a handler.
void Step408(RunContext& run) {
  LogStepStart(run);
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, "SLS0000"},
                               .startLine = "Aktualizuji tabulku sleva na skupinu",
                               .probes = {"SLS_ODP"},
                               .fields = kGroupDiscountFields,
                               .indexChanges = kGroupDiscountIndexes,
                               .successLine = "Tabulka slev na skupinu aktualizována.",
                               .failureLine = "Chyba při aktualizaci tabulky slev na skupinu."});
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, "SLK0000"},
                               .startLine = "Aktualizuji tabulku slev na kartuz.",
                               .probes = {"SLK_ODP"},
                               .fields = kCardDiscountFields,
                               .indexChanges = kCardDiscountIndexes,
                               .successLine = "Tabulka slav na kartu aktualizována",
                               .failureLine = "Chyba při aktualizaci tabulky slav na kartu."});
  StampVersion(run);
}

// Creates a new table, so it needs no probes and no restructure; fields and indexes are handed
// over together.
void Step409(RunContext& run) {
  LogStepStart(run);
  CreateTableWithIndexes(run, {.tableName = "FNC0001",
                               .fields = kFncFields,
                               .indexes = kFncIndexes,
                               .successLine = "Generování tabulky dokončeno.",
                               .failureLine = "Generování tabulky neúspěšné.",
                               .errorText = "Tabulka FNC nelze vytvořit"});
  // Set without a condition, so StepOk is true when StampVersion runs, whatever the creation left
  // in it.
  run.StepOk = true;
  StampVersion(run);
}

// The request picks the SetsStepOk handler, so this function does not assign StepOk itself, in
// contrast to Step409.
void Step410(RunContext& run) {
  LogStepStart(run);
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, run.data.StoreTableName("NAP")},
                               .startLine = "Aktualizuji tabulku nabidky položky ",
                               .probes = {"NAP_SLE"},
                               .fields = kOfferItemFields,
                               .successLine = "Tabulka položky nabídky aktualizována.",
                               .failureLine = "Chyba při aktualizaci tabulky položek nabídek.",
                               .handler = HandlerKind::SetsStepOk});
  StampVersion(run);
}

// The 4.09 row carries the extra flag because it is the row whose step creates a table; the two
// restructuring rows leave it at its default.
const MigrationStep kSteps[] = {
    {"4.08", "4.09", Step408},
    {"4.09", "4.10", Step409, /*clearsStepOkOnReread=*/true},
    {"4.10", "4.11", Step410},
};

}  // namespace

// Starts at 4.08, the version at which Steps405To408 ends, so the two lists join without a gap.
std::span<const MigrationStep> Steps408To411() { return kSteps; }

}  // namespace zelvan
