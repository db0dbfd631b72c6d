// Text rules shared by every layer: trimming and ASCII letter case.
#pragma once

#include <string>
#include <string_view>

namespace ff {

// `c` with an ASCII capital made small; every other byte as it is.
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
// `c` with an ASCII small letter made capital; every other byte as it is.
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Whether a character code is the blank or below it (a C0 control
// character: tab, line ends, NUL...). DEL (0x7F) is not.
constexpr bool IsBlankOrControl(char32_t code) { return code <= U' '; }

// `s` without leading and trailing blanks and tabs.
std::string_view TrimBlanks(std::string_view s);
std::string Trimmed(std::string_view s);

// `s` without leading and trailing bytes for which IsBlankOrControl holds:
// the rule of typed entry text.
std::string_view TrimBlanksAndControls(std::string_view s);

// Equal but for the letter case of ASCII letters.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace ff
