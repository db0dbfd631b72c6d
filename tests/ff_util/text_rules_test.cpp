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

// Well-formed UTF-8 only: the forms a lax check lets through are where a
// misread configuration file would hide.
TEST(TextRulesTest, FirstNonUtf8ByteFindsMalformedSequences) {
  struct Case {
    std::string text;
    std::size_t offset;  // text.size(): all well-formed
  };
  const Case cases[] = {
      {"Přechod na 4.45", 15 + 1},                        // two-byte ř
      {"\xe2\x82\xac \xf0\x9f\x90\xa2", 8},               // euro sign, a four-byte emoji
      {"\xf4\x8f\xbf\xbf", 4},                            // U+10FFFF, the last code point
      {"ok\xc0\xaf", 2},                                  // overlong '/'
      {"ok\xe0\x80\xaf", 2},                              // overlong, three bytes
      {"\xed\xa0\x80", 0},                                // a surrogate half
      {"\xf4\x90\x80\x80", 0},                            // past U+10FFFF
      {"ab\xc4", 2},                                      // cut short
      {"a\x80", 1},                                       // a stray continuation byte
      {"\xe1\x80z", 0},                                   // a sequence broken off
      {"Z\xe1znam", 1},                                   // Windows-1250 á
      {std::string("a\0b", 3), 3},                        // NUL is UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(FirstNonUtf8Byte(c.text), c.offset) << c.text;
}

// A slip is matched to the nearest known name within one edit (two for
// longer names), letter case aside; anything further is no slip.
TEST(TextRulesTest, NearMissMatchesSlipsOnly) {
  const std::vector<const char*> known = {"AliasName", "Host", "Protocol"};
  struct Case {
    const char* name;
    const char* nearMiss;  // nullptr: none
  };
  const Case cases[] = {
      {"AliasNme", "AliasName"}, {"aliasnmae", "AliasName"}, {"Hots", "Host"},
      {"Hst", "Host"},           {"Port", nullptr},          {"Protcool", "Protocol"},
      {"Alias", nullptr},        {"", nullptr},
  };
  for (const Case& c : cases) {
    const char* found = NearMiss(c.name, known);
    EXPECT_STREQ(found ? found : "", c.nearMiss ? c.nearMiss : "") << c.name;
  }
}

}  // namespace
}  // namespace ff
