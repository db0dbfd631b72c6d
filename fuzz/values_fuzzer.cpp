// Rows and values as they arrive from the network, and the engine's rules
// that turn them into stored columns. Input: a field type (byte 0), a String
// length (byte 1), a value count (byte 2), then an encoded row (Row) that is
// also read as an InsertRows row (ValueList).
//   - wire values survive ToWire/FromWire unchanged;
//   - DecodeRow accepts a row only with exactly the values it was told;
//   - ToStored gives a stored form of the field's kind that stores again
//     to itself (through FromStored, as it is read back);
//   - case folding is idempotent and keeps the length in characters.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ff/dictionary/dictionary.h"
#include "ff/dictionary/result.h"
#include "ff/engine/text_fold.h"
#include "ff/engine/value_rules.h"
#include "ff/proto/wire_convert.h"
#include "ff/server/request_checks.h"
#include "fuzz_check.h"

namespace {

namespace pb = ::zelvan::wire;

constexpr ff::FieldType kTypes[] = {
    ff::FieldType::Boolean, ff::FieldType::Int16, ff::FieldType::Int32,
    ff::FieldType::AutoInc, ff::FieldType::Double, ff::FieldType::Date,
    ff::FieldType::DateTime, ff::FieldType::Memo, ff::FieldType::String};

// Equal, a NaN equal to the same NaN.
bool Same(const ff::Value& a, const ff::Value& b) {
  const auto* x = std::get_if<double>(&a);
  const auto* y = std::get_if<double>(&b);
  if (x && y) return std::memcmp(x, y, sizeof *x) == 0;
  return a == b;
}

bool InRange(std::int64_t n, ff::FieldType type) {
  switch (type) {
    case ff::FieldType::Boolean: return n == 0 || n == 1;
    case ff::FieldType::Int16: return n >= INT16_MIN && n <= INT16_MAX;
    default: return n >= INT32_MIN && n <= INT32_MAX;
  }
}

void CheckStored(const ff::FieldDescriptor& field, const ff::Value& value) {
  ff::Value stored;
  const ff::Status result = ff::ToStored(field, value, &stored);
  FUZZ_CHECK(result == ff::kOk || result == ff::kErrRange || result == ff::kErrTooLong);
  if (!result.ok()) return;
  if (!ff::IsNull(stored)) {
    switch (field.type) {
      case ff::FieldType::Boolean:
      case ff::FieldType::Int16:
      case ff::FieldType::Int32:
      case ff::FieldType::AutoInc:
        FUZZ_CHECK(std::holds_alternative<std::int64_t>(stored));
        FUZZ_CHECK(InRange(std::get<std::int64_t>(stored), field.type));
        break;
      case ff::FieldType::Double:
        FUZZ_CHECK(std::holds_alternative<double>(stored));
        FUZZ_CHECK(std::isfinite(std::get<double>(stored)));
        break;
      case ff::FieldType::Date:
      case ff::FieldType::DateTime: {
        const auto* text = std::get_if<std::string>(&stored);
        FUZZ_CHECK(text && text->size() == (field.type == ff::FieldType::Date ? 10u : 19u));
        break;
      }
      case ff::FieldType::String:
        FUZZ_CHECK(std::holds_alternative<std::string>(stored));
        FUZZ_CHECK(ff::Utf8Length(std::get<std::string>(stored)) <=
                   static_cast<std::size_t>(field.units));
        break;
      case ff::FieldType::Memo:
        FUZZ_CHECK(std::holds_alternative<std::string>(stored));
        break;
    }
  }
  ff::Value again;
  FUZZ_CHECK(ff::ToStored(field, ff::FromStored(field, stored), &again) == ff::kOk);
  FUZZ_CHECK(Same(again, stored));
}

void CheckFold(const std::string& text) {
  const std::string folded = ff::FoldCase(text);
  FUZZ_CHECK(ff::FoldCase(folded) == folded);
  FUZZ_CHECK(ff::Utf8Length(folded) == ff::Utf8Length(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  ff::FieldDescriptor field;
  field.name = "F";
  field.type = kTypes[data[0] % std::size(kTypes)];
  field.units = data[1] % 64 + 1;
  const int count = data[2];
  const std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);

  pb::Row wireRow;
  if (wireRow.ParseFromString(bytes)) {
    const ff::Row row = ff::wire::FromWire(wireRow);
    FUZZ_CHECK(row.rowId == wireRow.row_id() &&
               row.values.size() == static_cast<std::size_t>(wireRow.values_size()));
    pb::Row back;
    ff::wire::ToWire(row, &back);
    const ff::Row again = ff::wire::FromWire(back);
    FUZZ_CHECK(again.rowId == row.rowId && again.values.size() == row.values.size());
    for (std::size_t i = 0; i < row.values.size(); ++i) {
      FUZZ_CHECK(Same(again.values[i], row.values[i]));
      CheckStored(field, row.values[i]);
      if (const auto* text = std::get_if<std::string>(&row.values[i])) CheckFold(*text);
    }
  }

  pb::ValueList list;
  const bool parsed = list.ParseFromString(bytes);
  pb::ValueList decoded;
  if (ff::server::DecodeRow(bytes, count, &decoded)) {
    FUZZ_CHECK(parsed && decoded.values_size() == count);
    FUZZ_CHECK(decoded.SerializeAsString() == list.SerializeAsString());
  }
  return 0;
}
