/*
 * Converts between stored values and text, integer, Boolean and float. The To functions go by the
 * kind of value held, the From functions by the field's type, and FromText and FromFloat end in
 * FromInteger so that the range checks stand in one place. Dates are parsed by small helpers that
 * consume a string_view from the front, and whatever they leave unread decides whether the text is
 * accepted.
 */
#include "ff/client/field_convert.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "ff/util/calendar.h"
#include "ff/util/text.h"

namespace ff::convert {
namespace {

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  text = TrimBlanks(text);
  // std::from_chars takes a minus sign but no plus sign, so a leading plus is dropped first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole text: "12" passes, while "12a" and "12.5" give nothing, as
  // does a value beyond 64 bits.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> ParseFloat(std::string_view text) {
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // std::from_chars also reads "inf" and "nan", which the isfinite test turns away.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<bool> ParseBoolean(std::string_view text) {
  text = TrimBlanks(text);
  if (EqualsIgnoringAsciiCase(text, "true")) return true;
  if (EqualsIgnoringAsciiCase(text, "false")) return false;
  return std::nullopt;
}

std::string FormatFloat(double value) {
  char buffer[64];
  // Fifteen digits hide binary rounding noise: 0.1 + 0.2 comes out as "0.3". std::to_chars writes
  // no terminating zero, so the string is built from the end pointer.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::general, 15);
  return std::string(buffer, result.ptr);
}

// Reads `digits` (min..max of them) as a number; advances `text`.
std::optional<int> TakeNumber(std::string_view& text, std::size_t minDigits, std::size_t maxDigits) {
  // Stops at maxDigits even if more digits follow; the caller then fails on the leftover digit.
  // With 2..2, "123" gives 12 and leaves "3". On too few digits text stays untouched.
  std::size_t n = 0;
  int value = 0;
  while (n < text.size() && n < maxDigits && text[n] >= '0' && text[n] <= '9')
    value = value * 10 + (text[n++] - '0');
  if (n < minDigits) return std::nullopt;
  text.remove_prefix(n);
  return value;
}

bool Take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// Consumes a date at the start of `text`, in either form.
std::optional<CivilDate> TakeDate(std::string_view& text) {
  // Parsing works on a copy, so text moves on only once a whole, valid date has been read.
  std::string_view rest = text;
  CivilDate d;
  // A dash in fifth place marks the year-first form: "2024-03-05" has one there, "5.3.2024" does
  // not.
  if (rest.size() >= 5 && rest[4] == '-') {
    auto y = TakeNumber(rest, 4, 4);
    auto m = Take(rest, '-') ? TakeNumber(rest, 2, 2) : std::nullopt;
    auto day = m && Take(rest, '-') ? TakeNumber(rest, 2, 2) : std::nullopt;
    if (!y || !m || !day) return std::nullopt;
    d = {*y, *m, *day};
  } else {
    auto day = TakeNumber(rest, 1, 2);
    // Each step runs only if the one before it succeeded, so testing the last part is enough here.
    auto m = day && Take(rest, '.') ? TakeNumber(rest, 1, 2) : std::nullopt;
    auto y = m && Take(rest, '.') ? TakeNumber(rest, 4, 4) : std::nullopt;
    if (!y) return std::nullopt;
    d = {*y, *m, *day};
  }
  // The digits may fit and the date still not exist, such as 30.02.2024.
  if (!IsValidDate(d)) return std::nullopt;
  text = rest;
  return d;
}

std::string Format(const char* pattern, int a, int b, int c) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, pattern, a, b, c);
  return buffer;
}

std::string IsoOf(const CivilDate& d) { return Format("%04d-%02d-%02d", d.year, d.month, d.day); }

// "yyyy-mm-dd[Thh:mm:ss]" as stored to "dd.mm.yyyy[ hh:mm:ss]"; other text as it is.
std::string ShownDate(const std::string& stored) {
  std::string_view rest = TrimBlanks(stored);
  const auto date = TakeDate(rest);
  if (!date) return stored;
  std::string shown = Format("%02d.%02d.%04d", date->day, date->month, date->year);
  // What remains starts with the separator, which is replaced by a blank: "2024-03-05T14:30:00"
  // becomes "05.03.2024 14:30:00".
  if (!rest.empty()) {
    rest.remove_prefix(1);
    shown += ' ';
    shown += rest;
  }
  return shown;
}

bool IsInteger(FieldType type) {
  return type == FieldType::Int16 || type == FieldType::Int32 || type == FieldType::AutoInc;
}

bool IsText(FieldType type) { return type == FieldType::String || type == FieldType::Memo; }

}  // namespace

std::optional<std::string> IsoDate(std::string_view text) {
  text = TrimBlanks(text);
  const auto date = TakeDate(text);
  // Text left after the date, such as a time, makes it no plain date.
  if (!date || !text.empty()) return std::nullopt;
  return IsoOf(*date);
}

