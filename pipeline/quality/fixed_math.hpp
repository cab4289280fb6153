#pragma once

namespace merovac {

// Functions whose results every C library would round differently in their last bits, made
// of additions, multiplications, divisions and square roots only, whose results the language
// fixes: a figure made with them is the same on every build.

// The arctangent in radians, within a few units in the last place of the true value.
double fixedAtan(double x);

// e^x for x <= 1 (0 below -700), within a few units in the last place.
double fixedExp(double x);

// The standard normal distribution's density at z, and its cumulative probability at z to
// 7.5e-8 absolute, given that density.
double fixedNormalDensity(double z);
double fixedNormalCdf(double z, double density);

inline constexpr double FixedPi = 3.141592653589793238462643383279502884;

}  // namespace merovac
