/*
 * Pins the text forms of numbers with tables of literal cases: the formatters must give exactly
 * the listed text, the parsers exactly the listed value or an empty optional. One round trip joins
 * the two directions, feeding formatGeneral15's text back to parseLocaleFloat under the same
 * separators. The separator sets below are shared by the tests, which otherwise keep no state and
 * can run in any order.
 */
#include "settings/number_text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "kernels/gauss_kernel.hpp"

namespace merovac {
namespace {

const NumberSeparators point{".", ""};
const NumberSeparators comma{",", "."};
const NumberSeparators pointWithComma{".", ","};
// Both marks take two bytes in UTF-8, so code that treats a separator as a single char fails the
// cases using this set.
const NumberSeparators arabic{"٫", "٬"};

// The form changes with the magnitude: 1e-5 is still positional and 1.5e-6 takes an exponent;
// fifteen integer digits are written out and 1e15 becomes 1E15. Thousands are not grouped, even
// where the set has a separator for them.
TEST(FormatGeneral15, WritesUpToFifteenDigitsPositionalForTheControlsRange) {
  const struct {
    double value;
    const NumberSeparators& separators;
    const char* text;
  } cases[] = {
      {1.0, point, "1"},
      {2.5, comma, "2,5"},
      {2.5, arabic, "2٫5"},
      {0.01, point, "0.01"},
      {999.0, point, "999"},
      {0.1, point, "0.1"},
      {1.0 / 3.0, point, "0.333333333333333"},
      {2.0 / 3.0, comma, "0,666666666666667"},
      {998.999999999999, point, "998.999999999999"},
      {1.0000000000000002, point, "1"},
      {-2.5, comma, "-2,5"},
      {0.0, point, "0"},
      {1e-5, point, "0.00001"},
      {1.5e-6, point, "1.5E-6"},
      {123456789012345.0, point, "123456789012345"},
      {1e15, point, "1E15"},
      {12345.5, pointWithComma, "12345.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatGeneral15(c.value, c.separators), c.text) << c.text;
}

// Blanks around the number are dropped, but one inside it is an error. Words, hexadecimal and
// overflow, which strtod would take in some form, all give an empty optional.
TEST(ParseLocaleFloat, AcceptsEitherDecimalMarkButNotBoth) {
  const struct {
    const char* text;
    const NumberSeparators& separators;
    std::optional<double> value;
  } cases[] = {
      {"1.5", point, 1.5},
      {"  -1.5\t", point, -1.5},
      {"+2", point, 2.0},
      {".5", point, 0.5},
      {"5.", point, 5.0},
      {"1E-6", point, 1e-6},
      {"1,5", comma, 1.5},
      {"1.5", comma, 1.5},  // a point under a comma locale
      {"1,5", point, 1.5},
      {"1,5", pointWithComma, 1.5},  // the thousands separator is the other decimal mark
      {"1,000.5", pointWithComma, std::nullopt},  // both marks
      {"1.000,5", comma, std::nullopt},
      {"1,5.0", point, std::nullopt},
      {"1,5,0", comma, std::nullopt},  // only the first mark is the point
      {"1.5.0", comma, std::nullopt},
      {"2.5", arabic, 2.5},
      {"2٫5,0", arabic, std::nullopt},
      {"2٬5", arabic, std::nullopt},  // a thousands separator that is no decimal mark
      {"0,333333333333333", comma, 0.333333333333333},
      {"2٫5", arabic, 2.5},
      {"", point, std::nullopt},
      {"   ", point, std::nullopt},
      {"-", point, std::nullopt},
      {".", point, std::nullopt},
      {"1e", point, std::nullopt},
      {"1 5", point, std::nullopt},
      {"+-1", point, std::nullopt},
      {"abc", point, std::nullopt},
      {"nan", point, std::nullopt},
      {"inf", point, std::nullopt},
      {"-infinity", point, std::nullopt},
      {"0x1p3", point, std::nullopt},
      {"1e400", point, std::nullopt},
  };
  // The optionals compare exactly, so a parsed value has to be the very double of the literal,
  // with no tolerance.
  for (const auto& c : cases)
    EXPECT_EQ(parseLocaleFloat(c.text, c.separators), c.value)
        << '"' << c.text << "\" with " << c.separators.decimal;
}

TEST(ParseLocaleFloat, ReadsBackWhatFormatGeneral15Wrote) {
  // 1.5e-6 and 1e20 are written with an exponent, so that form is read back too. The values stay
  // positive because the tolerance below is a multiple of them.
  for (const double value : {0.01, 1.0 / 3.0, 2.5, 998.999999999999, 1.5e-6, 1e20})
    for (const NumberSeparators* separators : {&point, &comma, &arabic}) {
      const std::optional<double> back =
          parseLocaleFloat(formatGeneral15(value, *separators), *separators);
      ASSERT_TRUE(back) << value;
      // Rounding to fifteen significant digits moves a value by at most 5e-15 of itself; the bound
      // is twice that.
      EXPECT_NEAR(*back, value, value * 1e-14);
    }
}

// A leading zero does not mean octal: "0300" is 300, not 192. One step past the largest int gives
// no value instead of wrapping.
TEST(ParseInteger, TakesPlainDecimalIntegersInRange) {
  const struct {
    const char* text;
    std::optional<int> value;
  } cases[] = {
      {"42", 42},
      {" -5 ", -5},
      {"+7", 7},
      {"0300", 300},
      {"2147483647", std::numeric_limits<int>::max()},
      {"-2147483648", std::numeric_limits<int>::min()},
      {"2147483648", std::nullopt},
      {"", std::nullopt},
      {"4.2", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"$10", std::nullopt},
      {"+-1", std::nullopt},
      {"-", std::nullopt},
      {"7 7", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(FormatFixed6, ShowsKernelWeightsWithSixDecimals) {
  const TKernel9 k = GaussKernel(1.0);
  EXPECT_EQ(formatFixed6(k(0, 0), point), "0.318244");
  // The weights fall with the squared distance from (0, 0): 0.318244 / e is 0.117076, and 0.318244
  // / e² is 0.043070 at (1, 1).
  EXPECT_EQ(formatFixed6(k(0, 1), comma), "0,117076");
  EXPECT_EQ(formatFixed6(k(1, 1), point), "0.043070");
  // About 4e-15, written as zeros and not with an exponent.
  EXPECT_EQ(formatFixed6(k(4, 4), point), "0.000000");
  EXPECT_EQ(formatFixed6(GaussKernel(0.01)(0, 0), comma), "1,000000");
  // Rounded from the float's exact value, not from a shorter decimal of it.
  EXPECT_EQ(formatFixed6(0.0000005f, point), "0.000000");  // 4.99999987e-7
  EXPECT_EQ(formatFixed6(0.1234565f, point), "0.123457");  // 0.123456501...
  EXPECT_EQ(formatFixed6(12.5f, arabic), "12٫500000");
}

TEST(FormatFixed, RoundsToTheDecimalsAsked) {
  EXPECT_EQ(formatFixed(24.44, 1, comma), "24,4");
  EXPECT_EQ(formatFixed(0.05, 1, point), "0.1");  // 0.05000000000000000277...
  EXPECT_EQ(formatFixed(0.25, 1, point), "0.2");  // a tie goes to the even digit
  EXPECT_EQ(formatFixed(3.0, 1, arabic), "3٫0");
  // Also a tie going to the even digit; with no decimals the mark is left out as well.
  EXPECT_EQ(formatFixed(2.5, 0, comma), "2");
}


// Ten digits show the float's own value, not the literal's: 0.1f reads 0.1000000015. Trailing
// zeros go, and negative zero loses its sign.
TEST(FormatLogFloat, WritesTenSignificantDigits) {
  const struct {
    float value;
    const char* separator;
    const char* text;
  } cases[] = {
      {0.1f, ".", "0.1000000015"},
      {-0.0123f, ".", "-0.01229999959"},
      {250.0f, ".", "250"},
      {1.5e-7f, ".", "1.500000053E-7"},
      {99.50371552f, ".", "99.50371552"},
      {0.1f, ",", "0,1000000015"},
      {0.0f, ".", "0"},
      {-0.0f, ".", "0"},
      {1.5e-5f, ".", "0.00001499999962"},
      {1.0e-6f, ".", "9.999999975E-7"},
      {1.0e10f, ".", "1E10"},
      {123456789.0f, ".", "123456792"},
      {-2.5e20f, ",", "-2,50000005E20"},
      {1.0f, "٫", "1"},
      {1.25f, "٫", "1٫25"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatLogFloat(c.value, c.separator), c.text) << c.value;
}

}  // namespace
}  // namespace merovac
