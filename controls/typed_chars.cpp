/*
 * Decides for one typed character whether an entry takes it and in what form, from the entry's
 * type and the shared separators.
 */
#include "controls/typed_chars.h"

#include "ff/util/format_settings.h"

namespace zelvan {

std::optional<QChar> AcceptTypedChar(TEditType type, bool convertDecimalSymbol, QChar c) {
  if (convertDecimalSymbol && c == QLatin1Char(',') &&
      (type == ttFloat || type == ttDate || type == ttTime))
    c = QLatin1Char('.');
  if (type == ttString) return c;

  const ff::FormatSettings& formats = ff::Formats();
  // Settled before the accept test, so both characters pass whatever the other separators are:
  // with ',' as decimal separator, a typed '.' becomes ','.
  if (c == QLatin1Char(',') || c == QLatin1Char('.')) return QLatin1Char(formats.decimalSeparator);
  const bool accepted = c == QLatin1Char('\b') || c == QLatin1Char('+') ||
                        c == QLatin1Char('-') ||
                        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                        c == QLatin1Char(formats.dateSeparator) ||
                        c == QLatin1Char(formats.timeSeparator);
  if (!accepted) return std::nullopt;
  return c;
}

}  // namespace zelvan
