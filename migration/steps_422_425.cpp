// Dealer price lists and the price-list right, the assortment indexes with
// the rebuild of the order headers, and the assortment field SOR_MIP.
#include <vector>

#include "data/schema.h"
#include "migration/stamp.h"
#include "migration/step.h"

namespace zelvan {
namespace {

using ff::FieldType;

// Builds one row in which just the code and the name vary; the other five values are the same for
// each list built here. Neither pointer may be null, because a std::string is constructed from
// both. The strings are copied into the row, so it does not depend on the arguments afterwards.
SeedRow DealerPriceList(const char* code, const char* name) {
  return {{"CEN_KOD", std::string(code)}, {"CEN_NAC", std::string(name)},
          {"CEN_DPH", false},             {"CEN_REF", std::int64_t{1}},
          {"CEN_FAK", false},             {"CEN_UCE", false},
          {"CEN_NAJ", true}};
}

// Filled by calls to DealerPriceList during static initialisation. The helper uses no other global
// of this file, so the place of this list among the constants does not matter.
const std::vector<SeedRow> kDealerPriceLists = {
    DealerPriceList("F", "Dealerský ceník D5"),
    DealerPriceList("G", "Dealerský ceník D6"),
};

// The code is a string, which keeps its leading zero: 046 as a number would be stored as something
// else. The blank at the start of the name is part of the stored text.
const std::vector<SeedRow> kPriceListRight = {
    {{"URT_KOD", std::string("046")},
     {"URT_NAC", std::string(" Půjčovna - měnit ceník u odběratele")},
     {"URT_GRP", std::string("001")}},
};

// Four single-key indexes, each on a position in the existing assortment table: 22, 11, 19 and 20.
// The numbers follow the table's own field order, not the order of this list, and Step423 adds no
// field that could shift them.
const std::vector<IndexChange> kAssortmentIndexes = {
    IndexChange::Add({"POZ", "dle sor_poz", {22}}),
    IndexChange::Add({"SKU", "dle sor_sku", {11}}),
    IndexChange::Add({"DRU", "dle sor_dru", {19}}),
    IndexChange::Add({"PSK", "dle sor_psk", {20}}),
};

const std::vector<FieldDescriptor> kAssortmentMipField = {
    {"SOR_MIP", FieldType::Double},
};

// The three texts are shared by Step423 and Step424, which both restructure the assortment table,
// so the log shows the same wording for the index change and for the new field.
const char kAssortmentStart[] = "Aktualizuji tabulku sortimentu skladu ";
const char kAssortmentSuccess[] = "Tabulka sortimentu aktualizována.";
const char kAssortmentFailure[] = "Chyba při aktualizaci tabulky sortimentu skladu .";

// Fills two unrelated tables, with the price lists first and the right second. Each log line
// follows its own seed call, and StepOk is set once after both, so the stamp sees it as true.
void Step422(RunContext& run) {
  LogStepStart(run);
  SeedUnguarded(run, "CEN0000", kDealerPriceLists);
  run.LogLine("Aktualizuji tabulku ceníků ");
  SeedUnguarded(run, "URT0000", kPriceListRight);
  run.LogLine("Aktualizuji tabulku práv.");
  run.StepOk = true;
  StampVersion(run);
}

// The two requests are of different kinds. The assortment one brings index changes; the order
// header one has no probes, fields or index changes and asks for a Rebuild, so the kind alone says
// what is to be done. Without that member the second request would describe no change at all.
void Step423(RunContext& run) {
  LogStepStart(run);
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, run.data.StoreTableName("SOR")},
                               .startLine = kAssortmentStart,
                               .indexChanges = kAssortmentIndexes,
                               .successLine = kAssortmentSuccess,
                               .failureLine = kAssortmentFailure,
                               .kind = RestructureKind::IndexesOnly});
  AddFieldsByRestructure(
      run, {.table = {&run.data.ffTable, run.data.StoreTableName("ODH")},
            .startLine = "Aktualizuji tabulku objednávky dodavatelů hlavičky ",
            .successLine = "Tabulka objednávky dodavatelů hlavičky aktualizována.",
            .failureLine = "Chyba při aktualizaci tabulky bjednávky dodavatelů hlavičky.",
            .handler = HandlerKind::SetsStepOk,
            .kind = RestructureKind::Rebuild});
  StampVersion(run);
}

// Goes back to the assortment table for one more field. The probe is that same field, so the index
// change of the step before has no bearing on it.
void Step424(RunContext& run) {
  LogStepStart(run);
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, run.data.StoreTableName("SOR")},
                               .startLine = kAssortmentStart,
                               .probes = {"SOR_MIP"},
                               .fields = kAssortmentMipField,
                               .successLine = kAssortmentSuccess,
                               .failureLine = kAssortmentFailure,
                               .handler = HandlerKind::SetsStepOk});
  StampVersion(run);
}

// The assortment table is touched by two rows here, and their order decides the version at which
// it has the indexes but not yet SOR_MIP, namely 4.24.
const MigrationStep kSteps[] = {
    {"4.22", "4.23", Step422},
    {"4.23", "4.24", Step423},
    {"4.24", "4.25", Step424},
};

}  // namespace

// Picks up at 4.22, where Steps419To422 ends, and hands over to the next list at 4.25.
std::span<const MigrationStep> Steps422To425() { return kSteps; }

}  // namespace zelvan
