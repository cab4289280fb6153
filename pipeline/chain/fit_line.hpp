#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "measurement/measurement.hpp"

namespace merovac {

// A band needs at least this many points for its fit.
inline constexpr int MinFitPoints = 50;

// Least squares of y on x through the points (xs[i], ys[i]), bit for bit: the sums Sx, Sy,
// Sxx, Sxy in double (each product formed as a 64-bit integer), with N the count
// a := float(((N*Sxy) - (Sx*Sy)) / ((N*Sxx) - (Sx*Sx))) and b := float((Sy - double(a)*Sx) / N).
// Empty when the denominator is zero (every point in one column). xs and ys have the same
// size, at least 1.
std::optional<FittedLine> FitLine(std::span<const std::int32_t> xs, std::span<const std::int32_t> ys);

// The cells of the W x H picture's part of `prah` equal to CodeUpper (into upper) and to
// CodeLower (into lower), in one pass column by column. With x, y < 1600 and at most
// 1600 * 1600 points every partial sum of FitLine is an integer below 1600^4 < 2^53, exact in
// double whatever the order of the points, so this order fits the lines that reading order
// (top row first) fits.
// With `codedRows`, column x's CodeUpper cells lie in rows upper[x].first..second and its
// CodeLower cells in rows lower[x].first..second (none when first > second), and only those
// rows are read.
using RowSpans = std::vector<std::pair<int, int>>;
struct BandRows {
  RowSpans upper;
  RowSpans lower;
};
void collectBands(const float* prah, int W, int H, BandPoints& upper, BandPoints& lower,
                  const BandRows* codedRows = nullptr);

}  // namespace merovac
