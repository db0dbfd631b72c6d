/*
 * Converts numbers from and to text with a decimal separator chosen by the caller. The parsers
 * trim the text and must use up all the rest, or they return nullopt; ParseFloat first rewrites it
 * into the plain form from_chars reads. FormatFloatFixed takes the digits from ShortestDecimal,
 * cuts them with RoundTo and writes them in fixed or exponent form, so rounding works on decimal
 * digits and not on the binary value.
 */
#include "controls/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "ff/util/text.h"

namespace zelvan {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Copies a run of digits from text[pos]; their count.
std::size_t CopyDigits(std::string_view text, std::size_t& pos, std::string& out) {
  const std::size_t start = pos;
  while (pos < text.size() && IsDigit(text[pos])) out += text[pos++];
  return pos - start;
}

// Significant decimal digits and the decimal exponent of the first one:
// value = 0.d1d2... * 10^(exponent + 1).
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// Takes the fewest digits that read back as the same value: 123.45 gives digits "12345" and
// exponent 2. Zero has no digits.
Decimal ShortestDecimal(double magnitude) {
  Decimal d;
  if (magnitude == 0) return d;
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                    std::chars_format::scientific);
  const std::string_view text(buffer, result.ptr - buffer);
  const std::size_t e = text.find('e');
  for (char c : text.substr(0, e))
    if (IsDigit(c)) d.digits += c;
  d.exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  return d;
}

// Keeps the first `keep` digits, rounding half up.
void RoundTo(Decimal& d, int keep) {
  if (keep >= static_cast<int>(d.digits.size())) return;
  // With `keep` 0 the first digit still decides: 0.6 becomes "1" with its exponent raised to 0. A
  // negative `keep` drops everything.
  const bool up = keep >= 0 && d.digits[keep] >= '5';
  d.digits.resize(std::max(keep, 0));
  if (!up) return;
  int i = static_cast<int>(d.digits.size()) - 1;
  while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
  if (i >= 0) {
    ++d.digits[i];
  } else {
    // The carry ran past the front: 9.99 kept to 2 digits becomes "100" with exponent 1.
    d.digits.insert(0, 1, '1');
    ++d.exponent;
  }
}

// Places outside the stored digits read as 0, which supplies zeros on either side.
char DigitAt(const Decimal& d, int index) {
  return index >= 0 && index < static_cast<int>(d.digits.size()) ? d.digits[index] : '0';
}

}  // namespace

std::optional<std::int32_t> ParseInteger(std::string_view text) {
  text = ff::TrimBlanksAndControls(text);
  if (!text.empty() && text.front() == '+') {
    // from_chars takes a minus but no plus; the digit test then refuses "+-5".
    text.remove_prefix(1);
    if (text.empty() || !IsDigit(text.front())) return std::nullopt;
  }
  std::int32_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> ParseFloat(std::string_view text, char decimalSeparator) {
  text = ff::TrimBlanksAndControls(text);
  std::string plain;
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    if (text[pos] == '-') plain += '-';
    ++pos;
  }
  std::size_t mantissaDigits = CopyDigits(text, pos, plain);
  if (pos < text.size() && text[pos] == decimalSeparator) {
    plain += '.';
    ++pos;
    mantissaDigits += CopyDigits(text, pos, plain);
  }
  // ".5" and "5." pass, a lone separator does not.
  if (mantissaDigits == 0) return std::nullopt;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    plain += 'e';
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      if (text[pos] == '-') plain += '-';
      ++pos;
    }
    if (CopyDigits(text, pos, plain) == 0) return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  double value = 0;
  const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (result.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string FormatFloatFixed(double value, int precision, int digits, char decimalSeparator) {
  Decimal d = ShortestDecimal(std::fabs(value));
  // The second limit counts digits up to the last decimal shown: 123.456 with precision 15 and 2
  // decimals keeps 5, giving "123.46".
  RoundTo(d, std::min(precision, d.exponent + digits + 1));
  // Tested after rounding, so -0.001 with 2 decimals gives "0.00" without a sign.
  const bool zero = d.digits.find_first_not_of('0') == std::string::npos;
  std::string out = value < 0 && !zero ? "-" : "";
  // More integer digits than the precision allows: 12345 at precision 3 becomes "1.23E+4".
  if (!zero && d.exponent + 1 > precision) {
    d.digits.erase(d.digits.find_last_not_of('0') + 1);
    out += d.digits[0];
    if (d.digits.size() > 1) out += decimalSeparator + d.digits.substr(1);
    out += d.exponent < 0 ? "E-" : "E+";
    out += std::to_string(std::abs(d.exponent));
    return out;
  }
  if (zero || d.exponent < 0) out += '0';
  else
    for (int i = 0; i <= d.exponent; ++i) out += DigitAt(d, i);
  if (digits > 0) {
    out += decimalSeparator;
    for (int j = 1; j <= digits; ++j) out += zero ? '0' : DigitAt(d, d.exponent + j);
  }
  return out;
}

}  // namespace zelvan
