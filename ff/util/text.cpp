#include "ff/util/text.h"

#include <algorithm>

namespace ff {
namespace {

// `s` without the leading and trailing bytes `strip` holds for.
template <typename Strip>
std::string_view TrimWhere(std::string_view s, Strip strip) {
  while (!s.empty() && strip(s.front())) s.remove_prefix(1);
  while (!s.empty() && strip(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string_view TrimBlanks(std::string_view s) {
  return TrimWhere(s, [](char c) { return c == ' ' || c == '\t'; });
}

std::string Trimmed(std::string_view s) { return std::string(TrimBlanks(s)); }

std::string_view TrimBlanksAndControls(std::string_view s) {
  return TrimWhere(s, [](char c) { return IsBlankOrControl(static_cast<unsigned char>(c)); });
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

}  // namespace ff
