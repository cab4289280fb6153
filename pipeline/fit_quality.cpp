/*
 * Judges whether a width measured between two fitted lines can be relied on. assessFit reduces the
 * lines and their points to four figures and tests them against limits, and the first one out of
 * bounds becomes the reason for a suspect verdict. qualityExplanation later turns the stored
 * reason and figures into a Czech sentence for the user.
 */
#include "fit_quality.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "locale_numbers.hpp"
#include "measurement.hpp"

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
  // The residuals are vertical; dividing their squares by 1 + a * a makes them perpendicular. With
  // a = 1 and every residual 2, the result is sqrt(4 / 2), about 1.41. There must be at least one
  // point, or this divides 0 by 0.
  return std::sqrt(sum / double(points.count()) / (1.0 + a * a));
}

double angleBetween(FittedLine upper, FittedLine lower) {
  const double degrees =
      std::abs(std::atan(double(upper.a)) - std::atan(double(lower.a))) * 180.0 / std::numbers::pi;
  // Lines have no direction, so the angle is folded into 0..90: slopes at 89 and -89 degrees
  // differ by 178 but lie only 2 apart.
  return std::min(degrees, 180.0 - degrees);
}

}  // namespace

const char* verdictName(Verdict verdict) { return verdict == Verdict::Ok ? "ok" : "suspect"; }

std::array<QualityFigure, 4> qualityFigures(const FitQuality& quality) {
  return {{{"angle_deg", quality.angleDeg},
           {"upper_rms_px", quality.upperRmsPx},
           {"lower_rms_px", quality.lowerRmsPx},
           {"count_ratio", quality.countRatio}}};
}

FitQuality assessFit(const BandPoints& upperPoints, FittedLine upper, const BandPoints& lowerPoints,
                     FittedLine lower) {
  FitQuality q;
  q.angleDeg = angleBetween(upper, lower);
  q.upperRmsPx = rmsDistance(upperPoints, upper);
  q.lowerRmsPx = rmsDistance(lowerPoints, lower);
  const int upperCount = upperPoints.count();
  const int lowerCount = lowerPoints.count();
  // Smaller over larger, so 50 and 200 points give 0.25 whichever band has more; at least one
  // count must be non-zero.
  q.countRatio = double(std::min(upperCount, lowerCount)) / double(std::max(upperCount, lowerCount));

  // The order sets which reason is reported when several figures fail, and a figure exactly at its
  // limit passes.
  if (q.angleDeg > MaxParallelAngleDeg)
    q.reason = SuspectReason::NotParallel;
  else if (q.upperRmsPx > MaxBandRmsPx)
    q.reason = SuspectReason::UpperScattered;
  else if (q.lowerRmsPx > MaxBandRmsPx)
    q.reason = SuspectReason::LowerScattered;
  else if (q.countRatio < MinCountRatio)
    q.reason = SuspectReason::Unbalanced;
  q.verdict = q.reason == SuspectReason::None ? Verdict::Ok : Verdict::Suspect;
  return q;
}

std::string qualityExplanation(const Measurement& m, const std::string& decimalSeparator) {
  const NumberSeparators separators{decimalSeparator, ""};
  const auto oneDecimal = [&](double value) { return formatFixed(value, 1, separators); };
  const FitQuality& q = m.quality;
  const std::string unreliable = ": šířka je nespolehlivá";
  switch (q.reason) {
    case SuspectReason::NotParallel:
      return "Přímky nejsou rovnoběžné (" + oneDecimal(q.angleDeg) + "°)" + unreliable;
    case SuspectReason::UpperScattered:
      return "Body horního okraje leží daleko od přímky (" + oneDecimal(q.upperRmsPx) + " px)" +
             unreliable;
    case SuspectReason::LowerScattered:
      return "Body dolního okraje leží daleko od přímky (" + oneDecimal(q.lowerRmsPx) + " px)" +
             unreliable;
    case SuspectReason::Unbalanced:
      return "Okraje mají velmi rozdílný počet bodů (" + std::to_string(m.upperCount) + " a " +
             std::to_string(m.lowerCount) + ")" + unreliable;
    // Leaves the switch for the reliable sentence below, so a new reason needs its own case or it
    // would be worded as reliable.
    case SuspectReason::None:
      break;
  }
  return "Přímky jsou rovnoběžné (" + oneDecimal(q.angleDeg) + "°), body leží u přímek (" +
         oneDecimal(q.upperRmsPx) + " a " + oneDecimal(q.lowerRmsPx) +
         " px): šířka je spolehlivá";
}

}  // namespace merovac
