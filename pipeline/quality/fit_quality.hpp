#pragma once

#include <array>
#include <string>
#include <vector>

#include "chain/fit_line.hpp"

namespace merovac {

struct Measurement;  // chain/measurement.hpp

// Whether a measured width can be trusted. The rule and its thresholds come from the accuracy
// study (docs/accuracy.md): a width is suspect when the lines are further than
// MaxParallelAngleDeg from parallel, a band's points lie further than MaxBandRmsPx from its
// line (RMS), or a band spans less than MinBandSpan of the picture's width.
enum class Verdict { Ok, Suspect };
inline constexpr double MaxParallelAngleDeg = 0.5;
inline constexpr double MaxBandRmsPx = 4.0;
inline constexpr double MinBandSpan = 0.45;

// Which part of the rule made a width suspect; the first that applies, in this order.
enum class SuspectReason {
  None,
  NotParallel,
  UpperScattered,
  LowerScattered,
  UpperShort,
  LowerShort,
};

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
  // The share of the picture's columns each band reaches across, from its first column to its
  // last, 0..1.
  double upperSpan = 0.0;
  double lowerSpan = 0.0;
};

// The figures as named columns, in column order, for tables and reports. The names stay as
// they are; a later figure is added at the end.
struct QualityFigure {
  const char* name;
  double value;
};
std::array<QualityFigure, 6> qualityFigures(const FitQuality& quality);

// "ok" or "suspect".
const char* verdictName(Verdict verdict);

// Every part of the rule that the figures break, in the order of SuspectReason; empty for an
// ok width.
std::vector<SuspectReason> suspectReasons(const FitQuality& quality);
// Suspect when the figures break any part of the rule.
Verdict verdictOf(const FitQuality& quality);

// The figures of two fitted bands (each with at least MinFitPoints points) in a picture W
// pixels wide.
FitQuality assessFit(const BandPoints& upperPoints, FittedLine upper, const BandPoints& lowerPoints,
                     FittedLine lower, int W);

// One Czech sentence for the status line: the verdict with the figure behind it, e.g.
// "Přímky nejsou rovnoběžné (24,4°): šířka je nespolehlivá". Figures with one decimal and
// the given separator.
std::string qualityExplanation(const Measurement& measurement, const std::string& decimalSeparator);

}  // namespace merovac
