/*
 * Reads table structure for the upgrade: fetches stored dictionaries, tests whether given field
 * names are already present, and builds the field map for a restructure. Both FieldExists
 * overloads run the same scan and differ in the source of the names and in the flag they set.
 */
#include "data/schema.h"

namespace zelvan {
namespace {

// Clears `flag` when any of the first `count` names equals a probe name.
// Scans every name; does not stop at the first match.
template <typename NameAt>
void Probe(bool& flag, int count, NameAt nameAt, const std::vector<std::string>& probes) {
  // The flag's earlier value is discarded, so with no fields or no probes it ends up true, meaning
  // that none of the names is taken.
  flag = true;
  for (int i = 0; i < count; ++i) {
    const std::string& name = nameAt(i);
    for (const std::string& probe : probes)
      if (name == probe) flag = false;
  }
}

}  // namespace

std::unique_ptr<ff::DataDictionary> FetchTableDictionary(ff::Database& database,
                                                         const std::string& table) {
  std::string stream;
  // The name is cut to the server's length limit, while the error text keeps it in full.
  ff::Check(database.GetDictionary(table.substr(0, ff::kMaxTableNameLength), &stream),
            "Fetching the dictionary of " + table);
  return std::make_unique<ff::DataDictionary>(ff::DataDictionary::Decode(stream));
}

void FieldExists(RunContext& run, ff::Table& table, const std::vector<std::string>& probes) {
  Probe(run.StepOk, table.FieldCount(),
        [&](int i) -> const std::string& { return table.FieldAt(i).Name(); }, probes);
}

void FieldExists(RunContext& run, const ff::DataDictionary& dictionary,
                 const std::vector<std::string>& probes, int count) {
  // Keeps the scan inside the dictionary when the caller's count is larger.
  count = std::min(count, dictionary.FieldCount());
  Probe(run.DictProbeOk, count,
        [&](int i) -> const std::string& { return dictionary.Field(i).name; }, probes);
}

std::vector<std::string> BuildFieldMap(ff::Table& table) {
  std::vector<std::string> map;
  map.reserve(table.FieldCount());
  for (int i = 0; i < table.FieldCount(); ++i) {
    const std::string& name = table.FieldAt(i).Name();
    map.push_back(name + "=" + name);
  }
  return map;
}

}  // namespace zelvan
