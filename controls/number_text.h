// Integer and floating-number text with a given decimal separator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelvan {

// An optional sign and decimal digits, blanks around them allowed.
std::optional<std::int32_t> ParseInteger(std::string_view text);

// An optional sign, digits with at most one decimal separator, and an
// optional exponent ("E", sign, digits); blanks around them allowed.
std::optional<double> ParseFloat(std::string_view text, char decimalSeparator);

// `value` in fixed-point notation with `digits` digits after the decimal
// separator, rounded to at most `precision` (at least 1) significant digits;
// in scientific notation ("1,23E+4") where the integer part needs more
// digits than `precision`.
std::string FormatFloatFixed(double value, int precision, int digits, char decimalSeparator);

}  // namespace zelvan
