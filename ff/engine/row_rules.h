// The rules a row obeys whatever stores it: field positions, values
// applied over a row, required fields, AutoInc numbering, and the form a
// located key is compared in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ff/dictionary/dictionary.h"
#include "ff/dictionary/status.h"
#include "ff/engine/service.h"
#include "ff/engine/value.h"

namespace ff {

// Positions of the named fields in the dictionary (kErrNoSuchField if any
// name is not a field).
Status FieldPositions(const DataDictionary& dict, const std::vector<std::string>& names,
                      std::vector<int>* positions);
// Applies the given values over `row` (stored form) and checks them; an
// empty AutoInc value leaves the field as it is.
Status ApplyValues(const DataDictionary& dict, const std::vector<int>& positions,
                   const std::vector<Value>& values, std::vector<Value>* row);
Status CheckRequired(const DataDictionary& dict, const std::vector<Value>& row);
// Numbers the empty AutoInc fields from *next; a number given moves *next past it.
void NumberAutoIncFields(const DataDictionary& dict, std::vector<Value>* row, std::int64_t* next);

// A new row (stored form) of `values` for the fields at `positions`: the
// values applied, AutoInc fields numbered from *next, required fields
// checked. kErrBadRequest when the counts differ.
Status NewRow(const DataDictionary& dict, const std::vector<int>& positions,
              const std::vector<Value>& values, std::int64_t* next, std::vector<Value>* row);

// A row's values after an update (stored form over `row`), checked as a
// post checks them; *next moves past an AutoInc number given by hand.
Status ApplyUpdate(const DataDictionary& dict, const std::vector<int>& positions,
                   const std::vector<Value>& values, std::vector<Value>* row, std::int64_t* next);

// Date, DateTime and the text types: stored as text, so a key may be partial.
bool StoredAsText(FieldType type);

// A Locate's key as every storage compares it.
struct LocateKey {
  int position = -1;     // of the field
  bool partial = false;  // the stored value begins with the key (text only)
  bool folded = false;   // letter case aside (text types): `stored` is folded
  bool matchable = true; // false when no stored value can equal the key
  Value stored;          // the key as the column stores it
};
// kErrNoSuchField, or kOk and the key.
Status PrepareLocate(const DataDictionary& dict, const std::string& field, const Value& key,
                     LocateOptions options, LocateKey* out);

}  // namespace ff
