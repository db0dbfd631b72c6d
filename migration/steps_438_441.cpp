// Steps 4.38 -> 4.41: the card-group tables, the branch information flag
// and the table of entries by document and phase.
#include "data/schema.h"
#include "migration/stamp.h"
#include "migration/step.h"

namespace zelvan {
namespace {

using ff::FieldType;

// HKA_UID is numbered by the table, while HKA_HKA has to be supplied: it is required, and its
// index below is unique, so an empty or repeated code is not a valid row.
const std::vector<FieldDescriptor> kCardGroupFields = {
    {"HKA_UID", FieldType::AutoInc, 0, kRequired},
    {"HKA_HKA", FieldType::String, 6, kRequired},
    {"HKA_NAC", FieldType::String, 40},
};
const std::vector<IndexDescriptor> kCardGroupIndexes = {
    {"UID", "dle UID", {0}, kUnique},
    {"HKA", "dle karty", {1}, kUnique},
    {"NAC", "dle názvu", {2}, kDuplicates},
};

// HKP_UID is a plain Int16 and not AutoInc like HKA_UID, so whoever stores an item has to fill it
// in. HKP_HKA has the six characters of HKA_HKA, so a group code fits unchanged.
const std::vector<FieldDescriptor> kCardGroupItemFields = {
    {"HKP_UID", FieldType::Int16, 3},  {"HKP_HKA", FieldType::String, 6},
    {"HKP_KAV", FieldType::String, 6}, {"HKP_NAC", FieldType::String, 30},
    {"HKP_KUS", FieldType::Double},
};
// HKS sorts by {1, 2}, HKP_HKA and then HKP_KAV, which lists the cards of one group in order. It
// allows duplicates, so the table does not stop the same card from being entered twice in a group.
const std::vector<IndexDescriptor> kCardGroupItemIndexes = {
    {"UID", "dle skup karty", {0}, kDuplicates},
    {"HKA", "dle skup karty", {1}, kDuplicates},
    {"KAV", "dle skup karty", {2}, kDuplicates},
    {"HKS", " dle skup karty a karty", {1, 2}, kDuplicates},
};

// The field name starts with POS_, but Step439 adds it to the store table with the prefix EXP.
const std::vector<FieldDescriptor> kBranchFields = {
    {"POS_INF", FieldType::Boolean},
};

const std::vector<FieldDescriptor> kDocumentPhaseFields = {
    {"NFA_UID", FieldType::AutoInc, 0, kRequired},
    {"NFA_DO1", FieldType::String, 10, kRequired},
    {"NFA_FAZ", FieldType::Int16},
    {"NFA_NAC", FieldType::String, 60},
};
// DO1 is keyed on {1, 2}, NFA_DO1 and then NFA_FAZ, so the entries of one document come out in
// phase order. A phase may occur more than once for a document.
const std::vector<IndexDescriptor> kDocumentPhaseIndexes = {
    {"UID", "dle UID", {0}, kUnique},
    {"DO1", " dle dokladu a fáze", {1, 2}, kDuplicates},
    {"NAC", "dle názvu", {3}, kDuplicates},
};

// StepOk is cleared after the start line; each creation sets it once done.
void Step438(RunContext& run) {
  LogStepStart(run);
  // Cleared before the creation so that an exception cannot leave behind a true value from earlier
  // work; line by line, the flag turns true only after the call has returned.
  run.StepOk = false;
  CreateTableWithIndexes(run, {.tableName = "HKA0001",
                               .fields = kCardGroupFields,
                               .indexes = kCardGroupIndexes,
                               .successLine = "Generování tabulky HKA dokončeno ",
                               .failureLine = "Generování tabulky HKA neúspěšné. ",
                               .errorText = "Tabulka HKA nelze vytvořit"});
  run.StepOk = true;
  run.view.ProcessMessages();
  if (run.StepOk) {
    // Cleared a second time because the first creation has just set the flag. If the HKP creation
    // throws, StepOk is false even though the HKA table already exists.
    run.StepOk = false;
    CreateTableWithIndexes(run, {.tableName = "HKP0001",
                                 .fields = kCardGroupItemFields,
                                 .indexes = kCardGroupItemIndexes,
                                 .startLine = "Generování tabulky položek HKP.",
                                 .successLine = "Generování tabulky HKP dokunčeno.",
                                 .failureLine = "Generování tabulky HKP neúspěšné.",
                                 .errorText = "Tabulka HKP nelze vytvořit"});
    run.StepOk = true;
  }
  StampVersion(run);
}

void Step439(RunContext& run) {
  LogStepStart(run);
  run.view.ProcessMessages();
  AddFieldsByRestructure(run,
                         {.table = {&run.data.ffTable, run.data.StoreTableName("EXP")},
                          .startLine = "Aktualizuji tabulku poboček odběratelů.",
                          .probes = {"POS_INF"},
                          .fields = kBranchFields,
                          .successLine = "Tabulka poboček klienta (POS) aktualizována.",
                          .failureLine = "Chyba při aktualizaci tabulky pobočky (POS) klienta."});
  run.view.ProcessMessages();
  StampVersion(run);
}

void Step440(RunContext& run) {
  LogStepStart(run);
  // Follows the pattern of Step438 with a single table: clear the flag, create, set it, repaint,
  // stamp. The order has to stay, since setting the flag before the creation would hide an
  // exception from it.
  run.StepOk = false;
  CreateTableWithIndexes(run, {.tableName = "NFA0001",
                               .fields = kDocumentPhaseFields,
                               .indexes = kDocumentPhaseIndexes,
                               .successLine = "Generování tabulky NFA dokončeno ",
                               .failureLine = "Generování tabulky NFA neúspěšné. ",
                               .errorText = "Tabulka NFA nelze vytvořit"});
  run.StepOk = true;
  run.view.ProcessMessages();
  StampVersion(run);
}

const MigrationStep kSteps[] = {
    {"4.38", "4.39", Step438},
    {"4.39", "4.40", Step439},
    {"4.40", "4.41", Step440},
};

}  // namespace

// The span points into kSteps, which has static storage, so a caller may keep it for the life of
// the program and has nothing to free.
std::span<const MigrationStep> Steps438To441() { return kSteps; }

}  // namespace zelvan
