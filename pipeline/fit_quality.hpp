#pragma once

#include <array>

#include "fit_line.hpp"

namespace merovac {

// Whether a measured width can be trusted. The rule and its thresholds come from the accuracy
// study (docs/accuracy.md): a width is suspect when the lines are further than
// MaxParallelAngleDeg from parallel, a band's points lie further than MaxBandRmsPx from its
// line, or the smaller band holds fewer than MinCountRatio of the larger one's points.
enum class Verdict { Ok, Suspect };
inline constexpr double MaxParallelAngleDeg = 0.5;
inline constexpr double MaxBandRmsPx = 4.0;
inline constexpr double MinCountRatio = 0.3;

// Which part of the rule made a width suspect; the first that applies, in this order.
enum class SuspectReason { None, NotParallel, UpperScattered, LowerScattered, Unbalanced };

// How well the two edge bands fit their lines, computed in double from the bands' points and
// the fitted lines (slopes and offsets as the edge-lines step rounded them).
struct FitQuality {
  // The angle between the two lines, 0..90 degrees.
  double angleDeg = 0.0;
  // Root mean square perpendicular distance of each band's points from its own line.
  double upperRmsPx = 0.0;
  double lowerRmsPx = 0.0;
  // The smaller band's point count over the larger one's, 0..1.
  double countRatio = 0.0;
  Verdict verdict = Verdict::Ok;
  SuspectReason reason = SuspectReason::None;
};

// The figures as named columns, in column order, for tables and reports. The names stay as
// they are; a later figure is added at the end.
struct QualityFigure {
  const char* name;
  double value;
};
std::array<QualityFigure, 4> qualityFigures(const FitQuality& quality);

// "ok" or "suspect".
const char* verdictName(Verdict verdict);

// The figures and the verdict of two fitted bands (each with at least MinFitPoints points).
FitQuality assessFit(const BandPoints& upperPoints, FittedLine upper, const BandPoints& lowerPoints,
                     FittedLine lower);

}  // namespace merovac
