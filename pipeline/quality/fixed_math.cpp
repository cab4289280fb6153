#include "quality/fixed_math.hpp"

#include <cmath>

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

double fixedExp(double x) {
  if (x < -700.0) return 0.0;
  // x = k ln 2 + r with |r| <= ln 2 / 2, ln 2 split so that k * Ln2High is exact; fourteen
  // terms of the series of e^r are exact to double precision there; 2^k scales exactly.
  constexpr double Ln2High = 6.93147180369123816490e-01;
  constexpr double Ln2Low = 1.90821492927058770002e-10;
  const double k = std::floor(x / (Ln2High + Ln2Low) + 0.5);
  const double r = (x - k * Ln2High) - k * Ln2Low;
  double sum = 1.0;
  for (int n = 14; n >= 1; --n) sum = 1.0 + sum * r / double(n);
  return std::ldexp(sum, int(k));
}

double fixedNormalCdf(double z) {
  // erfc(x) = t exp(-x^2 + P(t)), t = 1 / (1 + x / 2), a Chebyshev fit with fractional error
  // below 1.2e-7 for x >= 0; Phi(z) = erfc(-z / sqrt 2) / 2.
  const double x = std::abs(z) / 1.41421356237309504880;
  const double t = 1.0 / (1.0 + 0.5 * x);
  const double poly =
      -1.26551223 +
      t * (1.00002368 +
           t * (0.37409196 +
                t * (0.09678418 +
                     t * (-0.18628806 +
                          t * (0.27886807 + t * (-1.13520398 + t * (1.48851587 + t * (-0.82215223 + t * 0.17087277))))))));
  const double tail = 0.5 * t * fixedExp(-x * x + poly);
  return z >= 0.0 ? 1.0 - tail : tail;
}

}  // namespace merovac
