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

double orientationDegrees(double dx, double dy) {
  // Seen with y upward the vector is (dx, -dy); its angle modulo 180 degrees.
  const double seenDy = 0.0 - dy;
  double degrees = dx == 0.0 ? 90.0 : fixedAtan(seenDy / dx) * 180.0 / FixedPi;
  if (degrees < 0.0) degrees += 180.0;
  // 180 is 0, and so is -0 (a direction straight to the left).
  return degrees >= 180.0 || degrees == 0.0 ? 0.0 : degrees;
}

}  // namespace merovac
