/*
 * Turns given values into checked rows in stored form: names become positions, ToStored converts
 * each value into its place, and AutoInc numbering and the required check work on the result.
 * NewRow starts from an empty row and ApplyUpdate from the existing one; both move the caller's
 * counter *next. PrepareLocate converts a search key with the same ToStored, so that it compares
 * with what rows hold.
 */
#include "ff/engine/row_rules.h"

#include <algorithm>

#include "ff/dictionary/result.h"
#include "ff/engine/table_layout.h"
#include "ff/engine/text_fold.h"
#include "ff/engine/value_rules.h"

namespace ff {

Status FieldPositions(const DataDictionary& dict, const std::vector<std::string>& names,
                      std::vector<int>* positions) {
  // On an unknown name the positions found before it stay in the list, so use it only after kOk.
  positions->clear();
  for (const std::string& name : names) {
    const int p = dict.FieldIndex(name);
    if (p < 0) return kErrNoSuchField;
    positions->push_back(p);
  }
  return kOk;
}

Status ApplyValues(const DataDictionary& dict, const std::vector<int>& positions,
                   const std::vector<Value>& values, std::vector<Value>* row) {
  // Values pair with positions by index, so there must be at least as many values as positions.
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const FieldDescriptor& field = dict.Field(positions[i]);
    if (field.type == FieldType::AutoInc && IsNull(values[i])) continue;  // numbered or kept
    // A failure leaves the values already applied in *row, so the caller has to discard the row.
    if (Status bad = ToStored(field, values[i], &(*row)[positions[i]]); !bad.ok()) return bad;
  }
  return kOk;
}

Status CheckRequired(const DataDictionary& dict, const std::vector<Value>& row) {
  for (int i = 0; i < dict.FieldCount(); ++i)
    if (dict.Field(i).required && IsNull(row[i])) return kErrRequired;
  return kOk;
}

void NumberAutoIncFields(const DataDictionary& dict, std::vector<Value>* row,
                         std::int64_t* next) {
  // Runs in dictionary order. With *next at 5, an empty field gets 5 and *next becomes 6; a given
  // 9 then moves it to 10, while a given 3 would leave it at 6.
  for (int i = 0; i < dict.FieldCount(); ++i) {
    if (dict.Field(i).type != FieldType::AutoInc) continue;
    if (IsNull((*row)[i])) (*row)[i] = (*next)++;
    else *next = std::max(*next, std::get<std::int64_t>((*row)[i]) + 1);
  }
}

Status NewRow(const DataDictionary& dict, const std::vector<int>& positions,
              const std::vector<Value>& values, std::int64_t* next, std::vector<Value>* row) {
  if (values.size() != positions.size()) return kErrBadRequest;
  row->assign(dict.FieldCount(), Value{});
  if (Status bad = ApplyValues(dict, positions, values, row); !bad.ok()) return bad;
  // Numbering comes before the required check, so a required AutoInc field left empty passes.
  // *next has already moved if that check then fails.
  NumberAutoIncFields(dict, row, next);
  return CheckRequired(dict, *row);
}

bool StoredAsText(FieldType type) {
  return IsTextType(type) || type == FieldType::Date || type == FieldType::DateTime;
}

Status ApplyUpdate(const DataDictionary& dict, const std::vector<int>& positions,
                   const std::vector<Value>& values, std::vector<Value>* row, std::int64_t* next) {
  // Unlike NewRow, nothing is numbered here: an empty AutoInc value keeps the number the row had.
  if (Status bad = ApplyValues(dict, positions, values, row); !bad.ok()) return bad;
  if (Status bad = CheckRequired(dict, *row); !bad.ok()) return bad;
  // A number given by hand moves the counter past it.
  for (int i = 0; i < dict.FieldCount(); ++i)
    if (dict.Field(i).type == FieldType::AutoInc && !IsNull((*row)[i]))
      *next = std::max(*next, std::get<std::int64_t>((*row)[i]) + 1);
  return kOk;
}

Status PrepareLocate(const DataDictionary& dict, const std::string& fieldName, const Value& key,
                     LocateOptions options, LocateKey* out) {
  // Filled locally, so *out stays untouched when the field does not exist.
  LocateKey k;
  k.position = dict.FieldIndex(fieldName);
  if (k.position < 0) return kErrNoSuchField;
  const FieldDescriptor& field = dict.Field(k.position);
  k.partial = options.partialKey && StoredAsText(field.type);
  k.folded = options.caseInsensitive && IsTextType(field.type);
  // A whole Date or DateTime key is converted by its own type below. A partial one is only the
  // beginning of the stored text, so it is taken as plain text here.
  if (StoredAsText(field.type) && (k.partial || IsTextType(field.type))) {
    FieldDescriptor unbounded = field;
    unbounded.type = FieldType::Memo;  // a key longer than the field simply matches nothing
    k.matchable = ToStored(unbounded, key, &k.stored) == kOk;
  } else {
    // A key that cannot be converted is not an error: the call still returns kOk, with matchable
    // false.
    k.matchable = ToStored(field, key, &k.stored) == kOk;
  }
  if (k.folded)
    if (auto* text = std::get_if<std::string>(&k.stored)) *text = FoldCase(*text);
  *out = std::move(k);
  return kOk;
}

}  // namespace ff
