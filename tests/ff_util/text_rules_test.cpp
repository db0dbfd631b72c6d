// The shared text and calendar rules, at the edges where a slip would show.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "ff/util/calendar.h"
#include "ff/util/text.h"

namespace ff {
namespace {

using namespace std::string_literals;

TEST(CalendarTest, ValidDatesFollowTheGregorianLeapYears) {
  struct Case {
    CivilDate date;
    bool valid;
  };
  const Case cases[] = {
      {{2024, 2, 29}, true},   {{2023, 2, 29}, false}, {{2000, 2, 29}, true},
      {{1900, 2, 29}, false},  {{2100, 2, 28}, true},  {{2024, 4, 31}, false},
      {{2024, 12, 31}, true},  {{2024, 13, 1}, false}, {{2024, 0, 1}, false},
      {{2024, 1, 0}, false},   {{1, 1, 1}, true},      {{0, 1, 1}, false},
      {{9999, 12, 31}, true},  {{10000, 1, 1}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsValidDate(c.date), c.valid)
        << c.date.year << "-" << c.date.month << "-" << c.date.day;
}

TEST(TextRulesTest, EachTrimRemovesItsOwnCharactersOnly) {
  struct Case {
    std::string text;
    std::string blanks;    // TrimBlanks: blanks and tabs
    std::string controls;  // TrimBlanksAndControls: every byte up to the blank
  };
  const Case cases[] = {
      {" \t12 \t", "12", "12"},
      {"\r\n12\0"s, "\r\n12\0"s, "12"},
      {"\x7f" "12\x7f", "\x7f" "12\x7f", "\x7f" "12\x7f"},
      {"\xc2\xa0" "12", "\xc2\xa0" "12", "\xc2\xa0" "12"},  // no-break space, UTF-8
      {" 1 2 ", "1 2", "1 2"},
      {" \t", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimBlanks(c.text), c.blanks) << c.text;
    EXPECT_EQ(TrimBlanksAndControls(c.text), c.controls) << c.text;
  }
}

TEST(TextRulesTest, LetterCaseIsIgnoredForAsciiLettersOnly) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"VLA0000", "vla0000", true}, {"Listen", "LISTEN", true},
      {"ab", "abc", false},         {"a", "", false},
      {"\xc4\x8c", "\xc4\x8d", false},  // Č and č
      {"@[", "`{", false},              // the neighbours of the letters
  };
  for (const Case& c : cases) EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a;
  // Capitals: only a to z move; the neighbours and UTF-8 bytes stay.
  std::string text = "az@[`{\xc4\x8d" "0";
  std::transform(text.begin(), text.end(), text.begin(), AsciiUpper);
  EXPECT_EQ(text, "AZ@[`{\xc4\x8d" "0");
}

}  // namespace
}  // namespace ff
