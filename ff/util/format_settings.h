// Process-wide locale formats: date, time and decimal separators, the short
// date and long time formats. Shared by the data module and the typed
// entry controls.
//
// Format letters (either case): d, dd day; m, mm month (minutes right after
// an hour); yy two-digit and yyyy four-digit year; h, hh hour; n, nn minute;
// s, ss second; z, zzz millisecond; "/" the date separator and ":" the time
// separator; text in single or double quotes as it stands; any other
// character as it stands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ff/util/calendar.h"

namespace ff {

struct FormatSettings {
  char dateSeparator = '.';
  char timeSeparator = ':';
  char decimalSeparator = ',';
  std::string shortDateFormat = "dd.mm.yyyy";
  std::string longTimeFormat = "hh:nn:ss";
  // A year written with two digits falls within this many years before
  // today's year and fewer than 100 - window after it.
  int twoDigitYearWindow = 50;
};

FormatSettings& Formats();

struct ClockTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// `format` applied to a date and a time of day.
std::string FormatDateTime(std::string_view format, const CivilDate& date,
                           const ClockTime& time, const FormatSettings& settings);
std::string FormatShortDate(const CivilDate& date, const FormatSettings& settings = Formats());
std::string FormatLongTime(const ClockTime& time, const FormatSettings& settings = Formats());

// Day, month and year (or day and month, in today's year) as numbers split
// by the date separator, in the order of the short date format; blanks
// around the numbers are allowed. Nothing when the text is no valid date.
std::optional<CivilDate> ParseShortDate(std::string_view text, const CivilDate& today,
                                        const FormatSettings& settings = Formats());
// Hour, optionally minute and second, split by the time separator, and
// milliseconds behind the decimal separator. Nothing when the text is no
// valid time of day.
std::optional<ClockTime> ParseTime(std::string_view text,
                                   const FormatSettings& settings = Formats());

}  // namespace ff
