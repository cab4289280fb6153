/*
 * Turns the two fitted lines and the points behind them into the figures by which a fit is judged.
 * assessFit runs the same helpers once per band, so the upper and lower figures compare directly,
 * and adds the two that need both bands, the angle and the count ratio. Each band needs at least
 * one point, since the helpers dereference the extreme columns and divide by the count.
 */
#include "quality/fit_quality.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "quality/fixed_math.hpp"

namespace merovac {
namespace {

// Root mean square of the points' perpendicular distances from y = a * x + b.
double rmsDistance(const BandPoints& points, FittedLine line) {
  const double a = line.a;
  const double b = line.b;
  double sum = 0.0;
  for (std::size_t i = 0; i < points.xs.size(); ++i) {
    const double residual = double(points.ys[i]) - (a * double(points.xs[i]) + b);
    sum += residual * residual;
  }
  // A vertical residual r lies r / sqrt(1 + a * a) from the line at right angles: with slope 1,
  // residuals of 2 give sqrt(4 / 2) = 1.41.
  return std::sqrt(sum / double(points.count()) / (1.0 + a * a));
}

// The share of the picture's W columns that the points reach across, first to last.
double columnSpan(const BandPoints& points, int W) {
  const auto [first, last] = std::minmax_element(points.xs.begin(), points.xs.end());
  // Both end columns count: first 10 and last 19 in 40 columns give 10 / 40 = 0.25. Gaps between
  // them are not subtracted.
  return double(*last - *first + 1) / double(W);
}

// The RMS across the line of the distance of each column's mean row from the line.
double columnScatter(const BandPoints& points, FittedLine line) {
  const auto [first, last] = std::minmax_element(points.xs.begin(), points.xs.end());
  std::vector<double> rowSums(std::size_t(*last - *first + 1));
  std::vector<int> counts(rowSums.size());
  for (std::size_t i = 0; i < points.xs.size(); ++i) {
    rowSums[std::size_t(points.xs[i] - *first)] += double(points.ys[i]);
    ++counts[std::size_t(points.xs[i] - *first)];
  }
  const double a = line.a;
  const double b = line.b;
  double sum = 0.0;
  int columns = 0;
  for (std::size_t c = 0; c < rowSums.size(); ++c) {
    // A column without points has no mean; 0 / 0 would make the whole sum NaN.
    if (counts[c] == 0) continue;
    // Averaging before squaring lets points 1 above and 1 below the line cancel, where rmsDistance
    // reports 1.
    const double residual = rowSums[c] / double(counts[c]) - (a * double(*first + int(c)) + b);
    sum += residual * residual;
    ++columns;
  }
  return std::sqrt(sum / double(columns) / (1.0 + a * a));
}

double angleBetween(FittedLine upper, FittedLine lower) {
  // Lines have no direction, so the angle folds at 90: slopes 10 and -10 differ by 168.6 degrees,
  // which becomes 11.4.
  const double degrees =
      std::abs(fixedAtan(double(upper.a)) - fixedAtan(double(lower.a))) * 180.0 / FixedPi;
  return std::min(degrees, 180.0 - degrees);
}

}  // namespace

double fibreOrientationDeg(float upperSlope, float lowerSlope) {
  double dx = 0.0, dy = 0.0;
  for (const float slope : {upperSlope, lowerSlope}) {
    const double a = double(slope);
    const double length = std::sqrt(1.0 + a * a);
    dx += 1.0 / length;
    dy += a / length;
  }
  return orientationDegrees(dx, dy);
}

std::array<QualityFigure, 6> qualityFigures(const FitQuality& quality) {
  return {{{"angle_deg", quality.angleDeg},
           {"upper_rms_px", quality.upperRmsPx},
           {"lower_rms_px", quality.lowerRmsPx},
           {"count_ratio", quality.countRatio},
           {"upper_span", quality.upperSpan},
           {"lower_span", quality.lowerSpan}}};
}

FitQuality assessFit(const BandPoints& upperPoints, FittedLine upper, const BandPoints& lowerPoints,
                     FittedLine lower, int W) {
  FitQuality q;
  q.angleDeg = angleBetween(upper, lower);
  q.upperRmsPx = rmsDistance(upperPoints, upper);
  q.lowerRmsPx = rmsDistance(lowerPoints, lower);
  q.upperSpan = columnSpan(upperPoints, W);
  q.lowerSpan = columnSpan(lowerPoints, W);
  q.upperScatterPx = columnScatter(upperPoints, upper);
  q.lowerScatterPx = columnScatter(lowerPoints, lower);
  const int upperCount = upperPoints.count();
  const int lowerCount = lowerPoints.count();
  q.countRatio =
      double(std::min(upperCount, lowerCount)) / double(std::max(upperCount, lowerCount));
  return q;
}

}  // namespace merovac
