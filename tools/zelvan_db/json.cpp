/*
 * Writes engine values to a stream as JSON or as plain text. WriteJsonValue settles the cases
 * where JSON needs its own form, that is strings, doubles that are not finite and nulls, and hands
 * the rest to WriteTextValue, so booleans and integers look the same in both.
 */
#include "tools/zelvan_db/json.h"

#include <cmath>
#include <cstdio>

namespace zelvan::db {
namespace {

void WriteNumber(std::ostream& out, double number) {
  char text[32];
  // Fifteen significant digits hide binary rounding: 0.1 + 0.2 comes out as 0.3. Even
  // -1.23456789012345e-308 takes 22 characters, so the buffer is large enough.
  std::snprintf(text, sizeof text, "%.15g", number);
  out << text;
}

}  // namespace

void WriteJsonString(std::ostream& out, std::string_view text) {
  out << '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out << "\\\"";
        break;
      case '\\':
        out << "\\\\";
        break;
      case '\n':
        out << "\\n";
        break;
      case '\r':
        out << "\\r";
        break;
      case '\t':
        out << "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
          out << escaped;
        } else {
          out << c;
        }
    }
  }
  out << '"';
}

void WriteJsonValue(std::ostream& out, const ff::Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) {
    WriteJsonString(out, *text);
  } else if (const auto* number = std::get_if<double>(&value)) {
    // JSON has no spelling for infinity or NaN.
    if (std::isfinite(*number))
      WriteNumber(out, *number);
    else
      out << "null";
  } else if (ff::IsNull(value)) {
    out << "null";
  } else {
    WriteTextValue(out, value);
  }
}

void WriteTextValue(std::ostream& out, const ff::Value& value) {
  if (const auto* flag = std::get_if<bool>(&value))
    out << (*flag ? "true" : "false");
  else if (const auto* integer = std::get_if<std::int64_t>(&value))
    out << *integer;
  else if (const auto* number = std::get_if<double>(&value))
    WriteNumber(out, *number);
  else if (const auto* text = std::get_if<std::string>(&value))
    out << *text;
}

}  // namespace zelvan::db
