#include "quality/fit_quality.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "chain/measurement.hpp"
#include "formats/locale_numbers.hpp"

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
  return std::sqrt(sum / double(points.count()) / (1.0 + a * a));
}

// The share of the picture's W columns that the points reach across, first to last.
double columnSpan(const BandPoints& points, int W) {
  const auto [first, last] = std::minmax_element(points.xs.begin(), points.xs.end());
  return double(*last - *first + 1) / double(W);
}

double angleBetween(FittedLine upper, FittedLine lower) {
  const double degrees =
      std::abs(std::atan(double(upper.a)) - std::atan(double(lower.a))) * 180.0 / std::numbers::pi;
  return std::min(degrees, 180.0 - degrees);
}

}  // namespace

const char* verdictName(Verdict verdict) {
  return verdict == Verdict::Ok ? "ok" : "suspect";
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
  const int upperCount = upperPoints.count();
  const int lowerCount = lowerPoints.count();
  q.countRatio =
      double(std::min(upperCount, lowerCount)) / double(std::max(upperCount, lowerCount));
  return q;
}

std::vector<SuspectReason> suspectReasons(const FitQuality& q) {
  std::vector<SuspectReason> reasons;
  if (q.angleDeg > MaxParallelAngleDeg) reasons.push_back(SuspectReason::NotParallel);
  if (q.upperRmsPx > MaxBandRmsPx) reasons.push_back(SuspectReason::UpperScattered);
  if (q.lowerRmsPx > MaxBandRmsPx) reasons.push_back(SuspectReason::LowerScattered);
  if (q.upperSpan < MinBandSpan) reasons.push_back(SuspectReason::UpperShort);
  if (q.lowerSpan < MinBandSpan) reasons.push_back(SuspectReason::LowerShort);
  return reasons;
}

Verdict verdictOf(const FitQuality& quality) {
  return suspectReasons(quality).empty() ? Verdict::Ok : Verdict::Suspect;
}

std::string qualityExplanation(const Measurement& m, const std::string& decimalSeparator) {
  const NumberSeparators separators{decimalSeparator, ""};
  const auto oneDecimal = [&](double value) { return formatFixed(value, 1, separators); };
  const FitQuality& q = m.quality;
  const std::string unreliable = ": šířka je nespolehlivá";
  const std::vector<SuspectReason> reasons = suspectReasons(q);
  switch (reasons.empty() ? SuspectReason::None : reasons.front()) {
    case SuspectReason::NotParallel:
      return "Přímky nejsou rovnoběžné (" + oneDecimal(q.angleDeg) + "°)" + unreliable;
    case SuspectReason::UpperScattered:
      return "Body horního okraje leží daleko od přímky (" + oneDecimal(q.upperRmsPx) + " px)" +
             unreliable;
    case SuspectReason::LowerScattered:
      return "Body dolního okraje leží daleko od přímky (" + oneDecimal(q.lowerRmsPx) + " px)" +
             unreliable;
    case SuspectReason::UpperShort:
      return "Horní okraj sahá jen přes " + oneDecimal(100.0 * q.upperSpan) + " % šířky snímku" +
             unreliable;
    case SuspectReason::LowerShort:
      return "Dolní okraj sahá jen přes " + oneDecimal(100.0 * q.lowerSpan) + " % šířky snímku" +
             unreliable;
    case SuspectReason::None:
      break;
  }
  return "Přímky jsou rovnoběžné (" + oneDecimal(q.angleDeg) + "°), body leží u přímek (" +
         oneDecimal(q.upperRmsPx) + " a " + oneDecimal(q.lowerRmsPx) + " px): šířka je spolehlivá";
}

}  // namespace merovac
