// The Gregorian calendar rule shared by every layer.
#pragma once

namespace ff {

struct CivilDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

constexpr bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days of a month (1..12).
int DaysInMonth(int year, int month);

// A day of the years 1 to 9999.
bool IsValidDate(const CivilDate& date);

}  // namespace ff
