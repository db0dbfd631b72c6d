// Releases 4.05 -> 4.08: loan and return fields, the group margin, the
// manual flag of rental invoices.
#include "data/schema.h"
#include "migration/stamp.h"
#include "migration/step.h"

namespace zelvan {
namespace {

using ff::FieldType;

// Step405 hands this one list to both the PUJ and the VRA table, so a change here alters both. The
// two probe lists there name the same two fields and have to be kept in line with it.
const std::vector<FieldDescriptor> kLoanFields = {
    {"HLA_DO3", FieldType::String, 10},
    {"HLA_MAN", FieldType::Boolean},
};

const std::vector<FieldDescriptor> kGroupFields = {{"SSK_CMN", FieldType::Double}};

// Shared by the FAN and FAI requests of Step407. It adds the same Boolean as kLoanFields does,
// without HLA_DO3.
const std::vector<FieldDescriptor> kInvoiceFields = {{"HLA_MAN", FieldType::Boolean}};

// Two separate restructures go through the one ffTable, so the second starts after the first call
// has returned. Neither names a handler or a kind, which leaves both on the request's defaults.
// The stamp stays last so that the version is not stamped before both tables have been tried.
void Step405(RunContext& run) {
  LogStepStart(run);
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, run.data.StoreTableName("PUJ")},
                               .startLine = "Aktualizuji tabulku zápůjček půjčovny.",
                               .probes = {"HLA_DO3", "HLA_MAN"},
                               .fields = kLoanFields,
                               .successLine = "Tabulka zápůjček aktualizována.",
                               .failureLine = "Chyba při aktualizaci tabulky zápůjček."});
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, run.data.StoreTableName("VRA")},
                               .startLine = "Aktualizuji tabulku vratek půjčovny.",
                               .probes = {"HLA_DO3", "HLA_MAN"},
                               .fields = kLoanFields,
                               .successLine = "Tabulka vratek aktualizována.",
                               .failureLine = "Chyba při aktualizaci tabulky vratek."});
  StampVersion(run);
}

// SSK0000 is passed as a literal, while Step405 and Step407 get their table names from
// StoreTableName.
void Step406(RunContext& run) {
  LogStepStart(run);
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, "SSK0000"},
                               .startLine = "Aktualizuji tabulku skupin sortimentu.",
                               .probes = {"SSK_CMN"},
                               .fields = kGroupFields,
                               .successLine = "Tabulka skupin aktualizována.",
                               .failureLine = "Chyba při aktualizaci skupin sortimentu."});
  StampVersion(run);
}

// FAN and FAI get the same field from two requests that differ in table name and messages. The
// second request does not depend on a result of the first, as no return value is looked at between
// them.
void Step407(RunContext& run) {
  LogStepStart(run);
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, run.data.StoreTableName("FAN")},
                               .startLine = "Aktualizuji tabulku nájemních faktur půjčovny.",
                               .probes = {"HLA_MAN"},
                               .fields = kInvoiceFields,
                               .successLine = "Tabulka nájemních faktur aktualizována.",
                               .failureLine = "Chyba při aktualizaci tabulky nájemních faktur."});
  AddFieldsByRestructure(
      run, {.table = {&run.data.ffTable, run.data.StoreTableName("FAI")},
            .startLine = "Aktualizuji tabulku nájemních faktur interních půjčovny.",
            .probes = {"HLA_MAN"},
            .fields = kInvoiceFields,
            .successLine = "Tabulka nájemních interních faktur aktualizována.",
            .failureLine = "Chyba při aktualizaci tabulky nájemních interních faktur."});
  StampVersion(run);
}

// The rows form a chain: the second version of one row is the first version of the next, as in
// 4.05 to 4.06, then 4.06 to 4.07. A function carries the number of the release it starts from, so
// Step405 leads to 4.06.
const MigrationStep kSteps[] = {
    {"4.05", "4.06", Step405},
    {"4.06", "4.07", Step406},
    {"4.07", "4.08", Step407},
};

}  // namespace

// The span points into kSteps, which has static storage, so it stays valid after the return and
// the caller has nothing to free.
std::span<const MigrationStep> Steps405To408() { return kSteps; }

}  // namespace zelvan
