/*
 * Writes stored values as PostgreSQL text, for statement parameters and COPY lines, and reads
 * result columns back into stored form. Both writers handle null first and share NumberText, so a
 * number looks the same by either route. Reading goes by the field's type, since a result carries
 * only text.
 */
#include "ff/pg/pg_values.h"

#include <charconv>
#include <cstdio>

namespace ff::pg {
namespace {

// Takes numbers and booleans only: std::get throws on a string or null, which callers sort out
// beforehand. Seventeen significant digits bring a double back exactly, so 0.1 is sent as
// 0.10000000000000001; the longest such text has 24 characters and fits the buffer.
std::string NumberText(const Value& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "1" : "0";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", std::get<double>(v));
  return buffer;
}

std::string HexBytes(const std::string& bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string out = "\\x";
  out.reserve(2 + bytes.size() * 2);
  // unsigned char keeps bytes from 0x80 up positive, so the shift gives an index from 0 to 15.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

}  // namespace

Param ToParam(const FieldDescriptor& field, const Value& stored) {
  if (IsNull(stored)) return {};
  if (const auto* s = std::get_if<std::string>(&stored))
    return Param{*s, field.type == FieldType::Memo};
  return Param{NumberText(stored), false};
}

Value FromColumn(const FieldDescriptor& field, const Result& result, int row, int column) {
  if (result.IsNull(row, column)) return std::monostate{};
  const std::string_view text = result.Text(row, column);
  switch (field.type) {
    case FieldType::Boolean:
      // The stored form of a boolean is the integer 1 or 0, not a bool.
      return std::int64_t{text == "t" ? 1 : 0};
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::AutoInc: {
      std::int64_t n = 0;
      // Text that does not parse leaves n at 0.
      std::from_chars(text.data(), text.data() + text.size(), n);
      return n;
    }
    case FieldType::Double: {
      double d = 0;
      std::from_chars(text.data(), text.data() + text.size(), d);
      return d;
    }
    case FieldType::DateTime: {
      std::string out(text);
      // PostgreSQL puts a blank between date and time, at index 10 after YYYY-MM-DD; the engine's
      // form has 'T' there.
      if (out.size() > 10) out[10] = 'T';
      return out;
    }
    case FieldType::Memo: {
      std::string out;
      out.reserve(text.size() / 2);
      const auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
      // Starts at 2 to skip the \x prefix. For \x4a the nibbles are 4 and 10, giving 4 * 16 + 10 =
      // 74, the letter J.
      for (std::size_t i = 2; i + 1 < text.size(); i += 2)
        out += static_cast<char>(nibble(text[i]) << 4 | nibble(text[i + 1]));
      return out;
    }
    default:
      return std::string(text);
  }
}

void AppendCopyValue(const FieldDescriptor& field, const Value& stored, std::string* line) {
  if (IsNull(stored)) {
    *line += "\\N";
    return;
  }
  const auto* s = std::get_if<std::string>(&stored);
  if (!s) {
    *line += NumberText(stored);
    return;
  }
  // The hex form's own backslash is doubled below: \x4a goes out as \\x4a, and COPY undoes that
  // before the bytea column reads it.
  const std::string text = field.type == FieldType::Memo ? HexBytes(*s) : *s;
  for (char c : text) {
    switch (c) {
      case '\\': *line += "\\\\"; break;
      case '\n': *line += "\\n"; break;
      case '\r': *line += "\\r"; break;
      case '\t': *line += "\\t"; break;
      default: *line += c;
    }
  }
}

// The result is spliced into SQL, so `column` must already be a valid, quoted expression. Seconds
// are the finest part of a DateTime key.
std::string TextSql(const FieldDescriptor& field, const std::string& column) {
  switch (field.type) {
    case FieldType::Date: return "to_char(" + column + ", 'YYYY-MM-DD')";
    case FieldType::DateTime: return "to_char(" + column + ", 'YYYY-MM-DD\"T\"HH24:MI:SS')";
    case FieldType::Memo: return "convert_from(" + column + ", 'UTF8')";
    default: return column;
  }
}

}  // namespace ff::pg
