#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace merovac {

// A band needs at least this many points for its fit.
inline constexpr int MinFitPoints = 50;

// The line y = a * x + b.
struct FittedLine {
  float a = 0.0f;
  float b = 0.0f;
};

// Least squares of y on x through the points (xs[i], ys[i]), bit for bit: the sums Sx, Sy,
// Sxx, Sxy in double (each product formed as a 64-bit integer), with N the count
// a := float(((N*Sxy) - (Sx*Sy)) / ((N*Sxx) - (Sx*Sx))) and b := float((Sy - double(a)*Sx) / N).
// Empty when the denominator is zero (every point in one column). xs and ys have the same
// size, at least 1.
std::optional<FittedLine> FitLine(std::span<const std::int32_t> xs, std::span<const std::int32_t> ys);

}  // namespace merovac
