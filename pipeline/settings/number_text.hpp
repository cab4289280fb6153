#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/number_separators.hpp"

namespace merovac {

// Every number the program writes or reads as text: the log's floats, the settings file's
// fractions, the kernel dialog's weights, the summary's and the report's figures, the CSV's
// exact values. The decimal separator is the locale's (NumberSeparators) or the one a run
// chose (a bare separator string); nothing here depends on the C locale.

// `text` without leading and trailing ASCII white space (space, tab, CR, LF, VT, FF).
std::string_view trimWhiteSpace(std::string_view text);

// The settings file's fractions: the general format with up to 15 significant digits
// (positional for exponents -5..14, so for 0.01..999; 1.0 gives "1", 2.5 gives "2,5" with a
// comma), the locale's decimal separator, no thousands separator. `value` is finite.
std::string formatGeneral15(double value, const NumberSeparators& separators);

// A fraction as the user's locale or another one writes it: trimmed, an optional sign,
// digits with one decimal mark, an optional exponent ("E" or "e", optional sign, digits) as
// the general format writes one. The mark is the locale's decimal separator, "." or ",",
// and its first occurrence counts: a file written under a comma locale reads the same under
// a point locale and the other way round. Refused: a text holding two kinds of mark
// ("1.000,5"), the locale's thousands separator where it is no decimal mark, an empty
// text, nan, inf, hex and anything else that is not a finite number.
std::optional<double> parseLocaleFloat(std::string_view text, const NumberSeparators& separators);

// A plain decimal integer: trimmed, an optional sign and digits only, within int's range.
std::optional<int> parseInteger(std::string_view text);

// A kernel weight in the pattern "0.000000": widened to double, correctly rounded to six
// decimals, the locale's decimal separator.
std::string formatFixed6(float weight, const NumberSeparators& separators);

// A finite value correctly rounded to `decimals` (0..20) decimals, the locale's decimal
// separator, no thousands separator: 24.44 with 1 gives "24,4" with a comma.
std::string formatFixed(double value, int decimals, const NumberSeparators& separators);
std::string formatFixed(double value, int decimals, const std::string& decimalSeparator);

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

// The shortest decimal text, with a point, that reads back to exactly the same value; with
// `decimalSeparator`, that one instead of the point.
std::string roundTripText(float value);
std::string roundTripText(double value);
std::string roundTripText(double value, const std::string& decimalSeparator);

}  // namespace merovac
