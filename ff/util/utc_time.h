// Times written as UTC text.
#pragma once

#include <ctime>
#include <string>

namespace ff {

// `when` in UTC, formatted by strftime's `format` ("%Y-%m-%dT%H:%M:%SZ").
inline std::string UtcTime(std::time_t when, const char* format) {
  std::tm utc = {};
  gmtime_r(&when, &utc);
  char text[64];
  return std::strftime(text, sizeof text, format, &utc) ? text : "";
}

}  // namespace ff
