#include "ff/dictionary/dictionary.h"

#include <algorithm>

#include "ff/dictionary/result.h"

namespace ff {
namespace {

// SQLite folds column names over ASCII only; names that match this way
// would name one column.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

[[noreturn]] void Refuse(const std::string& message) { throw Error(kErrBadDictionary, message); }

template <typename Descriptor>
void RefuseDuplicateName(const std::vector<Descriptor>& list, std::string_view name,
                         const char* what) {
  if (name.empty()) Refuse(std::string(what) + " name is empty");
  for (const Descriptor& d : list)
    if (SameNameIgnoringCase(d.name, name))
      Refuse(std::string("duplicate ") + what + " name \"" + std::string(name) + "\" (\"" +
             d.name + "\" exists)");
}

IndexDescriptor SequentialIndex() {
  IndexDescriptor index;
  index.name = DataDictionary::kSequentialIndexName;
  index.sequential = true;
  return index;
}

}  // namespace

DataDictionary::DataDictionary(int blockSize) : blockSize_(blockSize) {
  indexes_.push_back(SequentialIndex());
}

void DataDictionary::AddField(std::string_view name, std::string_view description,
                              int typeCode, int units, int decimals, bool required,
                              std::string_view validityCheck) {
  RefuseDuplicateName(fields_, name, "field");
  const auto type = FieldTypeFromCode(typeCode);
  if (!type)
    Refuse("field \"" + std::string(name) + "\": unknown type code " + std::to_string(typeCode));
  if (*type == FieldType::String && units <= 0)
    Refuse("field \"" + std::string(name) + "\": a String needs a length (units > 0)");
  if (!validityCheck.empty())
    Refuse("field \"" + std::string(name) + "\": validity checks are not supported");
  fields_.push_back({std::string(name), std::string(description), *type, units, decimals,
                     required});
}

void DataDictionary::AddIndex(std::string_view name, std::string_view description,
                              int fileNumber, int fieldCount, const std::vector<int>& fieldList,
                              const std::vector<std::string>& comparerList,
                              bool allowDuplicates, bool ascending, bool caseInsensitive) {
  RefuseDuplicateName(indexes_, name, "index");
  const std::string what = "index \"" + std::string(name) + "\": ";
  if (fieldList.empty()) Refuse(what + "no key fields");
  if (fieldCount != static_cast<int>(fieldList.size()))
    Refuse(what + "field count " + std::to_string(fieldCount) + " but " +
           std::to_string(fieldList.size()) + " key fields");
  for (int position : fieldList)
    if (position < 0 || position >= FieldCount())
      Refuse(what + "key position " + std::to_string(position) + " names no field");
  if (!comparerList.empty() && comparerList.size() != fieldList.size())
    Refuse(what + "comparer list does not match the key fields");

  IndexDescriptor index;
  index.name = std::string(name);
  index.description = std::string(description);
  index.fileNumber = fileNumber;
  index.keyFields = fieldList;
  index.comparers = comparerList.empty() ? std::vector<std::string>(fieldList.size())
                                         : comparerList;
  index.allowDuplicates = allowDuplicates;
  index.ascending = ascending;
  index.caseInsensitive = caseInsensitive;
  indexes_.push_back(std::move(index));
}

void DataDictionary::RemoveIndex(int position) {
  if (position < 1 || position >= IndexCount())
    Refuse("no index at position " + std::to_string(position) +
           (position == 0 ? " can be removed (the sequential index)" : ""));
  indexes_.erase(indexes_.begin() + position);
}

int DataDictionary::FieldIndex(std::string_view name) const {
  for (int i = 0; i < FieldCount(); ++i)
    if (fields_[i].name == name) return i;
  return -1;
}

bool DataDictionary::SameLayout(const DataDictionary& other) const {
  return fields_ == other.fields_ && indexes_ == other.indexes_;
}

}  // namespace ff
