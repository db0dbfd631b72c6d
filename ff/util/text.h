// Text rules shared by every layer: trimming and ASCII letter case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// Offset of the first byte of `text` that does not belong to well-formed
// UTF-8 (overlong forms, surrogates and code points past U+10FFFF count as
// malformed); text.size() when all of it is.
std::size_t FirstNonUtf8Byte(std::string_view text);

// The name of `known` that `name` is a slip of, if any (nullptr): within one
// edit (insert, delete, replace, swap of two neighbours, letter case aside)
// for short names, two for longer ones; the nearest wins.
const char* NearMiss(std::string_view name, const std::vector<const char*>& known);

}  // namespace ff
