/*
 * Converts client values to the form a column stores, and back. ToStored settles null and empty
 * text first, then hands the value to one converter per group of field types, so the converters
 * never meet a null. Each converter writes *stored only once its checks have passed, so a refused
 * value leaves it untouched.
 */
#include "ff/engine/value_rules.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "ff/dictionary/result.h"
#include "ff/engine/text_fold.h"
#include "ff/util/calendar.h"
#include "ff/util/text.h"

namespace ff {
namespace {

// The whole text must be used up: "12" parses, while "12a", or "1.5" for an integer, leaves a rest
// and fails. from_chars takes no leading '+', so one is removed first.
template <typename Number>
bool ParseWhole(std::string_view text, Number* out) {
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// The value must be neither null nor text, or std::get throws. Fifteen digits hide binary
// rounding: 0.1 + 0.2 reads "0.3".
std::string NumberText(const Value& v) {
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "1" : "0";
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", std::get<double>(v));
  return buf;
}

std::pair<std::int64_t, std::int64_t> RangeOf(FieldType type) {
  if (type == FieldType::Boolean) return {0, 1};
  if (type == FieldType::Int16)
    return {std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()};
  return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
}

Status ToInteger(FieldType type, const Value& value, Value* stored) {
  std::int64_t n = 0;
  if (const auto* b = std::get_if<bool>(&value)) {
    n = *b ? 1 : 0;
  } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
    n = *i;
  } else if (const auto* d = std::get_if<double>(&value)) {
    // 3.0 is stored as 3, and 3.5 is refused. The bound lies below 2^53, up to which a double
    // holds whole numbers exactly, and it must come before the cast, which is undefined for a
    // value too large.
    if (!std::isfinite(*d) || std::trunc(*d) != *d || std::fabs(*d) > 9.0e15) return kErrRange;
    n = static_cast<std::int64_t>(*d);
  } else {
    const std::string& text = std::get<std::string>(value);
    if (type == FieldType::Boolean) {
      const std::string folded = FoldCase(TrimBlanks(text));
      // Other text must be a whole number; "2" parses here but fails the 0 to 1 range below.
      if (folded == "true") n = 1;
      else if (folded == "false") n = 0;
      else if (!ParseWhole(folded, &n)) return kErrRange;
    } else if (!ParseWhole(text, &n)) {
      return kErrRange;
    }
  }
  const auto [low, high] = RangeOf(type);
  // All kinds of input meet here: 40000 fits an Int32 field but is over the 32767 of Int16.
  if (n < low || n > high) return kErrRange;
  *stored = n;
  return kOk;
}

Status ToDouble(const Value& value, Value* stored) {
  double d = 0;
  if (const auto* b = std::get_if<bool>(&value)) d = *b ? 1 : 0;
  else if (const auto* i = std::get_if<std::int64_t>(&value)) d = static_cast<double>(*i);
  else if (const auto* x = std::get_if<double>(&value)) d = *x;
  else if (!ParseWhole(std::get<std::string>(value), &d)) return kErrRange;
  // from_chars also reads "inf" and "nan", so the test follows the parsing.
  if (!std::isfinite(d)) return kErrRange;
  *stored = d;
  return kOk;
}

// Does no bounds check: the caller makes sure that from + count lies within the text.
bool Digits(std::string_view s, std::size_t from, std::size_t count, int* out) {
  int n = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    n = n * 10 + (s[i] - '0');
  }
  *out = n;
  return true;
}

bool ValidDate(std::string_view s) {
  CivilDate date;
  // The size test comes first because the indexing after it relies on ten characters.
  return s.size() == 10 && s[4] == '-' && s[7] == '-' && Digits(s, 0, 4, &date.year) &&
         Digits(s, 5, 2, &date.month) && Digits(s, 8, 2, &date.day) && IsValidDate(date);
}

bool ValidTime(std::string_view s) {
  int h, mi, se;
  return s.size() == 8 && s[2] == ':' && s[5] == ':' && Digits(s, 0, 2, &h) &&
         Digits(s, 3, 2, &mi) && Digits(s, 6, 2, &se) && h < 24 && mi < 60 && se < 60;
}

Status ToDate(FieldType type, const Value& value, Value* stored) {
  const auto* text = std::get_if<std::string>(&value);
  if (!text) return kErrRange;
  const std::string_view s = TrimBlanks(*text);
  if (type == FieldType::Date) {
    if (!ValidDate(s)) return kErrRange;
    *stored = std::string(s);
    return kOk;
  }
  // A date alone becomes midnight: "2024-05-01" is stored as "2024-05-01T00:00:00". The reverse
  // does not hold, as a Date field refuses a text with a time.
  if (s.size() == 10 && ValidDate(s)) {
    *stored = std::string(s) + "T00:00:00";
    return kOk;
  }
  if (s.size() != 19 || (s[10] != 'T' && s[10] != ' ') || !ValidDate(s.substr(0, 10)) ||
      !ValidTime(s.substr(11)))
    return kErrRange;
  std::string out(s);
  // A blank separator is accepted but stored as 'T', so equal moments have equal text.
  out[10] = 'T';
  *stored = std::move(out);
  return kOk;
}

Status ToText(const FieldDescriptor& field, const Value& value, Value* stored) {
  std::string text = std::holds_alternative<std::string>(value) ? std::get<std::string>(value)
                                                                : NumberText(value);
  // The limit counts code points, not bytes: "čaj" is 3 although it takes 4 bytes. A Memo has no
  // limit here.
  if (field.type == FieldType::String && Utf8Length(text) > static_cast<std::size_t>(field.units))
    return kErrTooLong;
  *stored = std::move(text);
  return kOk;
}

}  // namespace

Status ToStored(const FieldDescriptor& field, const Value& value, Value* stored) {
  if (IsNull(value)) {
    *stored = std::monostate{};
    return kOk;
  }
  // Only a text of no characters is null; one of blanks goes on to the field's converter.
  if (const auto* text = std::get_if<std::string>(&value); text && text->empty()) {
    *stored = std::monostate{};
    return kOk;
  }
  switch (field.type) {
    case FieldType::Boolean:
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::AutoInc:
      return ToInteger(field.type, value, stored);
    case FieldType::Double:
      return ToDouble(value, stored);
    case FieldType::Date:
    case FieldType::DateTime:
      return ToDate(field.type, value, stored);
    case FieldType::Memo:
    case FieldType::String:
      return ToText(field, value, stored);
  }
  return kErrRange;
}

// Null and values of other field types pass through unchanged.
Value FromStored(const FieldDescriptor& field, Value stored) {
  if (field.type == FieldType::Boolean) {
    if (const auto* i = std::get_if<std::int64_t>(&stored)) return *i != 0;
    if (const auto* d = std::get_if<double>(&stored)) return *d != 0;
  }
  return stored;
}

}  // namespace ff
