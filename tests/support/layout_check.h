// The tests' expected 4.45 layout, from the chain's changes written out as
// data: every table the chain creates with its whole layout, every field and
// index it adds to existing tables. Each difference is one line.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ff/dictionary/dictionary.h"
#include "tests/support/chain_layout.h"

namespace zelvan::verify {

// What one table must hold at 4.45 for a given store.
struct ExpectedTable {
  std::string name;
  bool created = false;          // the whole layout is known
  std::vector<ff::FieldDescriptor> fields;  // all fields, or the appended ones in order
  std::vector<ff::IndexDescriptor> indexes;
  std::optional<ff::FieldDescriptor> optionalLastField;
};

// The chain's changes gathered by the table they reach for `store`, in the
// order the chain first touches each table.
inline std::vector<ExpectedTable> ExpectedLayout(const std::string& store) {
  std::vector<ExpectedTable> tables;
  std::map<std::string, std::size_t> byName;
  for (const TableChange& change : ChainChanges()) {
    const std::string name =
        change.naming == Naming::Fixed ? change.table : std::string(change.table) + store;
    auto [it, added] = byName.emplace(name, tables.size());
    if (added) {
      tables.emplace_back();
      tables.back().name = name;
    }
    ExpectedTable& table = tables[it->second];
    table.created = table.created || change.change == Change::Created;
    table.fields.insert(table.fields.end(), change.fields.begin(), change.fields.end());
    table.indexes.insert(table.indexes.end(), change.indexes.begin(), change.indexes.end());
    if (change.optionalLastField) table.optionalLastField = change.optionalLastField;
  }
  return tables;
}

inline std::string FieldText(const ff::FieldDescriptor& field) {
  return field.name + " " + std::string(ff::FieldTypeName(field.type)) + " " +
         std::to_string(field.units) + (field.required ? " required" : "");
}

inline std::string IndexText(const ff::IndexDescriptor& index) {
  std::string text = index.name + " \"" + index.description + "\" keys";
  for (std::size_t i = 0; i < index.keyFields.size(); ++i)
    text += (i ? "," : " ") + std::to_string(index.keyFields[i]);
  return text + (index.unique ? " unique" : " duplicates") +
         (index.ascending ? " ascending" : " descending") +
         (index.caseInsensitive ? " case-insensitive" : " case-sensitive");
}

// The table's own indexes (not the sequential one) by name.
inline const ff::IndexDescriptor* FindIndex(const ff::DataDictionary& dictionary,
                                            const std::string& name) {
  for (const ff::IndexDescriptor& index : dictionary.Indexes())
    if (!index.sequential && index.name == name) return &index;
  return nullptr;
}

inline void CompareCreated(const ExpectedTable& expected, const ff::DataDictionary& actual,
                           std::vector<std::string>& differences) {
  const std::string& table = expected.name;
  const int count = static_cast<int>(expected.fields.size());
  if (actual.FieldCount() != count)
    differences.push_back(table + ": " + std::to_string(actual.FieldCount()) +
                          " fields, expected " + std::to_string(count));
  for (int i = 0; i < std::min(count, actual.FieldCount()); ++i)
    if (FieldText(actual.Field(i)) != FieldText(expected.fields[i]))
      differences.push_back(table + ": field " + std::to_string(i) + " is " +
                            FieldText(actual.Field(i)) + ", expected " +
                            FieldText(expected.fields[i]));
  std::vector<std::string> own;
  for (const ff::IndexDescriptor& index : actual.Indexes())
    if (!index.sequential) own.push_back(IndexText(index));
  std::vector<std::string> wanted;
  for (const ff::IndexDescriptor& index : expected.indexes) wanted.push_back(IndexText(index));
  if (own == wanted) return;
  const std::size_t before = differences.size();
  for (const std::string& index : wanted)
    if (std::find(own.begin(), own.end(), index) == own.end())
      differences.push_back(table + ": index missing: " + index);
  for (const std::string& index : own)
    if (std::find(wanted.begin(), wanted.end(), index) == wanted.end())
      differences.push_back(table + ": index not expected: " + index);
  if (differences.size() == before) differences.push_back(table + ": indexes out of order");
}

// The appended fields are the table's last fields, in the chain's order
// (the optional field only where the table ends with it); every added
// index is there as defined.
inline void CompareExtended(const ExpectedTable& expected, const ff::DataDictionary& actual,
                            std::vector<std::string>& differences) {
  const std::string& table = expected.name;
  std::vector<ff::FieldDescriptor> appended = expected.fields;
  if (const auto& optional = expected.optionalLastField) {
    const int position = actual.FieldIndex(optional->name);
    if (position < 0)
      differences.push_back(table + ": field missing: " + FieldText(*optional));
    else if (position == actual.FieldCount() - 1)
      appended.push_back(*optional);
  }
  const int first = actual.FieldCount() - static_cast<int>(appended.size());
  for (std::size_t i = 0; i < appended.size(); ++i) {
    const int position = first + static_cast<int>(i);
    const std::string wanted = FieldText(appended[i]);
    if (position < 0 || FieldText(actual.Field(position)) != wanted)
      differences.push_back(
          table + ": field " + std::to_string(position) + " is " +
          (position < 0 ? std::string("missing") : FieldText(actual.Field(position))) +
          ", expected " + wanted);
  }
  for (const ff::IndexDescriptor& index : expected.indexes) {
    const ff::IndexDescriptor* found = FindIndex(actual, index.name);
    if (!found)
      differences.push_back(table + ": index missing: " + IndexText(index));
    else if (IndexText(*found) != IndexText(index))
      differences.push_back(table + ": index is " + IndexText(*found) + ", expected " +
                            IndexText(index));
  }
}

// The dictionary of a table, or nothing when the database has no such table.
using DictionaryLookup = std::function<std::optional<ff::DataDictionary>(const std::string&)>;

// Differences between the tables `lookup` finds and the 4.45 layout.
inline std::vector<std::string> CompareLayout(const DictionaryLookup& lookup,
                                              const std::string& store) {
  std::vector<std::string> differences;
  for (const ExpectedTable& expected : ExpectedLayout(store)) {
    const std::optional<ff::DataDictionary> actual = lookup(expected.name);
    if (!actual) {
      differences.push_back(expected.name + ": table missing");
    } else if (expected.created) {
      CompareCreated(expected, *actual, differences);
    } else {
      CompareExtended(expected, *actual, differences);
    }
  }
  return differences;
}

}  // namespace zelvan::verify
