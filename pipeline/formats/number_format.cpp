/*
 * Formats floating-point values by taking the correctly rounded digits and exponent from
 * scientific notation, then placing the separator by hand. Both notations pass through
 * joinFraction, which drops trailing zeros and, with them, a needless separator.
 */
#include "formats/number_format.hpp"

#include <charconv>
#include <cstdlib>

namespace merovac {
namespace {

void stripTrailingZeros(std::string& fraction) {
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
}

std::string joinFraction(std::string whole, std::string fraction, const std::string& separator) {
  stripTrailingZeros(fraction);
  return fraction.empty() ? whole : whole + separator + fraction;
}

}  // namespace

std::string formatLogFloat(float value, const std::string& decimalSeparator) {
  return formatGeneral(double(value), 10, decimalSeparator);
}

std::string formatGeneral(double value, int precision, const std::string& decimalSeparator) {
  char text[40];
  // "d.ddd...e[+-]xx": the exact value correctly rounded to `precision` digits, whatever
  // the process's C locale.
  const auto end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, precision - 1)
          .ptr;
  std::string scientific(text, end);
  const bool negative = scientific[0] == '-';
  if (negative) scientific.erase(0, 1);
  const std::size_t ePos = scientific.find('e');
  const int exponent = std::atoi(scientific.c_str() + ePos + 1);
  // Drops the point at index 1, which is there only because precision is at least 2.
  const std::string digits = scientific.substr(0, 1) + scientific.substr(2, ePos - 2);

  std::string result;
  // The exponent is read after rounding: 9999.6 at precision 4 becomes 1.000e+04, so it prints as
  // 1E4, not 10000.
  if (exponent >= -5 && exponent < precision) {
    if (exponent >= 0) {
      result = joinFraction(digits.substr(0, std::size_t(exponent) + 1),
                            digits.substr(std::size_t(exponent) + 1), decimalSeparator);
    } else {
      // 0.00123 at precision 4: digits 1230, exponent -3, two zeros in front, giving 0.00123.
      result = joinFraction("0", std::string(std::size_t(-exponent - 1), '0') + digits,
                            decimalSeparator);
    }
  } else {
    result = joinFraction(digits.substr(0, 1), digits.substr(1), decimalSeparator) + "E" +
             std::to_string(exponent);
  }
  // Negative zero prints without its sign.
  const bool isZero = digits.find_first_not_of('0') == std::string::npos;
  return negative && !isZero ? "-" + result : result;
}

}  // namespace merovac
