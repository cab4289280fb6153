#pragma once

#include <string>

namespace merovac {

// A float as the log writes it: its exact value rounded to 10 significant digits;
// positional for decimal exponents -5..9, otherwise mantissa, "E" and exponent; trailing
// zeros (and a then trailing separator) removed. With "." as separator, 0.1f gives
// 0.1000000015, 250 gives 250 and 1.5e-7f gives 1.500000053E-7.
std::string formatLogFloat(float value, const std::string& decimalSeparator);

}  // namespace merovac
