#include "formats/locale_numbers.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cstddef>

#include "formats/number_format.hpp"

namespace merovac {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Skips the digits from `at`, returning how many there were.
std::size_t skipDigits(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && isDigit(text[at])) ++at;
  return at - start;
}

void skipSign(std::string_view text, std::size_t& at) {
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
}

// [+-]digits[.digits][(E|e)[+-]digits] with at least one digit before the exponent.
bool isPlainDecimal(std::string_view text) {
  std::size_t at = 0;
  skipSign(text, at);
  std::size_t mantissaDigits = skipDigits(text, at);
  if (at < text.size() && text[at] == '.') {
    ++at;
    mantissaDigits += skipDigits(text, at);
  }
  if (mantissaDigits == 0) return false;
  if (at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
    ++at;
    skipSign(text, at);
    if (skipDigits(text, at) == 0) return false;
  }
  return at == text.size();
}

// The number in the whole of `text`, whose grammar has been checked; nullopt when it is
// out of range. from_chars takes no leading "+".
template <typename Number>
std::optional<Number> fromWholeText(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string_view trimWhiteSpace(std::string_view text) {
  constexpr std::string_view whiteSpace = " \t\r\n\v\f";
  const std::size_t first = text.find_first_not_of(whiteSpace);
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
  if (!separators.thousands.empty() && !isMark(separators.thousands) &&
      number.find(separators.thousands) != std::string::npos)
    return std::nullopt;
  std::optional<std::string_view> used;
  for (const std::string_view mark : marks) {
    if (number.find(mark) == std::string::npos || mark == used) continue;
    if (used) return std::nullopt;  // two kinds of mark: a thousands separator, not a fraction
    used = mark;
  }
  if (used && *used != ".") number.replace(number.find(*used), used->size(), ".");
  if (!isPlainDecimal(number)) return std::nullopt;
  return fromWholeText<double>(number);
}

std::optional<int> parseInteger(std::string_view text) {
  const std::string_view number = trimWhiteSpace(text);
  std::size_t at = 0;
  skipSign(number, at);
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
  const std::size_t point = result.find('.');
  if (point != std::string::npos) result.replace(point, 1, separators.decimal);
  return result;
}

}  // namespace merovac
