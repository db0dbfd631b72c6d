// Repricing tables of the rental shop, and the offer header and item
// fields with the offer item indexes.
#include <vector>

#include "data/schema.h"
#include "migration/stamp.h"
#include "migration/step.h"

namespace zelvan {
namespace {

using ff::FieldType;

// Order matters here, because the index list below addresses fields by zero-based position:
// PRH_DAT is 0, PRH_DO1 is 1 and PRH_DO2 is 2. A field inserted before these would shift the keys
// without any compile error. The last three names start with HLA_ instead of PRH_, and a lookup by
// name has to use that spelling.
const std::vector<FieldDescriptor> kRepricingHeaderFields = {
    {"PRH_DAT", FieldType::Date, 0, true},
    {"PRH_DO1", FieldType::String, 10},
    {"PRH_DO2", FieldType::String, 10},
    {"PRH_POB", FieldType::String, 4},
    {"PRH_POP", FieldType::String, 40},
    {"PRH_ZNC", FieldType::Double},
    {"PRH_ZPC", FieldType::Double},
    {"HLA_REF", FieldType::String, 2},
    {"HLA_EDT", FieldType::Boolean},
    {"HLA_PRN", FieldType::Boolean},
};

// The index named NAC is keyed on {2}, which is PRH_DO2, so its name does not tell its key. The
// trailing true makes DO1 unique: two headers cannot share a PRH_DO1 value.
const std::vector<IndexDescriptor> kRepricingHeaderIndexes = {
    {"DAT", " dle data", {0}},
    {"DO1", "dle do1", {1}, true},
    {"NAC", "dle do2", {2}},
};

const std::vector<FieldDescriptor> kRepricingItemFields = {
    {"PRP_DO1", FieldType::String, 10},
    {"PRP_KAV", FieldType::String, 6},
    {"PRP_IND", FieldType::String, 4},
    {"PRP_OPE", FieldType::String, 3},
    {"PRP_RAD", FieldType::Double},
    {"PRP_KUS", FieldType::Double},
    {"PRP_ZNC", FieldType::Double},
    {"PRP_ZPC", FieldType::Double},
    {"PRP_DPH", FieldType::Double},
    {"PRP_NCS", FieldType::Double},
    {"PRP_NCN", FieldType::Double},
    {"PRP_PS1", FieldType::Double},
    {"PRP_PS2", FieldType::Double},
    {"PRP_PS3", FieldType::Double},
    {"PRP_PS4", FieldType::Double},
    {"PRP_PS5", FieldType::Double},
    {"PRP_PS6", FieldType::Double},
    {"PRP_PS7", FieldType::Double},
    {"PRP_PC1", FieldType::Double},
    {"PRP_PC2", FieldType::Double},
    {"PRP_PC3", FieldType::Double},
    {"PRP_PC4", FieldType::Double},
    {"PRP_PC5", FieldType::Double},
    {"PRP_PC6", FieldType::Double},
    {"PRP_PC7", FieldType::Double},
    {"PRP_REF", FieldType::String, 2},
    {"PRP_KDY", FieldType::String, 5},
    {"PRP_EDT", FieldType::Boolean},
    {"PRP_PRN", FieldType::Boolean},
    {"PRP_DAT", FieldType::Date, 0, true},
};

// KAV sorts by positions 1, 2, 0, that is PRP_KAV, then PRP_IND, then PRP_DO1, so the rows of one
// card stay together across documents. Neither index asks for uniqueness.
const std::vector<IndexDescriptor> kRepricingItemIndexes = {
    {"DO1", "dle dokladu", {0}},
    {"KAV", " dle karty a dokladu", {1, 2, 0}},
};

const std::vector<FieldDescriptor> kOfferHeaderFields = {
    {"NAH_CEP", FieldType::String, 1},
    {"NAH_SLP", FieldType::Double},
};

const std::vector<FieldDescriptor> kOfferItemFields = {
    {"NAP_PRD", FieldType::Boolean},
    {"NAP_FAZ", FieldType::Int16},
};

// These keys count positions in the whole offer item table once the two new fields are in it. With
// the fields appended in list order, 13 is NAP_FAZ when the table had twelve fields before:
// NAP_PRD takes 12 and NAP_FAZ takes 13. KAVMAX is descending, so within one document and card the
// largest value of field 5 comes first.
const std::vector<IndexChange> kOfferItemIndexes = {
    IndexChange::Add({"FAZ", " do1,faz,kav", {0, 13, 1}}),
    IndexChange::Add({"KAVMAX", " do1,kav,kus", {0, 1, 5}, false, /*ascending=*/false}),
};

void Step427(RunContext& run) {
  LogStepStart(run);
  CreateTableWithIndexes(run, {.tableName = "PNH0001",
                               .fields = kRepricingHeaderFields,
                               .indexes = kRepricingHeaderIndexes,
                               .startLine = "Generování tabulky hlaviček precenění půjčovny.",
                               .successLine = "Generování tabulky PNH dokončeno ",
                               .failureLine = "Generování tabulky PNH neúspěšné. ",
                               .errorText = "Tabulka PNH nelze vytvořit"});
  CreateTableWithIndexes(run, {.tableName = "PNP0001",
                               .fields = kRepricingItemFields,
                               .indexes = kRepricingItemIndexes,
                               .startLine = "Generování tabulky položek precenění půjčovny.",
                               .successLine = "Generování tabulky PNP dokončeno.",
                               .failureLine = "Generování tabulky PNP neúspěšné.",
                               .errorText = "Tabulka PNP nelze vytvořit"});
  // Reached once both creations have returned; an exception from either one skips it. The flag has
  // to be set here because this step's entry in kSteps asks for StepOk to be cleared on the
  // re-read.
  run.StepOk = true;
  StampVersion(run);
}

void Step428(RunContext& run) {
  LogStepStart(run);
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, run.data.StoreTableName("NAH")},
                               .startLine = "Aktualizuji tabulku nabídky hlavičky ",
                               .probes = {"NAH_CEP", "NAH_SLP"},
                               .fields = kOfferHeaderFields,
                               .successLine = "Tabulka hlaviček nabídky hlavičky.",
                               .failureLine = "Chyba při aktualizaci tabulky nabídky hlavičky."});
  // The indexes travel in the same call as the fields because FAZ is keyed on NAP_FAZ, which this
  // restructure adds. The call reuses the ffTable object of the header update, so the two have to
  // run one after the other.
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, run.data.StoreTableName("NAP")},
                               .startLine = "Aktualizuji tabulku nabídky položky ",
                               .probes = {"NAP_PRD", "NAP_FAZ"},
                               .fields = kOfferItemFields,
                               .indexChanges = kOfferItemIndexes,
                               .successLine = "Tabulka nabídky položky aktualizována.",
                               .failureLine = "Chyba při aktualizaci nabídky položky.",
                               .handler = HandlerKind::SetsStepOk});
  StampVersion(run);
}

const MigrationStep kSteps[] = {
    {"4.27", "4.28", Step427, /*clearsStepOkOnReread=*/true},
    {"4.28", "4.29", Step428},
};

}  // namespace

std::span<const MigrationStep> Steps427To429() { return kSteps; }

}  // namespace zelvan
