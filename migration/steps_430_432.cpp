// Steps 4.30 -> 4.32: rental-shop inventory tables, code-list fields, the
// damage-report headers and the reservation-item fields.
#include "data/schema.h"
#include "migration/stamp.h"
#include "migration/step.h"

namespace zelvan {
namespace {

using ff::FieldType;

// The two indexes below use positions 0 and 1, HLA_DAT and HLA_DO1, so further fields can be
// appended without touching the keys, but not inserted ahead of these two.
const std::vector<FieldDescriptor> kInventoryHeaderFields = {
    {"HLA_DAT", FieldType::Date, 0, kRequired},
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
    {"HLA_POP", FieldType::String, 40},
};
// HLA_DO1 identifies a header, since its index refuses a second row with the same value. Several
// headers may share a date.
const std::vector<IndexDescriptor> kInventoryHeaderIndexes = {
    {"DAT", "dle hla_dat", {0}, kDuplicates},
    {"DO1", "dle hla_do1", {1}, kUnique},
};

// Two fields stand on a source line, and positions run left to right, then down: IPO_KAV is 0,
// IPO_DO1 is 1, IPO_PC1 is 2. Laying the list out again is harmless as long as that sequence
// stays.
const std::vector<FieldDescriptor> kInventoryItemFields = {
    {"IPO_KAV", FieldType::String, 6}, {"IPO_DO1", FieldType::String, 10},
    {"IPO_PC1", FieldType::Double},    {"IPO_SKL", FieldType::Double},
    {"IPO_STA", FieldType::Double},    {"IPO_PUJ", FieldType::Double},
    {"IPO_EDT", FieldType::Boolean},   {"IPO_PRD", FieldType::String, 5},
    {"IPO_DAN", FieldType::Double},
};
// Despite its name, KAV leads with the document: {1, 0} is IPO_DO1, then IPO_KAV. It orders the
// cards inside one document, and finding a card through it takes the document number first.
// Duplicates are allowed, so a document and card pair may occur more than once.
const std::vector<IndexDescriptor> kInventoryItemIndexes = {
    {"KAV", "dle karty", {1, 0}, kDuplicates},
    {"DO1", " dle dokladu", {1}, kDuplicates},
};

// The document number is at position 2 here, not 1 as in the item list above, because IPS_IND
// comes between. The index keys of the two tables therefore cannot be copied from one to the
// other.
const std::vector<FieldDescriptor> kInventoryStockFields = {
    {"IPS_KAV", FieldType::String, 6},  {"IPS_IND", FieldType::String, 3},
    {"IPS_DO1", FieldType::String, 10}, {"IPS_SKL", FieldType::Double},
    {"IPS_NC1", FieldType::Double},     {"IPS_EDT", FieldType::Boolean},
    {"IPS_PRD", FieldType::String, 5},
};
// The key {2, 0, 1} reads IPS_DO1, IPS_KAV, IPS_IND: document first, then card, then IPS_IND
// within the card.
const std::vector<IndexDescriptor> kInventoryStockIndexes = {
    {"KAV", "dle karty", {2, 0, 1}, kDuplicates},
    {"DO1", " dle dokladu", {2}, kDuplicates},
};

const std::vector<FieldDescriptor> kCodeListFields = {
    {"CIS_ISP", FieldType::String, 10},
    {"CIS_REP", FieldType::String, 10},
};

// The list has much in common with the inventory header, but the positions differ after the first
// three fields: 3 is HLA_ODB here and HLA_TYP there. HLA_STA is not in it, because step 4.36 adds
// that field to the PPH table later.
const std::vector<FieldDescriptor> kDamageHeaderFields = {
    {"HLA_DAT", FieldType::Date, 0, kRequired},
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
    {"HLA_SLE", FieldType::Double},
};
// Entries follow their own order, not that of the fields, so check a key against the list above:
// NAC {5} is HLA_NAC and EXP {7} is HLA_EXP. DO1 is the one unique index; names, dates, customers
// and the rest may repeat.
const std::vector<IndexDescriptor> kDamageHeaderIndexes = {
    {"DO1", "dle dokladu", {1}, kUnique},      {"NAC", "dle názvu", {5}, kDuplicates},
    {"DAT", " dle data", {0}, kDuplicates},    {"ODB", " dle odberatele", {3}, kDuplicates},
    {"DO2", " dle zakazky", {2}, kDuplicates}, {"EXP", " dle expirace", {7}, kDuplicates},
};

// Dictionary order; the probe names them in another order.
const std::vector<FieldDescriptor> kReservationItemFields = {
    {"BLO_TYP", FieldType::Int16},
    {"BLO_SEL", FieldType::Boolean},
    {"BLO_POP", FieldType::Memo},
    {"BLO_REK", FieldType::Double},
};

// Three creations come first, then the code-list fields. The step never assigns StepOk itself, so
// StampVersion finds the flag as these calls left it, with the code-list update having the last
// word.
void Step430(RunContext& run) {
  LogStepStart(run);
  CreateTableWithIndexes(run, {.tableName = "IHP0001",
                               .fields = kInventoryHeaderFields,
                               .indexes = kInventoryHeaderIndexes,
                               .startLine = "Generování tabulky hlaviček inventury půjčovny.",
                               .successLine = "Generování tabulky IHP dokončeno ",
                               .failureLine = "Generování tabulky IHP neúspěšné. ",
                               .errorText = "Tabulka IHP nelze vytvořit"});
  CreateTableWithIndexes(run, {.tableName = "IPP0001",
                               .fields = kInventoryItemFields,
                               .indexes = kInventoryItemIndexes,
                               .startLine = "Generování tabulky položek inventury půjčovny.",
                               .successLine = "Generování tabulky IPP dokončeno.",
                               .failureLine = "Generování tabulky IPP neúspěšné.",
                               .errorText = "Tabulka IPP nelze vytvořit"});
  CreateTableWithIndexes(run, {.tableName = "ISP0001",
                               .fields = kInventoryStockFields,
                               .indexes = kInventoryStockIndexes,
                               .startLine = "Generování tabulky skladu inventury půjčovny.",
                               .successLine = "Generování tabulky ISP dokončeno.",
                               .failureLine = "Generování tabulky ISP neúspěšné.",
                               .errorText = "Tabulka ISP nelze vytvořit"});
  // CIS_ISP is the sole probe, although CIS_REP is in the same field list, so the two fields have
  // to be added together. The table is given without a store name, because ffCiselnik is a table
  // object of its own and not the shared ffTable.
  AddFieldsByRestructure(run, {.table = {&run.data.ffCiselnik},
                               .startLine = "Aktualizuji tabulku číselníku.",
                               .probes = {"CIS_ISP"},
                               .fields = kCodeListFields,
                               .successLine = "Tabulka číselníníku aktualizována. ",
                               .failureLine = "Chyba při aktualizaci tabulky číselníku."});
  StampVersion(run);
}

// As in the step before, StepOk is left to the calls, so the order of the creation and the update
// matters for the stamp. An exception from either one leaves the step before StampVersion is
// reached.
void Step431(RunContext& run) {
  LogStepStart(run);
  CreateTableWithIndexes(run,
                         {.tableName = "PPH0001",
                          .fields = kDamageHeaderFields,
                          .indexes = kDamageHeaderIndexes,
                          .startLine = "Generování tabulky hlaviček poškození materiálu půjčovny.",
                          .successLine = "Generování tabulky PPH dokončeno ",
                          .failureLine = "Generování tabulky PPH neúspěšné. ",
                          .errorText = "Tabulka PPH nelze vytvořit"});
  // Gives the view a chance to repaint the log between two long table operations.
  run.view.ProcessMessages();
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, run.data.StoreTableName("PBP")},
                               .startLine = "Aktualizuji tabulku blokace položky.",
                               .probes = {"BLO_TYP", "BLO_POP", "BLO_SEL", "BLO_REK"},
                               .fields = kReservationItemFields,
                               .successLine = "Tabulka blokace položky aktualizována.",
                               .failureLine = "Chyba při aktualizaci tabulky blokace položky."});
  run.view.ProcessMessages();
  StampVersion(run);
}

// The rows form a chain: the target version of one is the start of the next, here 4.31. A step
// added later has to continue from 4.32.
const MigrationStep kSteps[] = {
    {"4.30", "4.31", Step430},
    {"4.31", "4.32", Step431},
};

}  // namespace

std::span<const MigrationStep> Steps430To432() { return kSteps; }

}  // namespace zelvan
