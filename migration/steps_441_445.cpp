// Steps 4.41 -> 4.45: rental-stock, rental-invoice and free-invoice fields.
// Every step is one or two single-field updates of a store table.
#include "data/schema.h"
#include "migration/stamp.h"
#include "migration/step.h"

namespace zelvan {
namespace {

using ff::FieldType;

struct StoreFieldUpdate {
  const char* prefix;
  FieldDescriptor field;
  const char* startLine;
  const char* successLine;
  const char* failureLine;
};

const StoreFieldUpdate kRentalStockCount = {"SKP",
                                            {"SKL_KUS", FieldType::Double},
                                            "Aktualizuji tabulku SKP (sklad půjčovny",
                                            "Tabulka zápůjček půjčovny (SKP) aktualizována.",
                                            "Chyba při aktualizaci tabulky zápůjček (SKP)."};
const StoreFieldUpdate kRentalStockState = {"SKP",
                                            {"SKL_SNA", FieldType::String, 20},
                                            "Aktualizuji tabulku SKP (sklad půjčovny",
                                            "Tabulka zápůjček půjčovny (SKP) aktualizována.",
                                            "Chyba při aktualizaci tabulky zápůjček (SKP)."};
// HLA_ZAL is a Double in the rental invoices and a Boolean in the internal ones.
const StoreFieldUpdate kRentalInvoiceDeposit = {"FAN",
                                                {"HLA_ZAL", FieldType::Double},
                                                "Aktualizuji tabulku nájemních faktur půjčovny.",
                                                "Tabulka nájemních faktur aktualizována.",
                                                "Chyba při aktualizaci tabulky nájemních faktur."};
const StoreFieldUpdate kInternalInvoiceDeposit = {
    "FAI",
    {"HLA_ZAL", FieldType::Boolean},
    "Aktualizuji tabulku nájemních faktur interních půjčovny.",
    "Tabulka nájemních interních faktur aktualizována.",
    "Chyba při aktualizaci tabulky nájemních interních faktur."};
const StoreFieldUpdate kFreeInvoiceType = {"FAL",
                                           {"HLA_TYP", FieldType::String, 1},
                                           "Aktualizuji tabulku volných faktur hlavičky.",
                                           "Tabulka volných faktur aktualizována.",
                                           "Chyba při aktualizaci tabulky volných faktur."};

// One field added to the store's table, probed by its own name; the log is
// repainted afterwards.
void Update(RunContext& run, const StoreFieldUpdate& update) {
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, run.data.StoreTableName(update.prefix)},
                               .startLine = update.startLine,
                               .probes = {update.field.name},
                               .fields = {update.field},
                               .successLine = update.successLine,
                               .failureLine = update.failureLine});
  run.view.ProcessMessages();
}

// A step of one update, with a repaint after its start line.
void SingleUpdateStep(RunContext& run, const StoreFieldUpdate& update) {
  LogStepStart(run);
  run.view.ProcessMessages();
  Update(run, update);
  StampVersion(run);
}

void Step441(RunContext& run) { SingleUpdateStep(run, kRentalStockCount); }
void Step442(RunContext& run) { SingleUpdateStep(run, kRentalStockState); }

// Each probe sets StepOk anew: the internal invoices decide the stamp.
void Step443(RunContext& run) {
  LogStepStart(run);
  Update(run, kRentalInvoiceDeposit);
  Update(run, kInternalInvoiceDeposit);
  StampVersion(run);
}

void Step444(RunContext& run) { SingleUpdateStep(run, kFreeInvoiceType); }

const MigrationStep kSteps[] = {
    {"4.41", "4.42", Step441},
    {"4.42", "4.43", Step442},
    {"4.43", "4.44", Step443},
    {"4.44", "4.45", Step444},
};

}  // namespace

std::span<const MigrationStep> Steps441To445() { return kSteps; }

}  // namespace zelvan
