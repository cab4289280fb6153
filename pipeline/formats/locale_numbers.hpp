#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/number_separators.hpp"

namespace merovac {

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

}  // namespace merovac
