#pragma once

#include <string>

namespace merovac {

// A float as the log writes it: its exact value rounded to 10 significant digits;
// positional for decimal exponents -5..9, otherwise mantissa, "E" and exponent; trailing
// zeros (and a then trailing separator) removed. With "." as separator, 0.1f gives
// 0.1000000015, 250 gives 250 and 1.5e-7f gives 1.500000053E-7.
std::string formatLogFloat(float value, const std::string& decimalSeparator);

// A finite value in the general format of `precision` (2..17) significant digits: its
// exact value correctly rounded; positional for decimal exponents -5..precision-1,
// otherwise mantissa, "E" and exponent; trailing zeros (and a then trailing separator)
// removed; no thousands separator. The log's format is precision 10 of the float widened.
std::string formatGeneral(double value, int precision, const std::string& decimalSeparator);

}  // namespace merovac
