#pragma once

namespace merovac {

// Functions whose results every C library would round differently in their last bits, made
// of additions, multiplications, divisions and square roots only, whose results the language
// fixes: a figure made with them is the same on every build.

// The arctangent in radians, within a few units in the last place of the true value.
double fixedAtan(double x);

// The direction of the vector (dx, dy) in a picture whose rows grow downward, as the picture
// is seen: degrees counter-clockwise from the x axis, in [0, 180) (a direction and its
// opposite are one). dx and dy not both 0.
double orientationDegrees(double dx, double dy);
// e^x for x <= 1 (0 below -700), within a few units in the last place.
double fixedExp(double x);

// The standard normal distribution's density at z, and its cumulative probability at z to
// 7.5e-8 absolute, given that density.
double fixedNormalDensity(double z);
double fixedNormalCdf(double z, double density);

// floor(v) for v well within int's range: cheaper than std::floor where the instruction set
// has no rounding instruction (x86-64 before SSE4.1), the same result.
inline int floorToInt(double v) {
  const int truncated = int(v);
  return double(truncated) > v ? truncated - 1 : truncated;
}

inline constexpr double FixedPi = 3.141592653589793238462643383279502884;

}  // namespace merovac
