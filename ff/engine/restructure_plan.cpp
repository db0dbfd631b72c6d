/*
 * Turns a restructure request into a plan, or refuses it, without touching any data. The field map
 * is read first, then each target field gets the old field that feeds it, and last comes the
 * choice between altering in place and a full copy.
 */
#include <map>

#include "ff/dictionary/result.h"
#include "ff/engine/restructure_plan.h"
#include "ff/engine/table_layout.h"

namespace ff {

bool HasIndex(const DataDictionary& dict, const IndexDescriptor& index) {
  // Starts at 1: a match with index 0 alone gives false.
  for (int i = 1; i < dict.IndexCount(); ++i)
    if (dict.Index(i) == index) return true;
  return false;
}

Status PlanRestructureOf(const TableEntry& table, const DataDictionary& target,
                         const std::vector<std::string>& fieldMap, RestructurePlan* plan) {
  const DataDictionary& old = table.dict;

  // NEW=OLD lines; names are taken exactly.
  std::map<std::string, std::string> mapped;
  bool identity = true;
  for (const std::string& line : fieldMap) {
    if (line.empty()) continue;
    // The first '=' splits the line, so "A=B=C" asks for old field "B=C".
    const auto eq = line.find('=');
    if (eq == std::string::npos) return kErrBadRequest;
    std::string to = line.substr(0, eq), from = line.substr(eq + 1);
    if (target.FieldIndex(to) < 0 || old.FieldIndex(from) < 0) return kErrNoSuchField;
    // A target field listed twice is refused, but one old field may feed several targets.
    if (!mapped.emplace(to, from).second) return kErrBadRequest;
    identity = identity && to == from;
  }

  // Built aside and moved out at the end, so a refusal leaves `*plan` as it was.
  RestructurePlan out{table, target, {}, false};
  for (const FieldDescriptor& field : target.Fields()) {
    const auto it = mapped.find(field.name);
    // A field both dictionaries hold keeps its data even when unlisted.
    out.sources.push_back(it != mapped.end()                ? it->second
                          : old.FieldIndex(field.name) >= 0 ? field.name
                                                            : std::string());
  }
  // In place needs the old fields unchanged at the front of the target: A,B to A,B,C qualifies,
  // while A,C,B, a dropped field or a line such as "B=A" means a full copy.
  out.inPlace = identity && target.FieldCount() >= old.FieldCount();
  for (int i = 0; out.inPlace && i < old.FieldCount(); ++i)
    out.inPlace = target.Field(i) == old.Field(i);
  *plan = std::move(out);
  return kOk;
}

}  // namespace ff
