// Supplier orders: the supplier index, the order tables and the supplier
// field of the order items.
#include <vector>

#include "data/schema.h"
#include "migration/stamp.h"
#include "migration/step.h"

namespace zelvan {
namespace {

using ff::FieldType;

// Step416 adds no field, so position 4 counts in the layout the supplier table already has.
const std::vector<IndexChange> kSupplierIndexes = {
    IndexChange::Add({"FIR", "dle fir", {4}}),
};

// Order matters beyond this file. The indexes below use positions 0 to 8, and Step419 later keys
// its STA index on 27. Counting from HLA_DAT at 0, HLA_DON is 8, HLA_DVS is 13, HLA_PLA is 21 and
// HLA_STA, the last, is 27. A field inserted anywhere but at the end would move that index onto
// another field.
const std::vector<FieldDescriptor> kOrderHeaderFields = {
    {"HLA_DAT", FieldType::Date, 0, true},
    {"HLA_DO1", FieldType::String, 10},
    {"HLA_DO2", FieldType::String, 10},
    {"HLA_DO3", FieldType::String, 10},
    {"HLA_ODB", FieldType::String, 7},
    {"HLA_ODP", FieldType::String, 3},
    {"HLA_NAC", FieldType::String, 30},
    {"HLA_DOK", FieldType::String, 7},
    {"HLA_DON", FieldType::String, 30},
    {"HLA_CUH", FieldType::Double},
    {"HLA_FHV", FieldType::Double},
    {"HLA_PCA", FieldType::Double},
    {"HLA_NCA", FieldType::Double},
    {"HLA_DVS", FieldType::Date},
    {"HLA_DZP", FieldType::Date},
    {"HLA_DSP", FieldType::Date},
    {"HLA_Z00", FieldType::Double},
    {"HLA_Z05", FieldType::Double},
    {"HLA_Z22", FieldType::Double},
    {"HLA_D05", FieldType::Double},
    {"HLA_D22", FieldType::Double},
    {"HLA_PLA", FieldType::Boolean},
    {"HLA_EDT", FieldType::Boolean},
    {"HLA_PRN", FieldType::Boolean},
    {"HLA_REF", FieldType::String, 2},
    {"HLA_TSK", FieldType::Boolean},
    {"HLA_CEN", FieldType::String, 1},
    {"HLA_STA", FieldType::String, 2},
};

// Together the entries cover positions 0 to 8 of kOrderHeaderFields, one field per index except
// ODB, which joins HLA_ODB at 4 with HLA_ODP at 5. DO1 alone carries the trailing flag.
const std::vector<IndexDescriptor> kOrderHeaderIndexes = {
    {"DAT", "dle hla_dat", {0}},
    {"DO1", "dle hla_do1", {1}, true},
    {"DO2", "dle hla_do2", {2}},
    {"DO3", "dle hla_do3", {3}},
    {"ODB", " dle odb+odp", {4, 5}},
    {"NAC", "dle hla_nac", {6}},
    {"DOK", "dle hla_dok", {7}},
    {"DON", "dle hla_don", {8}},
};

// Fifteen fields, positions 0 to 14. BLO_DO1 and BLO_KAV stand first, and the item indexes refer
// to them as 0 and 1. BLO_DO1 has the same type and length as HLA_DO1 in the header list; keep the
// two equal if either is changed.
const std::vector<FieldDescriptor> kOrderItemFields = {
    {"BLO_DO1", FieldType::String, 10},
    {"BLO_KAV", FieldType::String, 6},
    {"BLO_IND", FieldType::String, 3},
    {"BLO_NAC", FieldType::String, 30},
    {"BLO_PC1", FieldType::Double},
    {"BLO_DAN", FieldType::Double},
    {"BLO_KUS", FieldType::Double},
    {"BLO_VYD", FieldType::Double},
    {"BLO_NC1", FieldType::Double},
    {"BLO_SKL", FieldType::String, 1},
    {"BLO_OBK", FieldType::String, 7},
    {"BLO_OBP", FieldType::String, 3},
    {"BLO_OBN", FieldType::String, 30},
    {"BLO_DOK", FieldType::String, 7},
    {"BLO_DON", FieldType::String, 30},
};

// DO1 here has no trailing flag, unlike the DO1 index of the order headers.
const std::vector<IndexDescriptor> kOrderItemIndexes = {
    {"DO1", "dle blo_do1", {0}},
    {"KAV", "dle blo_kav", {1}},
    {"DOK", " dle odber", {0, 1}},
};

// A small table with no index list: Step417 leaves the indexes member out of its request, and the
// member takes its default.
const std::vector<FieldDescriptor> kOrderCodeFields = {
    {"OBS_IDK", FieldType::AutoInc, 0, true},
    {"OBS_KOD", FieldType::String, 2},
    {"OBS_NAC", FieldType::String, 25},
};

// Kept apart from kOrderItemFields because Step417 creates the table without it and Step418 adds
// it one release later. Putting it in the creation list would change what the 4.18 layout means.
const std::vector<FieldDescriptor> kOrderItemSupplierField = {
    {"BLO_DOD", FieldType::Double},
};

// An index-only change: without probes or fields, the request itself holds nothing that tells
// whether FIR is already there.
void Step416(RunContext& run) {
  LogStepStart(run);
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, run.data.StoreTableName("DOD")},
                               .startLine = "Aktualizuji tabulku dodavatelů ",
                               .indexChanges = kSupplierIndexes,
                               .successLine = "Tabulka dodavatelů aktualizována.",
                               .failureLine = "Chyba při aktualizaci tabulky dodavatelů.",
                               .handler = HandlerKind::SetsStepOk,
                               .kind = RestructureKind::IndexesOnly});
  StampVersion(run);
}

