#include "quality/fixed_math.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace merovac {

double fixedAtan(double x) {
  // atan(-x) = -atan(x); atan(x) = pi/2 - atan(1/x) for x > 1; then two halvings,
  // atan(x) = 2 atan(x / (1 + sqrt(1 + x * x))), bring the argument below tan(pi/16) = 0.199,
  // where thirteen terms of the series x - x^3/3 + x^5/5 - ... are exact to double precision.
  const bool negative = x < 0.0;
  double t = negative ? -x : x;
  const bool inverted = t > 1.0;
  if (inverted) t = 1.0 / t;
  for (int halving = 0; halving < 2; ++halving) t = t / (1.0 + std::sqrt(1.0 + t * t));
  const double t2 = t * t;
  double series = 0.0;
  for (int k = 12; k >= 0; --k) {
    const double term = 1.0 / double(2 * k + 1);
    series = (k % 2 == 0 ? term : -term) + t2 * series;
  }
  double angle = 4.0 * (t * series);
  if (inverted) angle = FixedPi / 2.0 - angle;
  return negative ? -angle : angle;
}

double orientationDegrees(double dx, double dy) {
  // Seen with y upward the vector is (dx, -dy); its angle modulo 180 degrees.
  const double seenDy = 0.0 - dy;
  double degrees = dx == 0.0 ? 90.0 : fixedAtan(seenDy / dx) * 180.0 / FixedPi;
  if (degrees < 0.0) degrees += 180.0;
  // 180 is 0, and so is -0 (a direction straight to the left).
  return degrees >= 180.0 || degrees == 0.0 ? 0.0 : degrees;
}

double fixedExp(double x) {
  if (x < -700.0) return 0.0;
  // x = k ln 2 + r with |r| <= ln 2 / 2, ln 2 split so that k * Ln2High is exact; fourteen
  // terms of the series of e^r are exact to double precision there; 2^k is made exactly from
  // its exponent bits.
  constexpr double Ln2High = 6.93147180369123816490e-01;
  constexpr double Ln2Low = 1.90821492927058770002e-10;
  constexpr std::array<double, 15> InverseFactorials = [] {
    std::array<double, 15> terms{};
    double term = 1.0;
    for (int n = 0; n < 15; ++n) {
      terms[std::size_t(n)] = term;
      term /= double(n + 1);
    }
    return terms;
  }();
  const double k = double(floorToInt(x / (Ln2High + Ln2Low) + 0.5));
  const double r = (x - k * Ln2High) - k * Ln2Low;
  double sum = InverseFactorials[14];
  for (int n = 13; n >= 0; --n) sum = InverseFactorials[std::size_t(n)] + sum * r;
  const std::int64_t exponent = std::int64_t(k) + 1023;
  if (exponent <= 0) return std::ldexp(sum, int(k));  // below the normal range
  return sum * std::bit_cast<double>(std::uint64_t(exponent) << 52);
}

double fixedNormalDensity(double z) {
  return 0.39894228040143267794 * fixedExp(-0.5 * z * z);
}

double fixedNormalCdf(double z, double density) {
  // 1 - Phi(|z|) = density * t (b1 + t (b2 + ... + t b5)), t = 1 / (1 + p |z|): a fit with an
  // absolute error below 7.5e-8.
  const double t = 1.0 / (1.0 + 0.2316419 * std::abs(z));
  const double tail =
      density * t *
      (0.319381530 + t * (-0.356563782 + t * (1.781477937 + t * (-1.821255978 + t * 1.330274429))));
  return z >= 0.0 ? 1.0 - tail : tail;
}

}  // namespace merovac
