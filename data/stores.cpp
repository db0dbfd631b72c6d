/*
 * Rereads the settings, connects, and scans one table for rows flagged true, building a code and a
 * display line from each. The shared ffTable is borrowed and left closed.
 */
#include "data/stores.h"

namespace zelvan {

std::optional<std::vector<StoreEntry>> ConnectAndListStores(TData& data) {
  if (!data.IniPrepare()) return std::nullopt;
  data.ffCommsEngine1.Open();
  data.ffSession.Open();

  std::vector<StoreEntry> stores;
  // An inactive engine gives an empty list, not the nullopt of a missing configuration file.
  if (!data.ffCommsEngine1.Active()) return stores;
  ff::Table& table = data.ffTable;
  table.Close();
  table.SetTableName("Org0000");
  table.Open();
  table.First();
  while (!table.Eof()) {
    if (table.FieldByName("ORG_LOK").AsBoolean()) {
      const std::string code = table.FieldByName("ORG_KOD").AsString();
      stores.push_back({code, "Nalezen sklad " + code + " - " +
                                  table.FieldByName("ORG_NAC").AsString()});
    }
    table.Next();
  }
  table.Close();
  return stores;
}

}  // namespace zelvan
