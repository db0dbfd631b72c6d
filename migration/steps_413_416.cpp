// Releases 4.13 -> 4.16: issue and DEP journal fields, the "IND" indexes of
// the rental store and journal.
#include "data/schema.h"
#include "migration/stamp.h"
#include "migration/step.h"

namespace zelvan {
namespace {

using ff::FieldType;

// Only the first field of each list is probed.
const std::vector<FieldDescriptor> kIssueFields = {
    {"HLA_SLE", FieldType::Double},
    {"HLA_NCA", FieldType::Double},
    {"HLA_PCA", FieldType::Double},
};
// Step413 probes DEN_EXT alone. DEN_POS is added with it and has no check of its own, so a further
// field put in this list would not be noticed by the probe either.
const std::vector<FieldDescriptor> kDepJournalFields = {
    {"DEN_EXT", FieldType::String, 7},
    {"DEN_POS", FieldType::String, 3},
};

// Keys by position: odb, odp, kav and the "IND" field of each table.
const std::vector<IndexChange> kRentalStoreIndex = {
    IndexChange::Add({"IND", " odb,odp,kav,ind", {0, 1, 2, 7}}),
};
// The keys are odb at 5, odp at 6, kav at 7 and ind at 10, where ind is the ZAP_IND field added by
// Step411. The store table has the same four parts at 0, 1, 2 and 7, hence two lists for one index
// name.
const std::vector<IndexChange> kRentalJournalIndex = {
    IndexChange::Add({"IND", " odb,odp,kav,ind", {5, 6, 7, 10}}),
};

// The VSP table was created by Step412, so this step has to follow it. Its three new fields are
// covered by the single probe HLA_SLE. The DEP request comes second and is the one that carries
// the SetsStepOk handler.
void Step413(RunContext& run) {
  LogStepStart(run);
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, run.data.StoreTableName("VSP")},
                               .startLine = "Aktualizuji tabulku výdejů do spotřeby ",
                               .probes = {"HLA_SLE"},
                               .fields = kIssueFields,
                               .successLine = "Tabulka výdejů do spotřeby aktualizována.",
                               .failureLine = "Chyba při aktualizaci tabulky výdejů do spotřeby."});
  AddFieldsByRestructure(
      run, {.table = {&run.data.ffTable, run.data.StoreTableName("DEP")},
            .startLine = "Aktualizuji tabulku deníku půjčovny ",
            .probes = {"DEN_EXT"},
            .fields = kDepJournalFields,
            .successLine = "Tabulka deníku půjčovny aktualizována.",
            .failureLine = "Chyba při aktualizaci tabulky deníku (DEP) půjčovny.",
            .handler = HandlerKind::SetsStepOk});
  StampVersion(run);
}

// Adds no field, so the request has neither probes nor a field list, and the kind is IndexesOnly.
// Key 7 has to exist already: it is SKL_IND from Step411.
void Step414(RunContext& run) {
  LogStepStart(run);
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, run.data.StoreTableName("SKP")},
                               .startLine = "Aktualizuji tabulku skladu půjčovny ",
                               .indexChanges = kRentalStoreIndex,
                               .successLine = "Tabulka skladu půjčovny aktualizována.",
                               .failureLine = "Chyba při aktualizaci tabulky skladu půjčovny.",
                               .handler = HandlerKind::SetsStepOk,
                               .kind = RestructureKind::IndexesOnly});
  StampVersion(run);
}

// Same form as Step414 for the journal table, relying on ZAP_IND from Step411 at position 10. As a
// step of its own it gets its own stamp, 4.16, after the store table has had 4.15.
void Step415(RunContext& run) {
  LogStepStart(run);
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, run.data.StoreTableName("ZAP")},
                               .startLine = "Aktualizuji tabulku deníku zápůjček půjčovny ",
                               .indexChanges = kRentalJournalIndex,
                               .successLine = "Tabulka deníku zápůjček půjčovny aktualizována.",
                               .failureLine = "Chyba při aktualizaci deníku zápůjček půjčovny.",
                               .handler = HandlerKind::SetsStepOk,
                               .kind = RestructureKind::IndexesOnly});
  StampVersion(run);
}

// None of these steps creates a table, and none sets the reread flag.
const MigrationStep kSteps[] = {
    {"4.13", "4.14", Step413},
    {"4.14", "4.15", Step414},
    {"4.15", "4.16", Step415},
};

}  // namespace

// The list begins at 4.13, after the steps that added both fields keyed by the new indexes;
// running it ahead of Steps411To413 would leave those positions unfilled.
std::span<const MigrationStep> Steps413To416() { return kSteps; }

}  // namespace zelvan
