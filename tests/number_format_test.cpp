/*
 * Checks formatLogFloat against a table of floats, separators and exact texts.
 */
#include "formats/number_format.hpp"

#include <gtest/gtest.h>

namespace merovac {
namespace {

// The digits come from the float, not the literal: 123456789 is stored as 123456792. 1.5e-5 is
// still positional while 1.0e-6 takes an exponent, and negative zero loses its sign.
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
