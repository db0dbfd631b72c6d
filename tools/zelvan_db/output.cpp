/*
 * Turns engine values into JSON values or strings, and strings into text that fits a tab-separated
 * line or a CSV field. TextValue escapes nothing, so a caller that builds rows passes its result
 * through Escaped or CsvField afterwards.
 */
#include "tools/zelvan_db/output.h"

#include <cmath>
#include <cstdio>

namespace zelvan::db {

Json JsonValue(const ff::Value& value) {
  if (const auto* flag = std::get_if<bool>(&value)) return *flag;
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return *integer;
  if (const auto* number = std::get_if<double>(&value))
    return std::isfinite(*number) ? Json(*number) : Json();
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return nullptr;
}

void WriteJson(std::ostream& out, const Json& json) {
  // An indent of -1 keeps the output on one line; the default error handler would throw on bytes
  // that are not UTF-8.
  out << json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string TextValue(const ff::Value& value) {
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return std::to_string(*integer);
  if (const auto* number = std::get_if<double>(&value)) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", *number);
    return text;
  }
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return {};
}

std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      // Escaped as well, so that a backslash followed by t in the data stays distinct from a real
      // tab.
      case '\\': out += "\\\\"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    // With the enclosing quotes, a"b becomes "a""b".
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  return out + "\"";
}

}  // namespace zelvan::db
