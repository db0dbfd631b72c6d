// Steps 4.35 -> 4.38: the code-list repair counter, the damage-report state,
// the internal-unit order with its index and the right to enter damage
// without a return.
#include "data/schema.h"
#include "migration/stamp.h"
#include "migration/step.h"

namespace zelvan {
namespace {

using ff::FieldType;

const std::vector<FieldDescriptor> kCodeListFields = {
    {"CIS_OPR", FieldType::Int16, 3},
};
constexpr std::int64_t kFirstRepairNumber = 100;

const std::vector<FieldDescriptor> kDamageHeaderFields = {
    {"HLA_STA", FieldType::String, 1},
};

const std::vector<FieldDescriptor> kInternalUnitFields = {
    {"ORG_POR", FieldType::Int32},
};
// Keyed by the fixed field number 11 of the extended dictionary, which is
// ORG_POR on a table of eleven fields.
const IndexDescriptor kInternalUnitOrderIndex = {"POR", "dle poradi", {11}, /*unique=*/false};

const std::vector<RightsRow> kDamageWithoutReturnRight = {
    {"047", "Půjčovna - Lze zadat škodu bez vratky  ", "001"},
};

// The code list is written under the name "Cis0001"; the server finds table
// names without regard to letter case.
void WriteFirstRepairNumber(RunContext& run) {
  ff::Table& table = run.data.ffTable;
  table.Close();
  table.SetTableName("Cis0001");
  table.Open();
  table.First();
  if (!table.Eof()) {
    table.Edit();
    table.FieldByName("CIS_OPR").SetAsInteger(kFirstRepairNumber);
    table.Post();
  }
  table.Close();
}

void Step435(RunContext& run) {
  LogStepStart(run);
  AddFieldsByRestructure(run, {.table = {&run.data.ffCiselnik},
                               .startLine = "Aktualizuji tabulku číselníku.",
                               .probes = {"CIS_OPR"},
                               .fields = kCodeListFields,
                               .successLine = "Tabulka číselníníku aktualizována. ",
                               .failureLine = "Chyba při aktualizaci tabulky číselníku."});
  if (run.StepOk) WriteFirstRepairNumber(run);
  StampVersion(run);
}

void Step436(RunContext& run) {
  LogStepStart(run);
  run.view.ProcessMessages();
  AddFieldsByRestructure(
      run, {.table = {&run.data.ffTable, run.data.StoreTableName("PPH")},
            .startLine = "Aktualizuji tabulku hlaviček poškození materiálu půjčovny.",
            .probes = {"HLA_STA"},
            .fields = kDamageHeaderFields,
            .successLine = "Tabulka tabulky hlaviček poškození materiálu půjčovny aktualizována.",
            .failureLine = "Chyba při aktualizaci tabulky hlaviček poškození materiálu půjčovny."});
  run.view.ProcessMessages();
  StampVersion(run);
}

void Step437(RunContext& run) {
  LogStepStart(run);
  run.view.ProcessMessages();
  // The right is seeded only when the restructure was attempted; a probe hit
  // in the open table must not inherit the flag of an earlier operation.
  run.DictProbeOk = false;
  AddFieldsByRestructure(
      run, {.table = {&run.data.ffTable, "ORG0000"},
            .startLine = "Aktualizuji tabulku vnitřních jednotek půjčovny.",
            .probes = {"ORG_POR"},
            .fields = kInternalUnitFields,
            .indexChanges = {IndexChange::Add(kInternalUnitOrderIndex)},
            .successLine = "Tabulka vnitřních jednotek půjčovny aktualizována.",
            .failureLine = "Chyba při aktualizaci tabulky vnitřních jednotek půjčovny."});
  if (run.DictProbeOk) {
    run.view.ProcessMessages();
    run.LogLine("Aktualizuji tabulku práv.");
    SeedGuarded(run, kDamageWithoutReturnRight);
    run.LogLine("Aktualizace tabulku dokončena.");
  }
  run.view.ProcessMessages();
  StampVersion(run);
}

const MigrationStep kSteps[] = {
    {"4.35", "4.36", Step435},
    {"4.36", "4.37", Step436},
    {"4.37", "4.38", Step437},
};

}  // namespace

std::span<const MigrationStep> Steps435To438() { return kSteps; }

}  // namespace zelvan
