#include "quality/edge_location.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace merovac {
namespace {

constexpr std::array<double, 5> Smoothing{1.0 / 16, 4.0 / 16, 6.0 / 16, 4.0 / 16, 1.0 / 16};

}  // namespace

double median(std::vector<double> values) {
  return medianInPlace(values);
}

double medianInPlace(std::span<double> values) {
  const std::size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(middle), values.end());
  const double upperMiddle = values[middle];
  if (values.size() % 2 == 1) return upperMiddle;
  const double lowerMiddle = *std::max_element(values.begin(), values.begin() + std::ptrdiff_t(middle));
  return (lowerMiddle + upperMiddle) / 2.0;
}

MedianWithin medianWithin(std::span<const double> values, double low, double high,
                          std::span<double> inside) {
  const std::size_t upperMiddle = values.size() / 2;
  const std::size_t lowerMiddle = values.size() % 2 == 1 ? upperMiddle : upperMiddle - 1;
  // Counted first, in a pass without stores that vectorises; copied only when it holds the middle.
  std::size_t below = 0, kept = 0;
  for (const double value : values) {
    below += value < low;
    kept += (value >= low) & (value <= high);
  }
  if (below > lowerMiddle || below + kept <= upperMiddle) return {std::nullopt, kept};
  std::size_t copied = 0;
  for (const double value : values) {
    inside[copied] = value;
    copied += (value >= low) & (value <= high);
  }
  const auto first = inside.begin();
  const auto upper = first + std::ptrdiff_t(upperMiddle - below);
  std::nth_element(first, upper, first + std::ptrdiff_t(kept));
  if (lowerMiddle == upperMiddle) return {*upper, kept};
  return {(*std::max_element(first, upper) + *upper) / 2.0, kept};
}

double smoothedLevel(std::span<const double> levels, int i) {
  double sum = 0.0;
  for (int k = -EdgeSmoothingRadius; k <= EdgeSmoothingRadius; ++k)
    sum += Smoothing[std::size_t(k + EdgeSmoothingRadius)] * levels[std::size_t(i + k)];
  return sum;
}

void signedSlope(std::span<const double> levels, double sign, std::span<double> slope) {
  std::fill(slope.begin(), slope.end(), 0.0);
  for (int i = EdgeSlopeMargin; i < int(levels.size()) - EdgeSlopeMargin; ++i)
    slope[std::size_t(i)] = sign * (smoothedLevel(levels, i + 1) - smoothedLevel(levels, i - 1)) * 0.5;
}

std::optional<LocatedEdge> outermostPeak(std::span<const double> slope, int first, int last) {
  const int step = first <= last ? 1 : -1;
  double strongest = 0.0;
  for (int i = first; i != last + step; i += step) strongest = std::max(strongest, slope[std::size_t(i)]);
  if (strongest <= 0.0) return std::nullopt;
  for (int i = first; i != last + step; i += step) {
    const double here = slope[std::size_t(i)];
    const double before = slope[std::size_t(i - 1)], after = slope[std::size_t(i + 1)];
    if (here < EdgeStrengthShare * strongest || here < before || here < after) continue;
    const double curvature = before - 2.0 * here + after;
    const double shift = curvature < 0.0 ? 0.5 * (before - after) / curvature : 0.0;
    return LocatedEdge{double(i) + std::clamp(shift, -0.5, 0.5), here};
  }
  return std::nullopt;
}

}  // namespace merovac
