/*
 * Turns dates and times into text and back under a FormatSettings. Formatting walks a pattern one
 * run of equal letters at a time. Date parsing takes only the order of day, month and year from
 * the pattern and pulls the numbers off the text with a Scanner. The parsers return nullopt for
 * malformed or out-of-range input, not a partial value.
 */
#include "ff/util/format_settings.h"

#include <vector>

#include "ff/util/text.h"

namespace ff {

// One instance, built on first use and handed out by reference, so a change made through it is
// seen by later callers.
FormatSettings& Formats() {
  static FormatSettings settings;
  return settings;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Pads with zeros but never cuts: 7 at width 2 gives "07", 123 stays "123".
std::string Number(int value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// Reads the text left to right: numbers, single characters, blanks.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  void SkipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  // A run of digits (blanks before it skipped); `digits` is its length.
  std::optional<int> Number(int* digits = nullptr) {
    SkipBlanks();
    int value = 0;
    int count = 0;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) {
      // Nine digits always fit an int; a tenth fails the read before it could overflow.
      if (count == 9) return std::nullopt;
      value = value * 10 + (text_[pos_++] - '0');
      ++count;
    }
    if (count == 0) return std::nullopt;
    if (digits) *digits = count;
    return value;
  }
  // Consumes the character only on a match, but blanks before it are skipped either way.
  bool Char(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos_ == text_.size();
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The order of day, month and year in a date format, as letters "dmy".
std::string DateOrder(std::string_view format) {
  // Each letter counts at its first appearance and quoted text is ignored: "yyyy-mm-dd" gives
  // "ymd". A format lacking one of the three falls back to "dmy", so callers can rely on three
  // distinct letters.
  std::string order;
  char quote = 0;
  for (char c : format) {
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    const char letter = AsciiLower(c);
    if ((letter == 'd' || letter == 'm' || letter == 'y') && order.find(letter) == std::string::npos)
      order += letter;
  }
  return order.size() == 3 ? order : "dmy";
}

// Places a one- or two-digit year in the 100 years that start `window` years before today. With
// today 2024 and a window of 50 the range is 1974 to 2073: 30 becomes 2030, while 80 becomes 2080
// and then drops to 1980. With today 1999, 30 becomes 1930 and is raised to 2030.
int FullYear(int year, int digits, int todayYear, int window) {
  if (digits > 2) return year;
  int full = todayYear / 100 * 100 + year;
  if (full < todayYear - window) full += 100;
  if (full >= todayYear - window + 100) full -= 100;
  return full;
}

}  // namespace

std::string FormatDateTime(std::string_view format, const CivilDate& date,
                           const ClockTime& time, const FormatSettings& settings) {
  std::string out;
  bool afterHour = false;  // an "m" right after an hour means minutes
  for (std::size_t i = 0; i < format.size();) {
    const char c = format[i];
    if (c == '\'' || c == '"') {
      const std::size_t end = format.find(c, i + 1);
      // An unclosed quote runs to the end of the format; the index then passes the end and the
      // loop stops.
      const std::size_t stop = end == std::string_view::npos ? format.size() : end;
      out.append(format.substr(i + 1, stop - i - 1));
      i = stop + 1;
      continue;
    }
    const char letter = AsciiLower(c);
    std::size_t run = 1;
    while (i + run < format.size() && AsciiLower(format[i + run]) == letter) ++run;
    const int width = run > 1 ? 2 : 1;
    switch (letter) {
      case 'd': out += Number(date.day, width); break;
      case 'm':
        // In "hh:mm" the m is the minute, in "dd/mm" the month. The flag is cleared after use, so
        // a later m means the month again.
        out += afterHour ? Number(time.minute, width) : Number(date.month, width);
        afterHour = false;
        break;
      case 'y': out += run > 2 ? Number(date.year, 4) : Number(date.year % 100, 2); break;
      case 'h': out += Number(time.hour, width); break;
      case 'n': out += Number(time.minute, width); break;
      case 's': out += Number(time.second, width); break;
      case 'z': out += Number(time.millisecond, run > 1 ? 3 : 1); break;
      case '/': out.append(run, settings.dateSeparator); break;
      case ':': out.append(run, settings.timeSeparator); break;
      default: out.append(format.substr(i, run)); break;
    }
    // Colons and blanks keep the flag set, so "h : m" still prints minutes; quoted text never
    // reaches this line and leaves it alone too.
    if (letter == 'h') afterHour = true;
    else if (letter != 'm' && letter != ':' && letter != ' ') afterHour = false;
    i += run;
  }
  return out;
}

std::string FormatShortDate(const CivilDate& date, const FormatSettings& settings) {
  return FormatDateTime(settings.shortDateFormat, date, ClockTime{}, settings);
}

std::string FormatLongTime(const ClockTime& time, const FormatSettings& settings) {
  return FormatDateTime(settings.longTimeFormat, CivilDate{}, time, settings);
}

// Accepts two or three numbers joined by the date separator, with blanks allowed between them.
// Without a year, today's is used, so 29 February is refused in a common year.
std::optional<CivilDate> ParseShortDate(std::string_view text, const CivilDate& today,
                                        const FormatSettings& settings) {
  Scanner scan(text);
  std::vector<int> numbers;
  std::vector<int> digits;
  do {
    int count = 0;
    const auto number = scan.Number(&count);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
    digits.push_back(count);
  } while (numbers.size() < 3 && scan.Char(settings.dateSeparator));
  // Rejects leftover text, including a fourth number, as well as a lone number.
  if (!scan.AtEnd() || numbers.size() < 2) return std::nullopt;

  std::string order = DateOrder(settings.shortDateFormat);
  CivilDate date{today.year, 0, 0};
  // Two numbers follow the format's order with the year taken out: "ymd" becomes "md", so the
  // month is read first.
  if (numbers.size() == 2) order.erase(order.find('y'), 1);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    switch (order[i]) {
      case 'd': date.day = numbers[i]; break;
      case 'm': date.month = numbers[i]; break;
      default:
        // The digit count matters as well as the value: "0030" is the year 30, while "30" goes
        // through the window.
        date.year = FullYear(numbers[i], digits[i], today.year, settings.twoDigitYearWindow);
        break;
    }
  }
  if (!IsValidDate(date)) return std::nullopt;
  return date;
}

std::optional<ClockTime> ParseTime(std::string_view text, const FormatSettings& settings) {
  Scanner scan(text);
  ClockTime time;
  const auto hour = scan.Number();
  if (!hour) return std::nullopt;
  time.hour = *hour;
  int* const rest[] = {&time.minute, &time.second};
  for (int* part : rest) {
    // Minutes and seconds may be left out from the right, but a separator must be followed by a
    // number.
    if (!scan.Char(settings.timeSeparator)) break;
    const auto number = scan.Number();
    if (!number) return std::nullopt;
    *part = *number;
  }
  if (scan.Char(settings.decimalSeparator)) {
    const auto number = scan.Number();
    if (!number) return std::nullopt;
    time.millisecond = *number;
  }
  if (!scan.AtEnd()) return std::nullopt;
  // Only upper bounds are needed, because the scanner reads no sign and cannot return a negative
  // number.
  if (time.hour > 23 || time.minute > 59 || time.second > 59 || time.millisecond > 999)
    return std::nullopt;
  return time;
}

}  // namespace ff