std::optional<std::string> IsoDateTime(std::string_view text) {
  text = TrimBlanks(text);
  const auto date = TakeDate(text);
  if (!date) return std::nullopt;
  // A date alone means midnight: "5.3.2024" gives "2024-03-05T00:00:00".
  int hour = 0, minute = 0, second = 0;
  if (!text.empty()) {
    if (!Take(text, ' ') && !Take(text, 'T')) return std::nullopt;
    auto h = TakeNumber(text, 1, 2);
    auto m = h && Take(text, ':') ? TakeNumber(text, 2, 2) : std::nullopt;
    if (!m) return std::nullopt;
    // Seconds may be left out, so "5.3.2024 9:07" gives "2024-03-05T09:07:00". Once a second colon
    // is there, two digits must follow it.
    auto s = Take(text, ':') ? TakeNumber(text, 2, 2) : std::optional<int>(0);
    if (!s || !text.empty() || *h > 23 || *m > 59 || *s > 59) return std::nullopt;
    hour = *h, minute = *m, second = *s;
  }
  return IsoOf(*date) + Format("T%02d:%02d:%02d", hour, minute, second);
}

std::string ToText(FieldType type, const Value& value) {
  if (const auto* b = std::get_if<bool>(&value)) return *b ? "True" : "False";
  if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&value)) return FormatFloat(*d);
  // The type matters only for text, because dates are stored as strings too and need turning into
  // the shown form.
  if (const auto* s = std::get_if<std::string>(&value))
    return type == FieldType::Date || type == FieldType::DateTime ? ShownDate(*s) : *s;
  return {};
}

std::optional<std::int64_t> ToInteger(const Value& value) {
  if (const auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
  if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
  if (const auto* d = std::get_if<double>(&value)) {
    // The largest double below 2^63 still converts; 2^63 itself would not.
    if (!(std::fabs(*d) < 9.2233720368547758e18)) return std::nullopt;
    // Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3. NaN
    // never gets here, because the negated comparison above is true for it.
    return std::llround(*d);
  }
  if (const auto* s = std::get_if<std::string>(&value)) return ParseInteger(*s);
  // Null is no failure: it reads as 0 here, as 0.0 in ToFloat and as false in ToBoolean.
  return 0;
}

std::optional<double> ToFloat(const Value& value) {
  if (const auto* b = std::get_if<bool>(&value)) return *b ? 1.0 : 0.0;
  if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* s = std::get_if<std::string>(&value)) return ParseFloat(*s);
  return 0.0;
}

std::optional<bool> ToBoolean(const Value& value) {
  if (const auto* b = std::get_if<bool>(&value)) return *b;
  if (const auto* i = std::get_if<std::int64_t>(&value)) return *i != 0;
  if (const auto* d = std::get_if<double>(&value)) return *d != 0;
  if (const auto* s = std::get_if<std::string>(&value)) return ParseBoolean(*s);
  return false;
}

std::optional<Value> FromInteger(FieldType type, std::int64_t value) {
  switch (type) {
    case FieldType::Boolean: return Value(value != 0);
    // Refused rather than cut down: 32767 fits an Int16, 32768 gives nothing.
    case FieldType::Int16:
      if (value < std::numeric_limits<std::int16_t>::min() ||
          value > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
      return Value(value);
    case FieldType::Int32:
    case FieldType::AutoInc:
      if (value < std::numeric_limits<std::int32_t>::min() ||
          value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
      return Value(value);
    case FieldType::Double: return Value(static_cast<double>(value));
    case FieldType::String:
    case FieldType::Memo: return Value(std::to_string(value));
    case FieldType::Date:
    // Dates have no integer form and fall to the refusal after the switch.
    case FieldType::DateTime: break;
  }
  return std::nullopt;
}

std::optional<Value> FromFloat(FieldType type, double value) {
  // Keeps infinities and NaN out of all types, including Double and text.
  if (!std::isfinite(value)) return std::nullopt;
  if (type == FieldType::Double) return Value(value);
  if (IsText(type)) return Value(FormatFloat(value));
  if (type == FieldType::Boolean) return Value(value != 0);
  if (!IsInteger(type)) return std::nullopt;
  // Rounded first, then checked against the field's range: 32767.4 fits an Int16, while 32767.5
  // becomes 32768 and does not.
  const auto whole = ToInteger(Value(value));
  return whole ? FromInteger(type, *whole) : std::nullopt;
}

std::optional<Value> FromBoolean(FieldType type, bool value) {
  if (type == FieldType::Boolean) return Value(value);
  if (IsText(type)) return Value(std::string(value ? "True" : "False"));
  // Numeric fields get 1 or 0; FromInteger turns date fields down.
  return FromInteger(type, value ? 1 : 0);
}

std::optional<Value> FromText(FieldType type, std::string_view text) {
  // Only text of length zero gives null. A single blank is kept as it is by a String field and
  // refused by an integer field.
  if (text.empty()) return Value();
  if (IsText(type)) return Value(std::string(text));
  if (type == FieldType::Date) {
    auto iso = IsoDate(text);
    return iso ? std::optional<Value>(Value(std::move(*iso))) : std::nullopt;
  }
  if (type == FieldType::DateTime) {
    auto iso = IsoDateTime(text);
    return iso ? std::optional<Value>(Value(std::move(*iso))) : std::nullopt;
  }
  if (type == FieldType::Boolean) {
    const auto b = ParseBoolean(text);
    return b ? std::optional<Value>(Value(*b)) : std::nullopt;
  }
  if (type == FieldType::Double) {
    const auto d = ParseFloat(text);
    return d ? std::optional<Value>(Value(*d)) : std::nullopt;
  }
  // Unlike FromFloat, text with a fraction is not rounded: "2.5" is refused for an integer field.
  const auto i = ParseInteger(text);
  return i ? FromInteger(type, *i) : std::nullopt;
}

}  // namespace ff::convert
