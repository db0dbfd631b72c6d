/*
 * Trims and compares text, checks UTF-8 and finds the known name closest to a misspelt one. The
 * functions share no state. The trims that return a view point into the caller's characters, which
 * must outlive the result; Trimmed makes a copy.
 */
#include "ff/util/text.h"

#include <algorithm>
#include <numeric>

namespace ff {
namespace {

// `s` without the leading and trailing bytes `strip` holds for.
template <typename Strip>
std::string_view TrimWhere(std::string_view s, Strip strip) {
  while (!s.empty() && strip(s.front())) s.remove_prefix(1);
  while (!s.empty() && strip(s.back())) s.remove_suffix(1);
  return s;
}

// Edits (insert, delete, replace, swap two neighbours) from `a` to `b`,
// letter case aside.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  const auto alike = [](char x, char y) { return AsciiLower(x) == AsciiLower(y); };
  // d[i][j] is the distance from the first i characters of `a` to the first j of `b`; row and
  // column 0 are pure inserts and deletes.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  std::iota(d[0].begin(), d[0].end(), 0);
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = alike(a[i - 1], b[j - 1]);
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same ? 0 : 1)});
      // Swapped neighbours cost one edit, not two replacements: "Sotre" to "Store" is 1.
      if (i > 1 && j > 1 && alike(a[i - 1], b[j - 2]) && alike(a[i - 2], b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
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
  // The form with both ends given returns false when the lengths differ.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

std::size_t FirstNonUtf8Byte(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    // The narrower ranges set below shut out overlong forms after E0 and F0, surrogates after ED
    // and codes past U+10FFFF after F4.
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead < 0x80) length = 1;
    else if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, low = 0xA0;
    else if (lead == 0xED) length = 3, high = 0x9F;
    else if (lead >= 0xE1 && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, low = 0x90;
    else if (lead == 0xF4) length = 4, high = 0x8F;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else return i;
    // A sequence cut short by the end of the text is reported at its lead byte, and the loop below
    // stays in bounds.
    if (i + length > text.size()) return i;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = byte(i + k);
      if (k == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) return i;
    }
    i += length;
  }
  return text.size();
}

const char* NearMiss(std::string_view name, const std::vector<const char*>& known) {
  const std::size_t allowed = name.size() >= 5 ? 2 : 1;
  const char* best = nullptr;
  // Starting one past the allowance lets a single strict comparison reject names too far off and
  // keep the earlier of two equally near ones.
  std::size_t bestDistance = allowed + 1;
  for (const char* candidate : known)
    if (const std::size_t distance = EditDistance(name, candidate); distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  return best;
}

}  // namespace ff
