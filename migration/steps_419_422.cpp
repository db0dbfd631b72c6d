// Assortment prices 6 and 7, the order status index, the first invoice
// text and the owner's extra fields.
#include <vector>

#include "data/schema.h"
#include "migration/stamp.h"
#include "migration/step.h"

namespace zelvan {
namespace {

using ff::FieldType;

// Both names are also the probes of Step419, so a field added here needs a probe there if it is to
// be checked as well.
const std::vector<FieldDescriptor> kAssortmentPriceFields = {
    {"SOR_PC6", FieldType::Double},
    {"SOR_PC7", FieldType::Double},
};

// Position 27 is HLA_STA, the last of the 28 fields with which Step417 creates the header table,
// counted from 0. The number holds as long as that list keeps its order.
const std::vector<IndexChange> kOrderHeaderStatusIndex = {
    IndexChange::Add({"STA", "dle hla_sta", {27}}),
};

// This row leaves out MSG_POP, since that field is not added to the table until Step425. The
// explicit std::string and std::int64_t fix the type of each value; bare literals would be a
// character array and an int.
const std::vector<SeedRow> kRentalInvoiceText = {
    {{"MSG_CIS", std::string("005")},
     {"MSG_FNT", std::int64_t{9}},
     {"MSG_TXT", std::string("Fakturujeme Vám pronájem bednění a lešení za období od")}},
};

const std::vector<FieldDescriptor> kOwnerFields = {
    {"VLA_PRO", FieldType::String, 35},
    {"VLA_OGP", FieldType::String, 10},
};

// The first request adds fields and is probed; the second adds just an index and has no probes.
// The STA index needs the header table from Step417, so this step cannot run before it.
void Step419(RunContext& run) {
  LogStepStart(run);
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, run.data.StoreTableName("SOR")},
                               .startLine = "Aktualizuji tabulku sortimentu skladu ",
                               .probes = {"SOR_PC6", "SOR_PC7"},
                               .fields = kAssortmentPriceFields,
                               .successLine = "Tabulka sortimentu aktualizována.",
                               .failureLine = "Chyba při aktualizaci tabulky sortimentu skladu ."});
  AddFieldsByRestructure(
      run, {.table = {&run.data.ffTable, run.data.StoreTableName("ODH")},
            .startLine = "Aktualizuji tabulku objednávky dodavatelů hlavičky ",
            .indexChanges = kOrderHeaderStatusIndex,
            .successLine = "Tabulka objednávky dodavatelů hlavičky aktualizována.",
            .failureLine = "Chyba při aktualizaci tabulky bjednávky dodavatelů hlavičky.",
            .handler = HandlerKind::SetsStepOk,
            .kind = RestructureKind::IndexesOnly});
  StampVersion(run);
}

// Seeds a row and changes no layout. The step does not look for a row numbered 005 beforehand, and
// the log line is written after the seed call has returned.
void Step420(RunContext& run) {
  LogStepStart(run);
  SeedUnguarded(run, "MSG0000", kRentalInvoiceText);
  run.LogLine("Aktualizuji tabulku systémových hlášek ");
  // No restructure request runs here that could name the SetsStepOk handler, so the step assigns
  // the flag itself before stamping.
  run.StepOk = true;
  StampVersion(run);
}

// The close comes even before the start line is logged, and so well ahead of the restructure.
void Step421(RunContext& run) {
  // The owner table is restructured through ffTable; ffVlastnik must not
  // hold it open meanwhile. The stamp reopens it on the new layout.
  run.data.ffVlastnik.Close();
  LogStepStart(run);
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, "VLA0000"},
                               .startLine = "Aktualizuji tabulku vlastníka ",
                               .probes = {"VLA_PRO", "VLA_OGP"},
                               .fields = kOwnerFields,
                               .successLine = "Tabulka vlastníka aktualizována.",
                               .failureLine = "Chyba při aktualizaci tabulky vlastníka .",
                               .handler = HandlerKind::SetsStepOk});
  StampVersion(run);
}

// Step420 sets StepOk directly but, unlike the steps that create tables, has no reread flag on its
// row.
const MigrationStep kSteps[] = {
    {"4.19", "4.20", Step419},
    {"4.20", "4.21", Step420},
    {"4.21", "4.22", Step421},
};

}  // namespace

// The 4.19 start matches the end of Steps416To419, whose Step417 creates the table that Step419
// indexes.
std::span<const MigrationStep> Steps419To422() { return kSteps; }

}  // namespace zelvan
