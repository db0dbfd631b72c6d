/*
 * Fills tables with starting rows through two table components of the data module. SeedGuarded
 * skips a right whose code is already found, so repeating it adds no second copy, while
 * SeedUnguarded appends whatever it is given on each call.
 */
#include <type_traits>

#include "data/schema.h"

namespace zelvan {

void SeedGuarded(RunContext& run, const std::vector<RightsRow>& rows) {
  ff::Table& rights = run.data.ffUziPopPrav;
  rights.Open();
  for (const RightsRow& row : rows) {
    // Case is ignored and a partial key counts as a match; a row found this way keeps its stored
    // description and group.
    if (rights.Locate("URT_KOD", ff::Value(row.code),
                      {.caseInsensitive = true, .partialKey = true}))
      continue;
    rights.Append();
    rights.FieldByName("URT_KOD").SetAsString(row.code);
    rights.FieldByName("URT_NAC").SetAsString(row.description);
    rights.FieldByName("URT_GRP").SetAsString(row.group);
    rights.Post();
  }
  rights.Close();
}

void SeedUnguarded(RunContext& run, const std::string& tableName,
                   const std::vector<SeedRow>& rows) {
  ff::Table& table = run.data.ffTable;
  // ffTable is shared, and its name can change only while it is closed.
  table.Close();
  table.SetTableName(tableName);
  table.Open();
  for (const SeedRow& row : rows) {
    table.Append();
    for (const SeedField& value : row) {
      ff::Field& field = table.FieldByName(value.field);
      std::visit(
          [&field](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>)
              field.SetAsString(v);
            else if constexpr (std::is_same_v<T, bool>)
              field.SetAsBoolean(v);
            else
              field.SetAsInteger(v);
          },
          value.value);
    }
    table.Post();
  }
  table.Close();
}

}  // namespace zelvan
