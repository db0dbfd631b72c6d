// The store's repricing header and item fields, with PRP_EDT where the
// item table lacks it.
#include <vector>

#include "data/schema.h"
#include "migration/stamp.h"
#include "migration/step.h"

namespace zelvan {
namespace {

using ff::FieldType;

// The constant has the same name as one in the 4.27 step, but the unnamed namespaces keep them
// apart: that list creates PNH0001, while this one extends the store's PRH table.
const std::vector<FieldDescriptor> kRepricingHeaderFields = {
    {"PRH_ZPP", FieldType::Double},
    {"PRH_ZNP", FieldType::Double},
};

const std::vector<FieldDescriptor> kRepricingItemFields = {
    {"PRP_STP", FieldType::Double},
    {"PRP_ZPP", FieldType::Double},
    {"PRP_ZNP", FieldType::Double},
    {"PRP_PS6", FieldType::Double},
    {"PRP_PS7", FieldType::Double},
    {"PRP_PC6", FieldType::Double},
    {"PRP_PC7", FieldType::Double},
    {"PRP_NAC", FieldType::String, 40},
    {"PRP_NS1", FieldType::Double},
    {"PRP_NC1", FieldType::Double},
};

// Kept out of kRepricingItemFields so that NamesOf does not turn it into a probe; it is passed on
// its own as optionalLastField. Here PRP_EDT is a one-character String, whereas the PNP0001 table
// has a Boolean of that name, so the two descriptors are not interchangeable.
const FieldDescriptor kRepricingItemEditField = {"PRP_EDT", FieldType::String, 1};

// Derives the probes from the field list, in list order, so a field added to the list is probed
// without a second edit. The header list yields PRH_ZPP and PRH_ZNP; an empty list yields no
// names.
std::vector<std::string> NamesOf(const std::vector<FieldDescriptor>& fields) {
  std::vector<std::string> names;
  for (const FieldDescriptor& field : fields) names.push_back(field.name);
  return names;
}

void Step429(RunContext& run) {
  LogStepStart(run);
  AddFieldsByRestructure(
      run, {.table = {&run.data.ffTable, run.data.StoreTableName("PRH")},
            .startLine = "Aktualizuji tabulku přecenění hlavičky ",
            .probes = NamesOf(kRepricingHeaderFields),
            .fields = kRepricingHeaderFields,
            .successLine = "Tabulka hlaviček přecení aktualizována.",
            .failureLine = "Chyba při aktualizaci tabulky hlavičky přecenění."});
  AddFieldsByRestructure(run, {.table = {&run.data.ffTable, run.data.StoreTableName("PRP")},
                               .startLine = "Aktualizuji tabulku přecenění položky ",
                               .probes = NamesOf(kRepricingItemFields),
                               .fields = kRepricingItemFields,
                               .optionalLastField = kRepricingItemEditField,
                               .successLine = "Tabulka precení položky aktualizována.",
                               .failureLine = "Chyba při aktualizaci přecenění položky.",
                               .handler = HandlerKind::SetsStepOk});
  StampVersion(run);
}

const MigrationStep kSteps[] = {
    {"4.29", "4.30", Step429},
};

}  // namespace

std::span<const MigrationStep> Steps429To430() { return kSteps; }

}  // namespace zelvan
