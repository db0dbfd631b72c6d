// Releases 4.01 -> 4.05: reservation rights, assortment units, the branch
// balance and the sales-tally fields.
#include "data/schema.h"
#include "migration/stamp.h"
#include "migration/step.h"

namespace zelvan {
namespace {

using ff::FieldType;

const std::vector<RightsRow> kReservationRights = {
    {"044", "Půjčovna - založení nové rezervace ", "001"},
    {"045", "Půjčovna -  oprava rezervace na skladě ", "001"},
};

const std::vector<FieldDescriptor> kAssortmentFields = {
    {"SOR_MJK", FieldType::Double},
    {"SOR_MJ2", FieldType::String, 2},
};

const std::vector<FieldDescriptor> kBranchFields = {{"POS_SLE", FieldType::Double}};

const std::vector<FieldDescriptor> kTallyFields = {
    {"HLA_HOT", FieldType::Double},
    {"HLA_KAR", FieldType::Double},
};

void Step401(RunContext& run) {
  LogStepStart(run);
  run.LogLine("Aktualizuji tabulku práv.");
  SeedGuarded(run, kReservationRights);
  // Reached only when SeedGuarded returns without throwing. StampVersion withholds 4.02 while this
  // flag is false, so it must be set before that call.
  run.StepOk = true;
  run.data.ffUziPopPrav.Close();
  run.LogLine("Aktualizace tabulku dokončena.");
  StampVersion(run);
}

void Step402(RunContext& run) {
  LogStepStart(run);
  // StepOk is not assigned in this step or the two after it: StampVersion goes by the value the
  // flag holds once AddFieldsByRestructure returns.
  AddFieldsByRestructure(run, {.table = {&run.data.ffSortiment},
                               .startLine = "Aktualizuji tabulku sortimentu.",
                               .probes = {"SOR_MJK", "SOR_MJ2"},
                               .fields = kAssortmentFields,
                               .successLine = "Tabulka sortimentu aktualizována.",
                               .failureLine = "Chyba při aktualizaci tabulky sortimentu."});
  StampVersion(run);
}

// ffOdbPob sees only its 28 persistent fields: the probes and the field map
// cover those alone.
void Step403(RunContext& run) {
  LogStepStart(run);
  AddFieldsByRestructure(run, {.table = {&run.data.ffOdbPob},
                               .startLine = "Aktualizuji tabulku poboček odběratelů.",
                               .probes = {"POS_SLE"},
                               .fields = kBranchFields,
                               .successLine = "Tabulka poboček odběratelů aktualizována.",
                               .failureLine = "Chyba při aktualizaci tabulky poboček odběratelů."});
  // If the stamp is withheld, VLA_VER stays at 4.03 and StampVersion logs the failure line
  // instead.
  StampVersion(run);
}

void Step404(RunContext& run) {
  LogStepStart(run);
  // ffTable is passed together with a table name, which StoreTableName builds from VCT; the two
  // steps above pass the table object alone.
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, run.data.StoreTableName("VCT")},
                               .startLine = "Aktualizuji tabulku výčetek prodeje.",
                               .probes = {"HLA_HOT", "HLA_KAR"},
                               .fields = kTallyFields,
                               .successLine = "Tabulka výčetek aktualizována.",
                               .failureLine = "Chyba při aktualizaci tabulky výčetek."});
  StampVersion(run);
}

const MigrationStep kSteps[] = {
    {"4.01", "4.02", Step401},
    {"4.02", "4.03", Step402},
    {"4.03", "4.04", Step403},
    {"4.04", "4.05", Step404},
};

}  // namespace

// kSteps has internal linkage, so the same name in another step file does not clash with it.
std::span<const MigrationStep> Steps401To405() { return kSteps; }

}  // namespace zelvan
