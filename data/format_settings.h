// Process-wide locale formats: date, time and decimal separators, the short
// date and long time formats. Shared by the data module and the typed
// entry controls.
#pragma once

#include <string>

namespace zelvan {

struct FormatSettings {
  char dateSeparator = '.';
  char timeSeparator = ':';
  char decimalSeparator = ',';
  std::string shortDateFormat = "dd.mm.yyyy";
  std::string longTimeFormat = "hh:nn:ss";
};

FormatSettings& Formats();

}  // namespace zelvan
