/*
 * Turns numbers into text and text into numbers with std::to_chars and std::from_chars, which
 * ignore the C locale; the decimal mark is put in or normalised by hand around them. Formatting
 * takes one of three paths: scientific digits that formatGeneral lays out itself, fixed notation,
 * or the shortest round-trip text. Parsing trims, walks the text with a position that the skip
 * helpers advance, and converts only what passed that check. No state is kept between calls.
 */
#include "settings/number_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <iterator>


namespace merovac {
namespace {


void stripTrailingZeros(std::string& fraction) {
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
}

// The separator appears only when a digit is left behind it: "2" and "500" give "2,5" with a
// comma, "1" and "000" give just "1".
std::string joinFraction(std::string whole, std::string fraction, const std::string& separator) {
  stripTrailingZeros(fraction);
  return fraction.empty() ? whole : whole + separator + fraction;
}

template <typename Number>
std::string shortestText(Number value) {
  // The shortest text of a double takes at most 24 characters, so the conversion cannot run out of
  // room.
  std::array<char, 64> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), result.ptr);
}


bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Skips the digits from `at`, returning how many there were.
std::size_t skipDigits(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && isDigit(text[at])) ++at;
  return at - start;
}

// Takes one sign at most, so that "+-1" fails when digits are expected next.
void skipSign(std::string_view text, std::size_t& at) {
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
}

// [+-]digits[.digits][(E|e)[+-]digits] with at least one digit before the exponent.
bool isPlainDecimal(std::string_view text) {
  std::size_t at = 0;
  skipSign(text, at);
  // Digits on both sides of the point are counted together: "5." and ".5" pass, "." alone does
  // not.
  std::size_t mantissaDigits = skipDigits(text, at);
  if (at < text.size() && text[at] == '.') {
    ++at;
    mantissaDigits += skipDigits(text, at);
  }
  if (mantissaDigits == 0) return false;
  if (at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
    ++at;
    skipSign(text, at);
    // An exponent mark without digits is refused here, since from_chars would read "1E" as 1 and
    // stop before the "E".
    if (skipDigits(text, at) == 0) return false;
  }
  return at == text.size();
}

// The number in the whole of `text`, whose grammar has been checked; nullopt when it is
// out of range. from_chars takes no leading "+".
template <typename Number>
std::optional<Number> fromWholeText(std::string_view text) {
  // The grammar lets a single sign through, so no "-" can follow the "+" removed here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Out of range covers "1E999" for a double and "2147483648" for an int.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string_view trimWhiteSpace(std::string_view text) {
  constexpr std::string_view whiteSpace = " \t\r\n\v\f";
  const std::size_t first = text.find_first_not_of(whiteSpace);
  // Past this line some other character exists, so find_last_not_of below cannot fail.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(whiteSpace) - first + 1);
}

std::string formatGeneral15(double value, const NumberSeparators& separators) {
  return formatGeneral(value, 15, separators.decimal);
}

std::optional<double> parseLocaleFloat(std::string_view text, const NumberSeparators& separators) {
  std::string number(trimWhiteSpace(text));
  // A file moved between a comma and a point locale keeps its fractions: both marks are read.
  const std::string_view marks[] = {separators.decimal, ".", ","};
  const auto isMark = [&marks](std::string_view s) {
    return std::find(std::begin(marks), std::end(marks), s) != std::end(marks);
  };
  // With a space as thousands separator "1 000" is refused. A separator that is also a mark is let
  // through to the loop, which judges it as a decimal mark.
  if (!separators.thousands.empty() && !isMark(separators.thousands) &&
      number.find(separators.thousands) != std::string::npos)
    return std::nullopt;
  std::optional<std::string_view> used;
  for (const std::string_view mark : marks) {
    // The locale's separator stands in the list twice when it is "." or ","; the second meeting
    // must not count as another kind of mark.
    if (number.find(mark) == std::string::npos || mark == used) continue;
    if (used) return std::nullopt;  // two kinds of mark: a thousands separator, not a fraction
    used = mark;
  }
  // Replaces the first occurrence only: "1,2,3" becomes "1.2,3", which the grammar check then
  // refuses.
  if (used && *used != ".") number.replace(number.find(*used), used->size(), ".");
  if (!isPlainDecimal(number)) return std::nullopt;
  return fromWholeText<double>(number);
}

std::optional<int> parseInteger(std::string_view text) {
  const std::string_view number = trimWhiteSpace(text);
  std::size_t at = 0;
  skipSign(number, at);
  // Refuses a lone sign or an empty text (no digits) and "12a" or "1.5" (something left after the
  // digits).
  if (skipDigits(number, at) == 0 || at != number.size()) return std::nullopt;
  return fromWholeText<int>(number);
}

std::string formatFixed6(float weight, const NumberSeparators& separators) {
  return formatFixed(double(weight), 6, separators);
}

std::string formatFixed(double value, int decimals, const NumberSeparators& separators) {
  char text[400];  // the largest double has 309 integer digits
  const auto end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
  std::string result(text, end);
  // With 0 decimals to_chars writes no point, and there is nothing to replace.
  const std::size_t point = result.find('.');
  if (point != std::string::npos) result.replace(point, 1, separators.decimal);
  return result;
}

std::string formatFixed(double value, int decimals, const std::string& decimalSeparator) {
  return formatFixed(value, decimals, NumberSeparators{decimalSeparator, ""});
}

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
  // The sign is taken off first so that the leading digit is at index 0 and the point at index 1
  // for the slicing below.
  const bool negative = scientific[0] == '-';
  if (negative) scientific.erase(0, 1);
  const std::size_t ePos = scientific.find('e');
  const int exponent = std::atoi(scientific.c_str() + ePos + 1);
  // Joins the digits around the point, which is there because `precision` is at least 2. 24.5 with
  // precision 4 is "2.450e+01": digits "2450", exponent 1, so "24" and "50" below give "24.5".
  const std::string digits = scientific.substr(0, 1) + scientific.substr(2, ePos - 2);

  std::string result;
  // The exponent is that of the rounded digits: 999.6 with precision 3 becomes "1.00e+03", and as
  // 3 is not below 3 the result is "1E3".
  if (exponent >= -5 && exponent < precision) {
    if (exponent >= 0) {
      result = joinFraction(digits.substr(0, std::size_t(exponent) + 1),
                            digits.substr(std::size_t(exponent) + 1), decimalSeparator);
    } else {
      // Exponent -3 puts two zeros before the digits: 0.0025 gives "0", then "00" and "25".
      result = joinFraction("0", std::string(std::size_t(-exponent - 1), '0') + digits,
                            decimalSeparator);
    }
  } else {
    result = joinFraction(digits.substr(0, 1), digits.substr(1), decimalSeparator) + "E" +
             std::to_string(exponent);
  }
  // Negative zero loses its sign and is written "0".
  const bool isZero = digits.find_first_not_of('0') == std::string::npos;
  return negative && !isZero ? "-" + result : result;
}

// Kept apart from the double overload: 0.1f gives "0.1" here, but widened first it would give
// "0.10000000149011612".
std::string roundTripText(float value) { return shortestText(value); }
std::string roundTripText(double value) { return shortestText(value); }

std::string roundTripText(double value, const std::string& decimalSeparator) {
  std::string text = shortestText(value);
  if (const std::size_t point = text.find('.'); point != std::string::npos)
    text.replace(point, 1, decimalSeparator);
  return text;
}

}  // namespace merovac
