/*
 * Builds and edits a table's field and index lists, checking each descriptor before it is stored.
 * The checks throw through Refuse ahead of the push_back or erase, so a refused descriptor never
 * reaches the lists. Index keys are positions in the field list, which is why fields have to be
 * added before the indexes that use them.
 */
#include "ff/dictionary/dictionary.h"

#include "ff/dictionary/result.h"
#include "ff/util/text.h"

namespace ff {
namespace {

[[noreturn]] void Refuse(const std::string& message) { throw Error(kErrBadDictionary, message); }

template <typename Descriptor>
void RefuseDuplicateName(const std::vector<Descriptor>& list, std::string_view name,
                         const char* what) {
  if (name.empty()) Refuse(std::string(what) + " name is empty");
  // SQLite folds column names over ASCII only; names that match this way
  // would name one column.
  for (const Descriptor& d : list)
    if (EqualsIgnoringAsciiCase(d.name, name))
      Refuse(std::string("duplicate ") + what + " name \"" + std::string(name) + "\" (\"" +
             d.name + "\" exists)");
}

// Has no key fields, so AddIndex would refuse it; the constructor pushes it directly. Its name
// then takes part in the duplicate check of later indexes.
IndexDescriptor SequentialIndex() {
  IndexDescriptor index;
  index.name = DataDictionary::kSequentialIndexName;
  index.caseInsensitive = false;
  index.sequential = true;
  return index;
}

}  // namespace

DataDictionary::DataDictionary(int blockSize) : blockSize_(blockSize) {
  indexes_.push_back(SequentialIndex());
}

DataDictionary DataDictionary::Of(int blockSize, std::span<const FieldDescriptor> fields,
                                  std::span<const IndexDescriptor> indexes) {
  DataDictionary dictionary(blockSize);
  for (const FieldDescriptor& field : fields) dictionary.AddField(field);
  for (const IndexDescriptor& index : indexes) dictionary.AddIndex(index);
  return dictionary;
}

void DataDictionary::AddField(const FieldDescriptor& field) {
  RefuseDuplicateName(fields_, field.name, "field");
  const auto refuse = [&](const std::string& why) {
    Refuse("field \"" + field.name + "\": " + why);
  };
  // The enum can hold any int, so a value cast from a raw code may match no enumerator.
  const int code = static_cast<int>(field.type);
  if (!FieldTypeFromCode(code)) refuse("unknown type code " + std::to_string(code));
  if (field.type == FieldType::String && field.units <= 0)
    refuse("a String needs a length (units > 0)");
  if (!field.validityCheck.empty()) refuse("validity checks are not supported");
  fields_.push_back(field);
}

void DataDictionary::AddIndex(const IndexDescriptor& index) {
  RefuseDuplicateName(indexes_, index.name, "index");
  const auto refuse = [&](const std::string& why) {
    Refuse("index \"" + index.name + "\": " + why);
  };
  if (index.sequential) refuse("only the dictionary's first index is sequential");
  if (index.keyFields.empty()) refuse("no key fields");
  // With 3 fields, positions 0 to 2 pass and 3 is refused.
  for (int position : index.keyFields)
    if (position < 0 || position >= FieldCount())
      refuse("key position " + std::to_string(position) + " names no field");
  if (!index.comparers.empty() && index.comparers.size() != index.keyFields.size())
    refuse("comparer list does not match the key fields");

  indexes_.push_back(index);
  // Two keys without comparers are stored as {"", ""}, so the index compares equal in SameLayout
  // to one given with two empty names.
  if (index.comparers.empty()) indexes_.back().comparers.resize(index.keyFields.size());
}

void DataDictionary::RemoveIndex(int position) {
  if (position < 1 || position >= IndexCount())
    Refuse("no index at position " + std::to_string(position) +
           (position == 0 ? " can be removed (the sequential index)" : ""));
  // Later indexes move down by one: after removing 1, the former 2 is at 1.
  indexes_.erase(indexes_.begin() + position);
}

// Case matters here, unlike in the duplicate check: "kod" does not find "KOD".
int DataDictionary::FieldIndex(std::string_view name) const {
  for (int i = 0; i < FieldCount(); ++i)
    if (fields_[i].name == name) return i;
  return -1;
}

// Order counts, and so does every descriptor member, descriptions included.
bool DataDictionary::SameLayout(const DataDictionary& other) const {
  return fields_ == other.fields_ && indexes_ == other.indexes_;
}

}  // namespace ff
