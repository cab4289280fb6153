#pragma once

namespace merovac {

// Functions whose results every C library would round differently in their last bits, made
// of additions, multiplications, divisions and square roots only, whose results the language
// fixes: a figure made with them is the same on every build.

// The arctangent in radians, within a few units in the last place of the true value.
double fixedAtan(double x);

// e^x for x <= 1 (0 below -700), within a few units in the last place.
double fixedExp(double x);

// The standard normal distribution's cumulative probability at z, to about 1e-7 absolute.
double fixedNormalCdf(double z);

inline constexpr double FixedPi = 3.141592653589793238462643383279502884;

}  // namespace merovac