// Creates headers, items and codes in that order, each in its own call. No result is checked in
// between, so the later calls are made whatever came of the earlier ones. Step418 and Step419 then
// extend the item and header tables, so both depend on this step.
void Step417(RunContext& run) {
  LogStepStart(run);
  CreateTableWithIndexes(run, {.tableName = "ODH0001",
                               .fields = kOrderHeaderFields,
                               .indexes = kOrderHeaderIndexes,
                               .successLine = "Generování tabulky ODH dokončeno.",
                               .failureLine = "Generování tabulky ODH neúspěšné.",
                               .errorText = "Tabulka ODH nelze vytvořit"});
  CreateTableWithIndexes(run, {.tableName = "ODP0001",
                               .fields = kOrderItemFields,
                               .indexes = kOrderItemIndexes,
                               .successLine = "Generování tabulky ODP dokončeno.",
                               .failureLine = "Generování tabulky ODP neúspěšné.",
                               .errorText = "Tabulka ODP nelze vytvořit"});
  CreateTableWithIndexes(run, {.tableName = "ODS0000",
                               .fields = kOrderCodeFields,
                               .successLine = "Generování tabulky ODS dokončeno.",
                               .failureLine = "Generování tabulky ODS neúspěšné.",
                               .errorText = "Tabulka ODS nelze vytvořit"});
  // Set once after the three creations, so the flag is true at the stamp whichever of them last
  // touched it.
  run.StepOk = true;
  StampVersion(run);
}

// The table is the item table of Step417. The probe and the field list name the same single field,
// BLO_DOD.
void Step418(RunContext& run) {
  LogStepStart(run);
  AddFieldsByRestructure(
      run, {.table = {&run.data.ffTable, run.data.StoreTableName("ODP")},
            .startLine = "Aktualizuji tabulku dodav. objednávky položky ",
            .probes = {"BLO_DOD"},
            .fields = kOrderItemSupplierField,
            .successLine = "Tabulka dodavatelských objednávek položky aktualizována.",
            .failureLine = "Chyba při aktualizaci tabulky dodavatelských objednávek položky .",
            .handler = HandlerKind::SetsStepOk});
  StampVersion(run);
}

// As in the earlier lists, the reread flag goes with the step that creates tables, here Step417.
// The order of the rows also keeps the creation of ODP ahead of the step that adds a field to it.
const MigrationStep kSteps[] = {
    {"4.16", "4.17", Step416},
    {"4.17", "4.18", Step417, /*clearsStepOkOnReread=*/true},
    {"4.18", "4.19", Step418},
};

}  // namespace

// Returns a view of kSteps, not a copy; the rows are const and cannot be changed through it.
std::span<const MigrationStep> Steps416To419() { return kSteps; }

}  // namespace zelvan
