// The message purpose field with the rental invoice texts, and the new
// fields of both rental invoice tables.
#include <vector>

#include "data/schema.h"
#include "migration/stamp.h"
#include "migration/step.h"

namespace zelvan {
namespace {

using ff::FieldType;

// The 40 characters have to hold the purpose texts seeded below; the longer of the two has 27.
const std::vector<FieldDescriptor> kMessagePurposeField = {
    {"MSG_POP", FieldType::String, 40},
};

// Both rows fill MSG_POP, so they fit the table only once that field exists. Their numbers
// continue from row 005, which Step420 seeds, and they are strings for the same reason: the
// leading zeros count.
const std::vector<SeedRow> kRentalInvoiceTexts = {
    {{"MSG_CIS", std::string("006")},
     {"MSG_POP", std::string("Faktura pronájem - vystavil")},
     {"MSG_FNT", std::int64_t{0}},
     {"MSG_TXT", std::string("Derlina +420100200300")}},
    {{"MSG_CIS", std::string("007")},
     {"MSG_POP", std::string("Faktura pronájem - nadpis")},
     {"MSG_FNT", std::int64_t{0}},
     {"MSG_TXT", std::string("Daňový doklad - Faktura Bortel a.s., divize 6 bednění")}},
};

// The probe names these in another order than the dictionary takes them.
const std::vector<std::string> kInvoiceProbes = {"HLA_BDP", "HLA_BPL", "HLA_DO4", "HLA_DO5"};
// The same four names as in kInvoiceProbes; a field added here needs an entry there to be probed.
// The order of this list, not that of the probes, is the one that matters for the layout.
const std::vector<FieldDescriptor> kInvoiceFields = {
    {"HLA_DO4", FieldType::String, 10},
    {"HLA_DO5", FieldType::String, 10},
    {"HLA_BDP", FieldType::Date},
    {"HLA_BPL", FieldType::Double},
};

// The restructure has to come before the seed, because the new rows carry a value for MSG_POP.
// Reversing the two would write to a field that the table does not have yet.
void Step425(RunContext& run) {
  LogStepStart(run);
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, "MSG0000"},
                               .startLine = "Aktualizuji tabulku statického textu ",
                               .probes = {"MSG_POP"},
                               .fields = kMessagePurposeField,
                               .successLine = "Tabulka statického textu aktualizována.",
                               .failureLine = "Chyba při aktualizaci tabulky statického textu .",
                               .handler = HandlerKind::SetsStepOk});
  // Appended whatever the restructure found or did.
  SeedUnguarded(run, "MSG0000", kRentalInvoiceTexts);
  StampVersion(run);
}

// FAN and FAI share the probes and the field list, so both invoice tables receive the same four
// fields in the same order, as they did with HLA_MAN in Step407. The second request names the
// SetsStepOk handler; the first keeps the default.
void Step426(RunContext& run) {
  LogStepStart(run);
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, run.data.StoreTableName("FAN")},
                               .startLine = "Aktualizuji nájemních faktur ",
                               .probes = kInvoiceProbes,
                               .fields = kInvoiceFields,
                               .successLine = "Tabulka nájemních faktur aktualizována.",
                               .failureLine = "Chyba při aktualizaci tabulky nájemních faktur."});
  AddFieldsByRestructure(
      run, {.table = {&run.data.ffTable, run.data.StoreTableName("FAI")},
            .startLine = "Aktualizuji interních nájemních faktur ",
            .probes = kInvoiceProbes,
            .fields = kInvoiceFields,
            .successLine = "Tabulka interních nájemních faktur aktualizována.",
            .failureLine = "Chyba při aktualizaci tabulky interních nájemních faktur .",
            .handler = HandlerKind::SetsStepOk});
  StampVersion(run);
}

// Step425 seeds rows as well, but it does not assign StepOk in its body; its restructure request
// names the handler for that.
const MigrationStep kSteps[] = {
    {"4.25", "4.26", Step425},
    {"4.26", "4.27", Step426},
};

}  // namespace

// Continues from 4.25, the end of Steps422To425, and leads to 4.27. A step added to this list has
// to start at 4.27 to keep the chain whole.
std::span<const MigrationStep> Steps425To427() { return kSteps; }

}  // namespace zelvan
